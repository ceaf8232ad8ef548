// vg_NetworkHelper.h -- base of networked game components: the questions about teams, modes and
// ownership that every networked component asks.
#pragma once

#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "game/core/Enums.h"
#include "net/client/NetworkBehaviour.h"

namespace orva::engine {
class GameObject;
class Transform;
}  // namespace orva::engine

namespace orva::game {

class vg_NetworkHelper : public net::NetworkBehaviour {
  public:
    static void Bind();
    // Cached game mode of the current room (per component; a room's mode never changes).
    GameMode mGameMode = GameMode::FFA;
    // Scratch list returned by GetPlayersInTeam (players stay valid until the next message dispatch).
    std::vector<const net::Player*> PlayerList;
    // mGameMode has been read from the room.
    bool GameModeDownloaded = false;

    // The local player's "Team" property; empty when absent or not a string.
    std::string myTeam() const;
    // Connected and in a room.
    bool isRoomReady() const;
    engine::GameObject* FindPlayerRoot(int view) const;
    net::NetworkView* FindPlayerView(int view) const;
    // The networked object on go, else the first one on its children; none when there is none.
    net::NetworkView* GetNetworkView(engine::GameObject* go) const;
    engine::Transform* Root() const;
    engine::Transform* Parent() const;
    // Connected to the room service, or in offline mode.
    bool isConnected() const;
    // The scene object named after p's nick name (player characters carry it), or none.
    engine::GameObject* FindNetworkPlayer(const net::Player* p) const;
    // p's "Team" property when p is given and the client is connected; empty otherwise.
    std::string GetTeam(const net::Player* p) const;
    // "Recon" and "Delta" map to their teams; anything else, no player or no connection to All.
    Team GetTeamEnum(const net::Player* p) const;
    // The room's "GameMode", read once per component; FFA when not connected or not in a room.
    GameMode GetGameMode();
    // The local nick name when connected with a local player, otherwise "None".
    std::string LocalName() const;
    // Every room member, in actor order, whose "Team" equals team.
    std::vector<const net::Player*> GetPlayersInTeam(const std::string& team);
    bool isOneTeamMode() { return GetGameMode() == GameMode::FFA; }

  protected:
    vg_NetworkHelper() = default;
};

}  // namespace orva::game
