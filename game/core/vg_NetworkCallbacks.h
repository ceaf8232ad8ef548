// vg_NetworkCallbacks.h -- relays five of the room client's callbacks as static events of the world.
#pragma once

#include "engine/core/Component.h"
#include "game/core/Event.h"
#include "net/client/RoomClient.h"

namespace orva::game {

class vg_NetworkCallbacks : public engine::Component,
                            public net::InRoomCallbacks,
                            public net::MatchmakingCallbacks {
  public:
    static void Bind();
    using EPlayerPropertiesUpdate = Event<const net::Player&, const net::ValueTable&>;
    using EPlayerLeftRoom = Event<const net::Player&>;
    using EPlayerEnteredRoom = Event<const net::Player&>;
    using ERoomPropertiesUpdate = Event<const net::ValueTable&>;
    using EEvent = Event<>;

    // ---- events of the current world; listeners add themselves when enabled, remove when disabled ----
    static EPlayerPropertiesUpdate& PlayerPropertiesUpdate();
    static EPlayerLeftRoom& PlayerLeftRoom();
    static EPlayerEnteredRoom& PlayerEnteredRoom();
    static ERoomPropertiesUpdate& RoomPropertiesUpdate();
    static EEvent& LeftRoom();

    void OnEnable() override;
    void OnDisable() override;

    // net::InRoomCallbacks / net::MatchmakingCallbacks
    void onPlayerPropertiesUpdate(const net::Player& target, const net::ValueTable& changed) override;
    void onPlayerLeftRoom(const net::Player& other) override;
    void onPlayerEnteredRoom(const net::Player& newPlayer) override;
    void onRoomPropertiesUpdate(const net::ValueTable& changed) override;
    void onLeftRoom() override;

  private:
    net::RoomClient* client_ = nullptr;  // the one this component listens to while enabled
};

}  // namespace orva::game
