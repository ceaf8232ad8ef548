#include "apps/orva/LobbyDevice.h"

#include <cstdio>
#include <memory>

#include "engine/assets/Assets.h"
#include "engine/assets/SceneManager.h"
#include "engine/core/World.h"
#include "engine/input/Display.h"
#include "engine/ui/EventSystem.h"
#include "game/account/vg_DataBase.h"
#include "game/core/NetworkSetup.h"
#include "game/lobby/RegionConfig.h"
#include "net/EnetTransport.h"
#include "net/client/NetworkSession.h"

namespace orva::app {

bool PrepareLobbyDevice(engine::World& w, const std::filesystem::path& content,
                        const game::RegionConfig& regions, EmbeddedRelay& relay,
                        const net::LinkConditions& link, std::function<double()> clockMs,
                        const std::string& startScene) {
    engine::World::Scope scope(w);
    engine::Display::Of(w).SetResolution(1280, 720);
    engine::ui::EventSystem::Of(w).clickSound = "UiClick";  // content/sounds
    engine::Assets::Of(w).SetContentRoot(content);
    net::ClientConfig cc;
    cc.clockMs = clockMs ? std::move(clockMs) : std::function<double()>([&relay] { return relay.network().nowMs(); });
    game::RegionConfig::Current() = regions;
    net::NetworkSession& session = net::NetworkSession::Of(w);
    session.Attach(w, std::make_unique<net::RoomClient>(cc));
    session.setConnector(game::MakeRegionConnector(regions, [&relay, link](const game::RegionEndpoint& e) {
        if (e.embedded()) return relay.Connect(link);
        std::string error;
        auto t = net::ConnectEnet(e.host, e.port, &error);
        if (!t) std::fprintf(stderr, "orva: cannot reach %s:%u: %s\n", e.host.c_str(), e.port, error.c_str());
        return t;
    }));
    game::UseTemplateAssets(w);
    // The sign-in scene makes the signed-in user object; anywhere else the device is a guest.
    if (startScene != "Login") game::vg_DataBase::CreateGuest(w);
    if (!engine::SceneManager::LoadSceneNow(w, startScene)) {
        std::fprintf(stderr, "orva: the %s scene could not be loaded\n", startScene.c_str());
        return false;
    }
    return true;
}

}  // namespace orva::app
