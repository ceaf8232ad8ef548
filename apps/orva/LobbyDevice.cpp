/*
 * Turns a bare world into one device that can run a lobby scene. The world's display, click sound,
 * content and room session are set first, and the start scene is loaded last, because its objects
 * use what was set up before. Room connections have two routes: the region connector opens the one
 * for a chosen region, and connectTo follows redirects. Both can end at the in-process relay or at
 * a real host over ENet.
 */
#include "apps/orva/LobbyDevice.h"

#include <cstdio>
#include <cstdlib>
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

// The callbacks stored in the session hold relay by reference, so it must outlive every use of
// this world's room client; link is copied into them.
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
    // A redirect names an embedded node or a real relay's HOST:PORT.
    cc.connectTo = [&relay, link](const std::string& address) -> std::unique_ptr<net::Transport> {
        if (auto t = relay.ConnectTo(address, link)) return t;
        size_t colon = address.rfind(':');
        // A missing colon or a port that is not a number gives 0 and is refused below, before
        // colon is used to cut out the host. A port of 70000 is refused too.
        int port = colon == std::string::npos ? 0 : std::atoi(address.c_str() + colon + 1);
        if (port <= 0 || port > 65535) {
            std::fprintf(stderr, "orva: redirected to %s, which is no HOST:PORT\n", address.c_str());
            return nullptr;
        }
        std::string error;
        auto t = net::ConnectEnet(address.substr(0, colon), uint16_t(port), &error);
        if (!t) std::fprintf(stderr, "orva: cannot reach %s: %s\n", address.c_str(), error.c_str());
        return t;
    };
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
