// PlayerProperties.h -- reads and writes of the per-player statistics and team scores kept in the
// room's custom properties, with the team, colour and name look-ups the screens use.
#pragma once

#include <string>
#include <vector>

#include "engine/core/Color.h"
#include "game/core/Enums.h"
#include "net/client/RoomClient.h"

namespace orva::game {

struct PlayerProperties {
    // Getters: an absent key reads as 0.
    static int GetPlayerScore(const net::Player& player);
    static int GetKills(const net::Player& p);
    static int GetDeaths(const net::Player& p);
    // Read-modify-write of the player's own counter as a one-key table (only its owner may write it).
    static void PostScore(const net::Player& player, int ScoreToAdd);
    static void PostKill(const net::Player& p, int kills);
    static void PostDeaths(const net::Player& p, int deaths);

    // "Team2Score" for Recon, "Team1Score" for Delta; 0 when absent or for any other team.
    static int GetRoomScore(const net::RoomState& room, Team team);
    // Raises "Team1Score" (Delta) or "Team2Score" (any other team) by one.
    static void SetTeamScore(const net::RoomState& r, Team t);

    static Team GetPlayerTeam(const net::Player& p);
    static std::string GetTeamName(Team t);
    static engine::Color GetTeamColor(Team t);
    static void SavePlayerClass(PlayerClass pc);
    static PlayerClass GetSavePlayerClass(PlayerClass pc);
    static std::string NickNameAndRole(const net::Player& p);
    static std::string GetName(GameMode mode);
    static bool isTeamMate(const net::Player& p);
    // Members of the current room, in actor order, on `team`; the first argument is not used.
    static std::vector<const net::Player*> GetPlayersInTeam(const std::vector<const net::Player*>& player,
                                                            Team team);
};

}  // namespace orva::game
