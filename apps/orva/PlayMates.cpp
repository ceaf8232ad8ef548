/*
 * Runs extra players inside this process, each in a world of its own, and brings them into the
 * host's room. Start builds the worlds and must come before Step, which makes each mate's world
 * current, advances its stage and then runs its frame. Game singletons are looked up in the
 * current world, so reading the host means switching worlds for a moment. Look only stores a pose;
 * Hold applies it to mates that have finished their walk.
 */
#include "apps/orva/PlayMates.h"

#include <cstdio>

#include "apps/orva/LobbyDevice.h"
#include "apps/orva/SimVoice.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "game/controls/vg_TouchHelper.h"
#include "game/core/Enums.h"
#include "game/lobby/PlayerProperties.h"
#include "game/lobby/vg_Lobby.h"
#include "game/lobby/vg_RoomInfo.h"
#include "game/match/vg_GameManager.h"
#include "game/match/vg_RoomMenu.h"
#include "game/player/vg_FirstPersonController.h"
#include "net/client/NetworkSession.h"

namespace orva::app {
namespace {

// How far in front of the window's player a mate stands, in metres.
constexpr float kInFrontMetres = 5;

// Listed in the order Walk passes through them; a mate never goes back to an earlier stage.
enum class Stage { Name, Lobby, Join, Team, Place, Done };

net::RoomClient& ClientOf(engine::World& w) {
    return net::NetworkSession::Of(w).client();
}

// An index past the list or an empty slot counts as not shown. So does a window under the loading
// screen, which keeps the walk from acting on a lobby that is still busy.
bool WindowShown(const game::vg_Lobby& l, size_t index) {
    if (index >= l.MenusUI.size() || !l.MenusUI[index]) return false;
    return l.MenusUI[index]->activeInHierarchy() && !(l.LoadingScreen && l.LoadingScreen->activeSelf());
}

// The host's character: where it stands and its team, read in the host's own world.
struct HostView {
    bool spawned = false;
    engine::Vector3 position;
    engine::Quaternion rotation;
    game::Team team = game::Team::None;
    std::string room;
};

// The scope makes the host's world current for this read only, so a caller inside a mate's scope
// can go on with its own world afterwards. The result is held by value. Outside a room the name
// stays empty, and without a character spawned stays false and the position means nothing.
HostView ReadHost(engine::World& host) {
    HostView v;
    engine::World::Scope scope(host);
    net::RoomClient& client = ClientOf(host);
    if (client.inRoom() && client.room()) v.room = client.room()->name;
    if (const net::Player* me = client.localPlayer()) v.team = game::PlayerProperties::GetPlayerTeam(*me);
    if (game::vg_GameManager* gm = game::vg_GameManager::Instance(); gm && gm->OurPlayer) {
        v.spawned = true;
        v.position = gm->OurPlayer->transform()->position();
        v.rotation = gm->OurPlayer->transform()->rotation();
    }
    return v;
}

}  // namespace

// inMatchSeconds counts match time only while the mate waits to pick a team.
struct PlayMates::Mate {
    std::unique_ptr<engine::World> world;
    std::string name;
    Stage stage = Stage::Name;
    float inMatchSeconds = 0;
};

PlayMates::PlayMates() = default;
PlayMates::~PlayMates() = default;

bool PlayMates::Start(int count, float toneHz, const std::filesystem::path& content,
                      const game::RegionConfig& regions, EmbeddedRelay& relay, engine::World& host) {
    // Kept as a plain pointer and read again on later frames, so the host world must outlive the
    // last Step.
    host_ = &host;
    for (int i = 0; i < count; ++i) {
        auto m = std::make_unique<Mate>();
        engine::WorldOptions wo;
        wo.name = "mate" + std::to_string(i + 1);
        // Each mate gets its own seed (1000, 1001, ...), so their worlds do not draw the same
        // random sequence.
        wo.seed = 1000 + static_cast<uint64_t>(i);
        wo.logToStderr = false;
        m->world = std::make_unique<engine::World>(wo);
        m->name = "Mate " + std::to_string(i + 1);
        // With no clock and no scene given, the mate runs on the relay network's time and enters
        // the main menu as a guest.
        if (!PrepareLobbyDevice(*m->world, content, regions, relay, {})) return false;
        if (std::string error; i == 0 && toneHz > 0 && !FeedToneIntoVoice(*m->world, toneHz, &error))
            return std::fprintf(stderr, "orva play: the voice tone: %s\n", error.c_str()), false;
        mates_.push_back(std::move(m));
    }
    if (count > 0) std::printf("mates: %d player(s) of this process join your team\n", count);
    return true;
}

void PlayMates::Step(float seconds) {
    for (auto& m : mates_) {
        {
            engine::World::Scope scope(*m->world);
            if (m->stage != Stage::Done) Walk(*m);
            // Tested after Walk, so a mate that reaches its place in this frame takes a pose asked
            // for earlier at once. Both run before the world's frame, which then works with the
            // new values.
            if (m->stage == Stage::Done && posed_) Hold();
        }
        m->world->Frame(seconds);
    }
}

// Can be called before the mates have arrived, since the pose waits in these fields until they are
// in place. Once set, a pose is held for good; a later call only changes its values.
bool PlayMates::Look(float pitchDegrees, bool aim) {
    if (mates_.empty()) return false;
    posed_ = true;
    pitchDegrees_ = pitchDegrees;
    aim_ = aim;
    return true;
}

// The look pad's pitch (the controller keeps it, down positive) and the aim toggle's state, every frame.
void PlayMates::Hold() {
    game::vg_GameManager* gm = game::vg_GameManager::Instance();
    auto* body = gm && gm->OurPlayer ? gm->OurPlayer->GetComponent<game::vg_FirstPersonController>() : nullptr;
    if (!body) return;
    // The sign turns because the caller counts up as positive: 20 degrees up is stored as a pitch
    // of -20.
    body->m_MouseLook.m_CameraTargetRot = engine::Quaternion::Euler(-pitchDegrees_, 0, 0);
    // SetAim flips the state, so it is called only when the state differs; calling it every frame
    // would switch the aim on and off.
    if (game::vg_TouchHelper* aim = game::vg_TouchHelper::Instance(); aim && aim->isAim != aim_) aim->SetAim();
}

// Each frame moves a mate on by at most one step; it calls what the lobby's and the room's buttons call.
void PlayMates::Walk(Mate& m) {
    engine::World& w = *m.world;
    game::vg_Lobby* l = game::vg_Lobby::Instance();
    net::RoomClient& client = ClientOf(w);
    switch (m.stage) {
        case Stage::Name:
            if (l && WindowShown(*l, 0)) l->EnterName(m.name), m.stage = Stage::Lobby;
            return;
        case Stage::Lobby:
            if (l && client.inLobby() && WindowShown(*l, static_cast<size_t>(l->MainMenuWindow))) m.stage = Stage::Join;
            return;
        case Stage::Join: {
            const HostView host = ReadHost(*host_);
            // Until the host is in a room and that room appears in this mate's list, the stage
            // stays at Join and the search is repeated next frame.
            if (!l || host.room.empty()) return;
            for (auto& go : l->CacheRoomList)
                if (go && go->name() == host.room)
                    if (auto* info = go->GetComponent<game::vg_RoomInfo>()) {
                        info->JoinRoom();
                        w.log().Info("Mates: " + m.name + " joins " + host.room);
                        m.stage = Stage::Team;
                    }
            return;
        }
        case Stage::Team: {
            game::vg_RoomMenu* menu = game::vg_RoomMenu::Instance();
            // Starting again from zero makes the second of waiting count only while both the menu
            // and the manager exist.
            if (!menu || !game::vg_GameManager::Instance()) return void(m.inMatchSeconds = 0);
            // The room settings reset everyone's properties when the match starts, so the choice waits.
            m.inMatchSeconds += w.time().deltaTime();
            const HostView host = ReadHost(*host_);
            // A host that has not chosen a side yet keeps the mate waiting here, however long that
            // takes.
            if (m.inMatchSeconds < 1.0f || (host.team != game::Team::Delta && host.team != game::Team::Recon)) return;
            menu->JoinTeam(host.team == game::Team::Recon ? 2 : 1);
            m.stage = Stage::Place;
            return;
        }
        case Stage::Place: {
            game::vg_GameManager* gm = game::vg_GameManager::Instance();
            const HostView host = ReadHost(*host_);
            // Both characters must exist: the mate's to be moved, the host's to give the spot.
            if (!gm || !gm->OurPlayer || !host.spawned) return;
            // In front of the host on the level, facing it.
            engine::Vector3 ahead = host.rotation * engine::Vector3{0, 0, 1};
            ahead.y = 0;
            // With the height removed, a host looking straight up or down leaves almost no
            // direction to normalise, so the world's forward axis is used instead. Example: a host
            // at (10, 0, 10) facing (0.6, 0, 0.8) puts the mate at (13, 0, 14).
            ahead = ahead.magnitude() > 1e-3f ? ahead.normalized() : engine::Vector3{0, 0, 1};
            engine::Transform* body = gm->OurPlayer->transform();
            body->setPosition(host.position + ahead * kInFrontMetres);
            // The half turn about the vertical axis is applied in the host's own frame, which
            // makes the mate look back at the host.
            body->setRotation(host.rotation * engine::Quaternion::Euler(0, 180, 0));
            w.log().Info("Mates: " + m.name + " stands in front of the window's player");
            m.stage = Stage::Done;
            return;
        }
        case Stage::Done:
            return;
    }
}

}  // namespace orva::app
