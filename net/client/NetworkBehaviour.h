// NetworkBehaviour.h -- base of components that take part in the room: their object's networked view and
// the world's room client, found without each component searching for them.
#pragma once

#include "engine/core/Component.h"
#include "net/client/NetworkSession.h"
#include "net/client/NetworkView.h"

namespace orva::net {

class NetworkBehaviour : public engine::Component {
  public:
    // The networked object of this component's object (cached; none when the object has no view).
    NetworkView* networkView() const;
    // The world's room client; nullptr when the world has none attached.
    RoomClient* network() const;
    NetworkSession* session() const;
    // This peer controls the object (false without a view).
    bool isMine() const;

  protected:
    NetworkBehaviour() = default;

  private:
    mutable engine::Handle<NetworkView> view_;
};

}  // namespace orva::net
