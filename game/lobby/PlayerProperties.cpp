/*
 * Reads and writes match statistics that live as integers and strings in the custom property
 * tables of players and of the room. Reads work on the table in the object passed in; writes go
 * through the current session's client and do nothing when there is no session. Counters are
 * posted as new totals, not as increments, so each write depends on the value read just before it.
 * The team, colour and name look-ups prefer the loaded game data and fall back to fixed values.
 */
#include "game/lobby/PlayerProperties.h"

#include "engine/core/World.h"
#include "game/core/Prefs.h"
#include "game/core/PropertiesKeys.h"
#include "game/core/TextFormat.h"
#include "game/core/vg_GameData.h"
#include "game/core/vg_GameTexts.h"
#include "net/client/NetworkSession.h"

namespace orva::game {

namespace {

int IntProperty(const net::ValueTable& t, std::string_view key) {
    auto it = t.find(std::string(key));
    return it == t.end() ? 0 : it->second.asInt(0);
}

// Null when no session exists; callers test for it before use.
net::RoomClient* Client() {
    net::NetworkSession* s = net::NetworkSession::Current();
    return s ? &s->client() : nullptr;
}

// Counters are written by their owner's client only; the relay refuses anyone else's.
void PostCounter(const net::Player& p, std::string_view key, int total) {
    net::RoomClient* c = Client();
    if (!c) return;
    // A foreign player's counter is logged and dropped here instead of being sent and refused.
    if (!p.isLocal) {
        engine::World::Current()->log().Error("PlayerProperties: " + std::string(key) + " of " + p.nickName +
                                              " is written by that player's client");
        return;
    }
    // The table holds just the one changed key, so the player's other properties are not part of
    // the write.
    c->setLocalPlayerProperties({{std::string(key), net::Value(int32_t(total))}});
}

}  // namespace

int PlayerProperties::GetPlayerScore(const net::Player& p) {
    return IntProperty(p.customProperties, PropertiesKeys::ScoreKey);
}
int PlayerProperties::GetKills(const net::Player& p) {
    return IntProperty(p.customProperties, PropertiesKeys::KillsKey);
}
int PlayerProperties::GetDeaths(const net::Player& p) {
    return IntProperty(p.customProperties, PropertiesKeys::DeathsKey);
}

// The new total is built from the score in p: with 100 stored and n = 25, 125 is sent. An absent
// score counts as 0, so the first post sends n itself.
void PlayerProperties::PostScore(const net::Player& p, int n) {
    PostCounter(p, PropertiesKeys::ScoreKey, GetPlayerScore(p) + n);
}
void PlayerProperties::PostKill(const net::Player& p, int n) {
    PostCounter(p, PropertiesKeys::KillsKey, GetKills(p) + n);
}
void PlayerProperties::PostDeaths(const net::Player& p, int n) {
    PostCounter(p, PropertiesKeys::DeathsKey, GetDeaths(p) + n);
}

int PlayerProperties::GetRoomScore(const net::RoomState& room, Team team) {
    if (team == Team::Recon) return IntProperty(room.customProperties, PropertiesKeys::Team2Score);
    if (team == Team::Delta) return IntProperty(room.customProperties, PropertiesKeys::Team1Score);
    return 0;
}

void PlayerProperties::SetTeamScore(const net::RoomState& r, Team t) {
    net::RoomClient* c = Client();
    if (!c) return;
    std::string key(t == Team::Delta ? PropertiesKeys::Team1Score : PropertiesKeys::Team2Score);
    // The score is taken from the room state passed in, so a stale r gives a stale total. A team
    // with no score yet goes from 0 to 1.
    c->setRoomProperties({{key, net::Value(int32_t(GetRoomScore(r, t) + 1))}});
}

Team PlayerProperties::GetPlayerTeam(const net::Player& p) {
    auto it = p.customProperties.find(std::string(PropertiesKeys::TeamKey));
    // A missing key and a value that is not a string both end as a null pointer, and so as
    // Team::None.
    auto* s = it == p.customProperties.end() ? nullptr : it->second.tryGet<std::string>();
    if (!s) return Team::None;
    if (*s == "Recon") return Team::Recon;
    if (*s == "Delta") return Team::Delta;
    if (*s == "All") return Team::All;
    return Team::None;
}

std::string PlayerProperties::GetTeamName(Team t) {
    vg_GameData* data = vg_GameData::Instance();
    if (t == Team::Recon && data) return data->Team2Name;
    if (t == Team::Delta && data) return data->Team1Name;
    // Reached for a team without a configured name, or for Recon and Delta while the game data is
    // not loaded.
    return t == Team::Recon ? "Recon" : t == Team::Delta ? "Delta" : "Global";
}

engine::Color PlayerProperties::GetTeamColor(Team t) {
    vg_GameData* data = vg_GameData::Instance();
    if (data && t == Team::Recon) return data->Team2Color;
    if (data && t == Team::Delta) return data->Team1Color;
    return engine::Color(1, 1, 1, 1);
}

void PlayerProperties::SavePlayerClass(PlayerClass pc) {
    Prefs::SetInt(PropertiesKeys::PlayerClassKey(), static_cast<int>(pc));
}

PlayerClass PlayerProperties::GetSavePlayerClass(PlayerClass) {
    int v = Prefs::GetInt(PropertiesKeys::PlayerClassKey(), 0);
    // The stored number is checked before the cast, since preferences may hold anything: 2 is
    // returned as that class, while 0 or 7 gives Assault. The argument plays no part.
    return v >= 1 && v <= 3 ? static_cast<PlayerClass>(v) : PlayerClass::Assault;
}

std::string PlayerProperties::NickNameAndRole(const net::Player& p) {
    auto it = p.customProperties.find(std::string(PropertiesKeys::UserRole));
    if (it == p.customProperties.end()) return p.nickName;
    // The placeholders are swapped on purpose: argument 1, the role, comes first in bold, then
    // argument 0, the nickname.
    return Format("<b>{1}</b> {0}", p.nickName, it->second.asString());
}

std::string PlayerProperties::GetName(GameMode mode) {
    switch (mode) {
        case GameMode::TDM:
            return std::string(vg_GameTexts::TDM);
        case GameMode::FFA:
            return std::string(vg_GameTexts::FFA);
        case GameMode::CTF:
            return std::string(vg_GameTexts::CTF);
        default:
            // Modes without a display text show their enumerator name.
            return std::string(EnumName(mode));
    }
}

bool PlayerProperties::isTeamMate(const net::Player& p) {
    net::RoomClient* c = Client();
    const net::Player* me = c ? c->localPlayer() : nullptr;
    // False when there is no local player. The test compares teams alone, so the local player is
    // his own team mate, and two players who both read as Team::None match as well.
    return me && GetPlayerTeam(p) == GetPlayerTeam(*me);
}

std::vector<const net::Player*> PlayerProperties::GetPlayersInTeam(const std::vector<const net::Player*>&,
                                                                   Team team) {
    // Stays empty when there is no session.
    std::vector<const net::Player*> out;
    if (net::RoomClient* c = Client())
        for (const net::Player* p : c->players())
            if (GetPlayerTeam(*p) == team) out.push_back(p);
    return out;
}

}  // namespace orva::game
