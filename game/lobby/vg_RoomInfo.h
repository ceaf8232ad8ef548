// vg_RoomInfo.h -- one entry of the lobby's room list, and its join button.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "net/client/RoomCallbacks.h"

namespace orva::engine::ui {
class Text;
}

namespace orva::game {

class vg_Lobby;

class vg_RoomInfo : public engine::Component {
  public:
    static void Bind();
    engine::Handle<engine::ui::Text> RoomNameText, MapNameText, PlayersText, GameModeText, PingText,
        MaxKillText;
    engine::Handle<engine::GameObject> JoinButton, FullText, PrivateUI;
    net::RoomInfo cacheInfo;
    engine::Handle<vg_Lobby> Lobby;

    // Fills the entry from the listing.
    void GetInfo(const net::RoomInfo& room);
    // The join button: ping check, then a direct join or the password prompt.
    void JoinRoom();
};

}  // namespace orva::game
