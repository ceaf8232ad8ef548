// PlayCommand.cpp -- `orva play`: the world a device of the headless run gets, handed to the window.
#include "apps/orva/PlayCommand.h"

#include <cstdio>
#include <filesystem>
#include <optional>

#ifndef ORVA_NO_FRONT
#include "apps/front/PlayScript.h"
#include "apps/front/PlayWindow.h"
#endif
#include "apps/orva/ClientSecret.h"
#include "apps/orva/EmbeddedChat.h"
#include "apps/orva/QuickMatch.h"
#include "apps/orva/ServerAddress.h"
#include "apps/orva/EmbeddedAccountService.h"
#include "apps/orva/LobbyDevice.h"
#include "apps/orva/PlayMates.h"
#include "apps/orva/SimMatch.h"
#include "engine/assets/Assets.h"
#include "engine/assets/PreferenceStore.h"
#include "engine/assets/SceneManager.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/render/Camera.h"
#include "engine/voice/OpenAlMicrophone.h"
#include "game/account/vg_LoginProDataBase.h"
#include "game/controls/ControlsTypes.h"
#include "game/core/CoreTypes.h"
#include "game/core/vg_GameData.h"
#include "game/core/vg_UtilityHelper.h"
#include "game/lobby/RegionConfig.h"
#include "game/lobby/vg_Lobby.h"
#include "game/player/vg_Autopilot.h"
#include "game/voice/vg_VoiceChat.h"

namespace orva::app {
namespace {

// Name and settings survive a restart: the store lives in the user's data folder.
void OpenPreferences(engine::World& world) {
    const std::filesystem::path dir = engine::UserDataDirectory("orva");
    if (dir.empty()) {
        std::fprintf(stderr, "orva play: no HOME or XDG_DATA_HOME: settings are kept only until exit\n");
        return;
    }
    engine::PreferenceStore& prefs = engine::PreferenceStore::Of(world);
    prefs.Open(dir, "player");
    std::printf("settings: %s\n", prefs.path().string().c_str());
}

bool IsMap(const std::string& scene) {
    if (game::vg_GameData* d = game::vg_GameData::Instance())
        for (const auto& s : d->AllScenes)
            if (s.RealSceneName == scene) return true;
    return false;
}

}  // namespace

int RunPlay(const PlayOptions& options) {
#ifdef ORVA_NO_FRONT
    (void)options;
    std::fprintf(stderr,
                 "orva play: this build has no window (configured with ORVA_FRONT=OFF); use orva sim\n");
    return 1;
#else
    PlayOptions o = options;
    std::optional<front::PlayScript> script;
    if (!o.script.empty()) {
        std::string error;
        script = front::PlayScript::Load(o.script, &error);
        if (!script) return std::fprintf(stderr, "orva play: %s\n", error.c_str()), 2;
    }
    ServerAddress server;
    if (!o.server.empty() && !ParseServerAddress(o.server, server))
        return std::fprintf(stderr, "orva play: bad --server %s (HOST or HOST:PORT)\n", o.server.c_str()), 2;
    ApplyPortFlags(o.ports, server);
    // A name that does not resolve would leave the player on a loading screen that never ends.
    if (std::string error; !o.server.empty() && !ResolveHost(server.host, &error))
        return std::fprintf(stderr, "orva play: cannot find server %s: %s\n", server.host.c_str(),
                            error.c_str()),
               1;

    engine::WorldOptions wo;
    wo.name = "play";
    engine::World world(wo);
    engine::World::Scope scope(world);
    const std::filesystem::path content = ResolveContentDir(o.contentDir);
    engine::Assets::Of(world).SetContentRoot(content);
    std::printf("content: %s\n", content.string().c_str());
    if (!game::vg_GameData::Instance()) {
        std::fprintf(stderr, "orva play: the game configuration \"GameData\" could not be loaded\n");
        return 1;
    }
    // A map cannot run without a room, so naming one as the start scene starts a match on it.
    if (!o.scene.empty() && o.map.empty() && IsMap(o.scene)) o.map = o.scene, o.scene.clear();
    QuickMatchRequest quick{o.map, o.mode, o.bots, o.mates, o.team};
    if (std::string why; !quick.map.empty() && !(why = CheckQuickMatch(quick)).empty())
        return std::fprintf(stderr, "orva play: %s\n", why.c_str()), 2;
    OpenPreferences(world);
    // The microphone opens when a match's voice chat starts; without one this device only listens.
    game::vg_VoiceChat::DevicesOf(world).openMicrophone = [] {
        std::string error;
        auto mic = engine::voice::OpenDefaultMicrophone(&error);
        if (!mic) std::printf("voice: %s; this device listens only\n", error.c_str());
        return mic;
    };

    if (std::string error; !ApplyClientSecret(o.secretFile, &error))
        return std::fprintf(stderr, "orva play: %s\n", error.c_str()), 2;
    // Without a server every service runs in this process, as for the headless run.
    EmbeddedAccountService accounts;
    EmbeddedChat chat;
    EmbeddedRelay relay(wo.seed);
    game::RegionConfig regions;
    if (o.server.empty()) {
        if (std::string error; !accounts.Start(0, &error))
            return std::fprintf(stderr, "orva play: %s\n", error.c_str()), 1;
        if (std::string error; !chat.Start(&error))
            return std::fprintf(stderr, "orva play: the chat service did not start: %s\n", error.c_str()), 1;
    } else {
        chat.UseServer(server.host, server.chatPort);
        regions.SetDefault({server.host, server.roomPort});
        if (auto* asset = game::vg_LoginProDataBase::Instance()) asset->PhpHostPath = server.AccountsHostPath();
        std::printf("services: room relay %s:%u, accounts %s\n", server.host.c_str(), server.roomPort,
                    server.AccountsHostPath().c_str());
    }
    std::printf("services: lobby chat %s:%d\n", chat.host().c_str(), chat.port());
    chat.Apply();
    // A plain start shows the sign-in screen first; a named scene or a quick match plays as a guest.
    const bool signIn = o.scene.empty() && quick.map.empty();
    if (!PrepareLobbyDevice(world, content, regions, relay, {}, {}, signIn ? "Login" : "MainMenu")) return 1;
    if (!o.scene.empty() && o.scene != "MainMenu" && !engine::SceneManager::LoadSceneNow(world, o.scene))
        return std::fprintf(stderr, "orva play: scene %s could not be loaded\n", o.scene.c_str()), 1;
    std::printf("scene: %s\n", engine::SceneManager::GetActiveScene()->name().c_str());
    if (!quick.map.empty()) StartQuickMatch(world, quick);
    if (o.objectives)
        AttachObjectivePilot(world);
    else if (o.autopilot)
        game::vg_Autopilot::Attach(world);
    PlayMates mates;
    if (!mates.Start(o.mates, o.voiceToneHz, content, regions, relay, world)) return 1;

    front::WindowOptions window;
    window.title = "Orva";
    window.width = o.width;
    window.height = o.height;
    window.frames = o.frames;
    window.screenshot = o.screenshot;
    // A desktop window has a mouse and keys: the on-screen touch controls only with --input touch.
    window.emulateTouch = o.input == "touch";
    engine::Input::Of(world).setTouchScreen(window.emulateTouch);
    engine::Handle<game::vg_Lobby> shortened;  // the lobby that already offers --match-seconds
    window.beforeFrame = [&relay, &mates, &world, &shortened, roundSeconds = o.matchSeconds](float seconds) {
        relay.Step(seconds);
        mates.Step(seconds);
        if (roundSeconds <= 0) return;
        // Each lobby scene load makes a new lobby; each gets the shortened round as its choice.
        game::vg_Lobby* lobby = world.FindObjectOfType<game::vg_Lobby>();
        if (!lobby || shortened.get() == lobby) return;
        shortened = lobby;
        lobby->RoomTime.push_back(roundSeconds);
        lobby->r_Time = static_cast<int>(lobby->RoomTime.size()) - 2;
        lobby->ChangeRoundTime(true);  // steps onto it and shows it
    };
    if (script) script->mateLook = [&mates](float pitch, bool aim) { return mates.Look(pitch, aim); };
    window.script = script ? &*script : nullptr;
    return front::RunWindow(world, window);
#endif
}

}  // namespace orva::app
