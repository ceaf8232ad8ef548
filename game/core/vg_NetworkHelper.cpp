/*
 * Answers questions about teams, the room and networked objects by reading the client and session
 * that the base class provides. Each lookup tolerates a missing client or session and falls back
 * to a neutral answer, such as an empty string, null, FFA or "None". Team questions share TeamOf,
 * so a missing team and one of the wrong type look alike everywhere. Only GetGameMode and
 * GetPlayersInTeam change the component's own state.
 */
#include "game/core/vg_NetworkHelper.h"

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/reflect/Registry.h"
#include "game/core/PropertiesKeys.h"

namespace orva::game {

namespace {

// A "Team" value of another type reads as absent.
std::string TeamOf(const net::Player& p) {
    auto it = p.customProperties.find(std::string(PropertiesKeys::TeamKey));
    if (it == p.customProperties.end()) return {};
    auto* s = it->second.tryGet<std::string>();
    return s ? *s : std::string();
}

}  // namespace

// Needs only a local player, not a connection, whereas GetTeam returns an empty string when
// disconnected.
std::string vg_NetworkHelper::myTeam() const {
    net::RoomClient* c = network();
    const net::Player* me = c ? c->localPlayer() : nullptr;
    return me ? TeamOf(*me) : std::string();
}

bool vg_NetworkHelper::isRoomReady() const {
    net::RoomClient* c = network();
    return c && c->isConnected() && c->inRoom();
}

engine::GameObject* vg_NetworkHelper::FindPlayerRoot(int view) const {
    net::NetworkView* v = FindPlayerView(view);
    return v ? v->gameObject() : nullptr;
}

net::NetworkView* vg_NetworkHelper::FindPlayerView(int view) const {
    net::NetworkSession* s = session();
    return s ? s->Find(view) : nullptr;
}

net::NetworkView* vg_NetworkHelper::GetNetworkView(engine::GameObject* go) const {
    if (!engine::IsAlive(go)) return nullptr;
    if (auto* v = go->GetComponent<net::NetworkView>()) return v;
    return go->GetComponentInChildren<net::NetworkView>(true);
}

// Climbs until a transform has no parent, so an object at the top of the hierarchy returns its own
// transform.
engine::Transform* vg_NetworkHelper::Root() const {
    engine::Transform* t = transform();
    while (t->parent()) t = t->parent();
    return t;
}

engine::Transform* vg_NetworkHelper::Parent() const {
    return transform()->parent();
}

bool vg_NetworkHelper::isConnected() const {
    net::RoomClient* c = network();
    return c && c->isConnected();
}

// Scans all objects of the world, so avoid calling it every frame. The match is by name alone:
// inactive and destroyed objects are skipped, and if two active ones share the name, the first in
// the world's order wins.
engine::GameObject* vg_NetworkHelper::FindNetworkPlayer(const net::Player* p) const {
    if (!p) return nullptr;
    for (auto& go : world().objects())
        if (!go->destroyed() && go->activeInHierarchy() && go->name() == p->nickName) return go.get();
    return nullptr;
}

std::string vg_NetworkHelper::GetTeam(const net::Player* p) const {
    if (!p || !isConnected()) return {};
    return TeamOf(*p);
}

// The comparison is exact and case-sensitive: "Recon" gives Team::Recon, but "recon" gives
// Team::All.
Team vg_NetworkHelper::GetTeamEnum(const net::Player* p) const {
    std::string team = GetTeam(p);
    if (team == "Recon") return Team::Recon;
    if (team == "Delta") return Team::Delta;
    return Team::All;
}

GameMode vg_NetworkHelper::GetGameMode() {
    net::RoomClient* c = network();
    // Checked before the cache, so outside a room the answer is FFA even if a mode was read
    // earlier.
    if (!c || !c->isConnected() || !c->inRoom()) return GameMode::FFA;
    if (!GameModeDownloaded) {
        auto& props = c->room()->customProperties;
        auto it = props.find(std::string(PropertiesKeys::GameModeKey));
        auto* name = it == props.end() ? nullptr : it->second.tryGet<std::string>();
        if (name)
            if (auto mode = ParseEnum<GameMode>(*name)) {
                // The flag is set only after a successful parse. While the property is absent or
                // unknown, mGameMode is returned as it stands and the next call tries again.
                mGameMode = *mode;
                GameModeDownloaded = true;
            }
    }
    return mGameMode;
}

std::string vg_NetworkHelper::LocalName() const {
    net::RoomClient* c = network();
    if (!c || !c->isConnected()) return "None";
    const net::Player* me = c->localPlayer();
    if (me) return me->nickName;
    // Connected but without a local player, the client's own nick name is used, and "None" only if
    // that is empty.
    return c->nickName().empty() ? "None" : c->nickName();
}

// An empty team selects the players without a valid team, because TeamOf gives an empty string for
// them. Without a client, both the result and PlayerList end up empty.
std::vector<const net::Player*> vg_NetworkHelper::GetPlayersInTeam(const std::string& team) {
    PlayerList.clear();
    std::vector<const net::Player*> list;
    if (net::RoomClient* c = network())
        for (const net::Player* p : c->players())
            if (TeamOf(*p) == team) list.push_back(p);
    // PlayerList is a separate copy, so changing the returned list does not affect it.
    PlayerList = list;
    return list;
}

void vg_NetworkHelper::Bind() {
    reflect::Register<vg_NetworkHelper>("vg_NetworkHelper").base<engine::Component>();
}

}  // namespace orva::game
