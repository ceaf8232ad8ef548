// PlayCommand.cpp -- `orva play`: set up the world as the headless run does, then hand it to the window.
#include "apps/orva/PlayCommand.h"

#include <cctype>
#include <cstdio>
#include <filesystem>

#include "apps/front/PlayWindow.h"
#include "apps/orva/SimAccounts.h"
#include "engine/assets/Assets.h"
#include "engine/assets/SceneManager.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/render/Camera.h"
#include "engine/ui/UiTypes.h"
#include "game/account/vg_LoginProDataBase.h"
#include "game/core/CoreTypes.h"
#include "game/core/vg_GameData.h"

namespace orva::app {

std::string FirstPlayableScene(engine::Assets& assets) {
    auto exists = [&](const std::string& name) {
        std::error_code ec;
        return !name.empty() && std::filesystem::is_regular_file(assets.ScenePath(name), ec);
    };
    if (exists("MainMenu")) return "MainMenu";
    const auto& build = assets.buildList();
    for (size_t i = 1; i < build.size(); ++i)  // index 0 signs in and needs an account
        if (exists(build[i])) return build[i];
    return {};
}

std::string AccountsHostPathFor(const std::string& server) {
    std::string host = server;
    std::string scheme = "http://";
    for (const char* s : {"http://", "https://"})
        if (host.rfind(s, 0) == 0) scheme = s, host = host.substr(std::string(s).size());
    while (!host.empty() && host.back() == '/') host.pop_back();
    if (host.empty()) return {};
    for (unsigned char c : host)  // no path, query or credentials may ride in on the host
        if (!std::isalnum(c) && c != '.' && c != '-' && c != ':' && c != '[' && c != ']') return {};
    const bool bracketed = host.front() == '[';
    const bool hasPort = bracketed ? host.find("]:") != std::string::npos : host.find(':') != std::string::npos;
    return scheme + host + (hasPort ? "" : ":8080") + "/orva/";
}

int RunPlay(const PlayOptions& o) {
    engine::WorldOptions wo;
    wo.name = "play";
    engine::World world(wo);
    engine::World::Scope scope(world);
    game::RegisterCoreTypes();
    engine::RegisterRenderTypes();
    engine::RegisterPhysicsTypes();
    engine::ui::RegisterUiTypes();  // scenes name widgets before anything else touches the UI
    const std::filesystem::path content = ResolveContentDir(o.contentDir);
    engine::Assets::Of(world).SetContentRoot(content);
    std::printf("content: %s\n", content.string().c_str());
    if (!game::vg_GameData::Instance()) {
        std::fprintf(stderr, "orva play: the game configuration \"GameData\" could not be loaded\n");
        return 1;
    }

    SimAccounts accounts;  // embedded only when no server is named; a guest needs no account
    if (o.server.empty()) {
        if (std::string error; !accounts.Start(0, &error)) return std::fprintf(stderr, "orva play: %s\n", error.c_str()), 1;
    } else {
        auto* asset = game::vg_LoginProDataBase::Instance();
        const std::string hostPath = AccountsHostPathFor(o.server);
        if (hostPath.empty()) return std::fprintf(stderr, "orva play: bad --server %s\n", o.server.c_str()), 2;
        if (asset) asset->PhpHostPath = hostPath;
        std::printf("accounts: %s\n", hostPath.c_str());
    }

    const std::string scene = o.scene.empty() ? FirstPlayableScene(engine::Assets::Of(world)) : o.scene;
    if (scene.empty()) return std::fprintf(stderr, "orva play: the content has no playable scene\n"), 1;
    if (!engine::SceneManager::LoadSceneNow(world, scene))
        return std::fprintf(stderr, "orva play: scene %s could not be loaded\n", scene.c_str()), 1;
    std::printf("scene: %s\n", scene.c_str());

    front::WindowOptions window;
    window.title = "Orva - " + scene;
    window.width = o.width;
    window.height = o.height;
    window.frames = o.frames;
    window.screenshot = o.screenshot;
    window.emulateTouch = o.touch;
    return front::RunWindow(world, window);
}

}  // namespace orva::app
