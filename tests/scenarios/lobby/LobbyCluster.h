// LobbyCluster.h -- several devices on one in-process relay, each running the shipped lobby scene,
// driven through its widgets. The content folder is a copy of content/ with a small map scene added
// for every map, so a joined room has a scene to load. The lobby chat talks to a chat service the
// cluster starts on loopback.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/Assets.h"
#include "engine/assets/SceneManager.h"
#include "engine/core/Log.h"
#include "engine/input/Display.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/InputField.h"
#include "engine/ui/UiDriver.h"
#include "game/account/vg_DataBase.h"
#include "game/chat/vg_LobbyChat.h"
#include "game/core/vg_GameData.h"
#include "game/lobby/vg_Lobby.h"
#include "services/chat/ChatServer.h"
#include "tests/support/NetCluster.h"
#include "tests/support/TempDir.h"

namespace orva::test {

// Stands in for the match manager of a map scene: records that the scene exists and resumes the
// room client's message queue when it starts.
class MapProbe : public engine::Component {
  public:
    void Start() override {
        if (auto* s = net::NetworkSession::Current(); s && s->attached())
            s->client().setMessageQueueRunning(true);
    }
};

// Copied once per process and removed when it exits.
inline std::filesystem::path LobbyContent() {
    static const TempDir dir = [] {
        TempDir made("orva-lobby-content");
        const auto root = made / "content";
        std::filesystem::copy(std::string(ORVA_SOURCE_DIR) + "/content", root,
                              std::filesystem::copy_options::recursive);
        for (const char* map : {"Harbor", "Citadel"}) {
            auto file = root / "scenes" / (std::string(map) + ".json");
            std::ofstream(file)
                << R"({"objects": [{"name": "Match", "components": [{"type": "vg_UpdateManager"},
                                     {"type": "MapProbe"}]}]})";
        }
        return made;
    }();
    return dir / "content";
}

inline void RegisterLobbyTestTypes() {
    static bool once = [] {
        reflect::Register<MapProbe>("MapProbe").base<engine::Component>();
        return true;
    }();
    (void)once;
}

class LobbyCluster {
  public:
    explicit LobbyCluster(size_t devices, net::LinkConditions link = {}, float frameSeconds = 1.0f / 60)
        : cluster_(Options(devices, link, frameSeconds)), chat_(services::chat::ChatServerConfig{}) {
        RegisterLobbyTestTypes();
        std::string error;
        EXPECT_TRUE(chat_.Start(&error)) << error;
        for (size_t i = 0; i < devices; ++i) Prepare(i);
    }

    NetCluster& net() { return cluster_; }
    engine::World& world(size_t i) { return cluster_.world(i); }
    net::RoomClient& client(size_t i) { return cluster_.client(i); }
    engine::ui::UiDriver& ui(size_t i) { return *drivers_[i]; }
    engine::CaptureSink& log(size_t i) { return *logs_[i]; }
    services::chat::ChatServer& chatServer() { return chat_; }

    game::vg_Lobby* lobby(size_t i) {
        engine::World::Scope scope(world(i));
        return world(i).FindObjectOfType<game::vg_Lobby>();
    }

    // Loads the lobby scene on device i (as returning from a match does).
    void LoadLobby(size_t i) {
        engine::World::Scope scope(world(i));
        engine::SceneManager::LoadSceneNow(world(i), "MainMenu");
    }

    bool StepUntil(const std::function<bool()>& done, float seconds = 20) {
        return cluster_.StepUntil(done, seconds);
    }
    void Step(int frames = 1) { cluster_.Step(frames); }

    // Waits for the name window, enters name and waits until the lobby's main menu shows.
    void EnterLobby(size_t i, const std::string& name) {
        ASSERT_TRUE(StepUntil([&] { return Visible(i, "NameWindow") && !Visible(i, "LoadingScreen"); }));
        ClearAndType(i, "PlayerNameField", name);
        ASSERT_TRUE(StepUntil([&] { return Visible(i, "RoomsWindow") && !Visible(i, "LoadingScreen"); }))
            << "device " << i << " did not reach the room list";
    }

    // Presses the widget on device i; the network moves on while the press is made.
    bool Click(size_t i, std::string_view name) {
        bool ok = ui(i).Click(name);
        Step();
        return ok;
    }

    void ClearAndType(size_t i, std::string_view field, const std::string& text, bool submit = true) {
        engine::World::Scope scope(world(i));
        engine::GameObject* go = ui(i).Find(field);
        ASSERT_TRUE(go) << field;
        auto* f = go->GetComponent<engine::ui::InputField>();
        ASSERT_TRUE(f) << field;
        std::string erase(f->text().size(), '\b');
        ASSERT_TRUE(ui(i).Type(field, erase + text, submit)) << field;
        Step();
    }

    bool Visible(size_t i, std::string_view name) {
        engine::World::Scope scope(world(i));
        engine::GameObject* go = ui(i).Find(name);
        return go && go->activeInHierarchy();
    }

    std::string TextOf(size_t i, std::string_view name) {
        engine::World::Scope scope(world(i));
        return ui(i).TextOf(name);
    }

    std::string ActiveSceneName(size_t i) {
        engine::World::Scope scope(world(i));
        engine::Scene* s = engine::SceneManager::GetActiveScene();
        return s ? s->name() : std::string();
    }

  private:
    static NetClusterOptions Options(size_t devices, net::LinkConditions link, float frameSeconds) {
        NetClusterOptions o;
        o.worlds = devices;
        o.connect = false;
        o.link = link;
        o.frameSeconds = frameSeconds;
        o.appVersion = "1.0";
        return o;
    }

    void Prepare(size_t i) {
        engine::World& w = world(i);
        engine::World::Scope scope(w);
        logs_.push_back(std::make_shared<engine::CaptureSink>());
        w.log().AddSink(logs_.back());
        engine::Display::Of(w).SetResolution(1280, 720);
        engine::ui::EventSystem::Of(w);
        engine::Assets::Of(w).SetContentRoot(LobbyContent());
        game::vg_LobbyChat::ServiceSettings().client.port = chat_.Port();
        // The cluster names every device; the lobby chooses its own nick name.
        client(i).setNickName("");
        game::vg_DataBase::CreateGuest(w);
        drivers_.push_back(std::make_unique<engine::ui::UiDriver>(w, 1.0f / 60));
        engine::SceneManager::LoadSceneNow(w, "MainMenu");
    }

    NetCluster cluster_;
    services::chat::ChatServer chat_;
    std::vector<std::unique_ptr<engine::ui::UiDriver>> drivers_;
    std::vector<std::shared_ptr<engine::CaptureSink>> logs_;
};

}  // namespace orva::test
