/*
 * Finds the view and room client for a component. The client is looked up through the world's
 * session on every call, so a detach shows at once.
 */
#include "net/client/NetworkBehaviour.h"

#include "engine/core/GameObject.h"

namespace orva::net {

NetworkView* NetworkBehaviour::networkView() const {
    // A failed search is not remembered, so a view added later is still found.
    if (!view_) view_ = gameObject()->GetComponent<NetworkView>();
    return view_.get();
}

NetworkSession* NetworkBehaviour::session() const {
    NetworkSession& s = NetworkSession::Of(world());
    return s.attached() ? &s : nullptr;
}

RoomClient* NetworkBehaviour::network() const {
    NetworkSession* s = session();
    return s ? &s->client() : nullptr;
}

bool NetworkBehaviour::isMine() const {
    NetworkView* v = networkView();
    return v && v->isMine();
}

}  // namespace orva::net
