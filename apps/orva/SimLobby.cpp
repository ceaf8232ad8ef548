/*
 * Takes several simulated devices in one process from the main menu through the lobby and its chat
 * into a room, then plays a match or lets the map run for a while. Setup picks the relay, chat and
 * clock and builds the devices, so it comes before the other stages; a stage that fails before the
 * match ends the run with exit code 1. Stages wait by calling Step, which advances the embedded
 * relay and then the device worlds by one frame, until some device state is reached. Game
 * singletons belong to a world, so code that uses them first makes the right world current with a
 * World::Scope.
 */
#include "apps/orva/SimLobby.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "apps/orva/EmbeddedChat.h"
#include "apps/orva/ServerAddress.h"
#include "apps/orva/SimAccount.h"
#include "apps/orva/SimMatch.h"
#include "apps/orva/SimVoice.h"
#include "engine/assets/Assets.h"
#include "engine/assets/SceneManager.h"
#include "engine/core/World.h"
#include "engine/input/Display.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "game/account/vg_DataBase.h"
#include "game/account/vg_LoginProDataBase.h"
#include "game/chat/vg_LobbyChat.h"
#include "game/core/Enums.h"
#include "game/core/NetworkSetup.h"
#include "game/core/Prefs.h"
#include "game/core/PropertiesKeys.h"
#include "game/core/vg_GameData.h"
#include "game/lobby/RegionConfig.h"
#include "game/lobby/vg_Lobby.h"
#include "game/lobby/vg_RoomInfo.h"
#include "game/match/vg_GameFinish.h"
#include "net/EnetTransport.h"
#include "net/LoopbackTransport.h"
#include "net/client/NetworkSession.h"
#include "services/room/RoomServer.h"

namespace orva::app {

namespace {

// The fixed simulated step. Timeouts passed to StepUntil are counted in it, so 20 s is about 1200
// frames however long those take on the wall clock.
constexpr float kFrameSeconds = 1.0f / 60.0f;

// One simulated device: its world and the lobby it runs.
struct Device {
    std::unique_ptr<engine::World> world;
    std::string name;
    // The scope covers the lookup only. A caller that goes on to run lobby code, such as EnterName
    // or AutoMatch, opens its own.
    game::vg_Lobby* lobby() const {
        engine::World::Scope scope(*world);
        return game::vg_Lobby::Instance();
    }
    net::RoomClient& client() const { return net::NetworkSession::Of(*world).client(); }
    // True when the menu window can be seen and no loading screen is up. A missing lobby, an index
    // out of range or an empty slot counts as not shown, so this can be polled from the first
    // frame on. EnterLobby waits for 0 to type a name and for 2 once the lobby is joined.
    bool windowShown(int index) const {
        game::vg_Lobby* l = lobby();
        if (!l || index < 0 || index >= static_cast<int>(l->MenusUI.size())) return false;
        auto& w = l->MenusUI[static_cast<size_t>(index)];
        return w && w->activeInHierarchy() && !(l->LoadingScreen && l->LoadingScreen->activeSelf());
    }
    game::vg_LobbyChat* chat() const {
        engine::World::Scope scope(*world);
        return world->FindObjectOfType<game::vg_LobbyChat>();
    }
    // Empty when no scene is active; WaitForMap never takes that for a loaded map, since it also
    // rejects an empty level name.
    std::string sceneName() const {
        engine::World::Scope scope(*world);
        engine::Scene* s = engine::SceneManager::GetActiveScene();
        return s ? s->name() : std::string();
    }
};

}  // namespace

namespace {

// One run from start to exit code. Members are destroyed in reverse order, so devices_, declared
// after relay_, chat_ and regions_, takes its worlds down while the services they were set up with
// still exist. Keep that order when adding members.
class LobbySim {
  public:
    LobbySim(const SimOptions& o, std::filesystem::path content)
        : o_(o), content_(std::move(content)), relay_(o.seed, o.nodes) {}

    int Run();

  private:
    bool Setup();
    bool UseServer();
    void ReportVoice();
    void Step();
    bool StepUntil(const std::function<bool()>& done, float seconds, const std::string& what);
    bool EnterLobby(Device& d);
    bool ExchangeChatLine();
    bool CreateRoom(Device& d);
    bool JoinListed(Device& d, const std::string& roomName);
    bool AutoMatch(Device& d);
    bool WaitForMap(Device& d);
    int IndexOf(const std::vector<int>& choices, int value, const char* what);

    bool SignInAccount();
    bool ReportAccount();

    // A reference, not a copy: the options have to outlive this object, as they do in RunLobbySim.
    const SimOptions& o_;
    std::filesystem::path content_;
    EmbeddedRelay relay_;
    std::unique_ptr<SimAccount> account_;
    // The totals read right after sign-in, which ReportAccount subtracts from the later ones. Set
    // whenever account_ is set and Setup has succeeded.
    std::optional<game::LoginUserInfo> before_;
    EmbeddedChat chat_;
    std::vector<std::pair<std::string, uint16_t>> chatNodes_;  // from --chat, when given
    game::RegionConfig regions_;
    std::vector<Device> devices_;
    std::string roomName_;
    // Against a real server frames are paced to the wall clock, which is also the clients' clock.
    bool realTime_ = false;
    // The device whose world is not stepped for now (see Run), or none.
    std::optional<size_t> held_;
    // Zero of the clock that every device gets in a real-time run, so their times agree.
    // nextFrame_ is initialised from it and must stay declared after it.
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point nextFrame_ = start_;
};

// Does nothing unless a tone was asked for. The two lists run in parallel: names[i] labels
// worlds[i].
void LobbySim::ReportVoice() {
    if (o_.voiceToneHz <= 0) return;
    std::vector<engine::World*> worlds;
    std::vector<std::string> names;
    for (auto& d : devices_) worlds.push_back(d.world.get()), names.push_back(d.world->name());
    PrintVoiceReport(worlds, names, o_.voiceToneHz);
}

bool LobbySim::UseServer() {
    ServerAddress server;
    if (!ParseServerAddress(o_.server, server)) {
        std::fprintf(stderr, "orva sim: bad --server %s (HOST or HOST:PORT)\n", o_.server.c_str());
        return false;
    }
    // Applied after parsing, so a port flag beats a port written in the address: HOST:6000 with
    // --room-port 7000 ends up at 7000.
    ApplyPortFlags(o_.ports, server);
    // Looked up before any device exists, so a mistyped name ends the run at once with the
    // resolver's reason instead of as a later connection timeout.
    if (std::string error; !ResolveHost(server.host, &error)) {
        std::fprintf(stderr, "orva sim: cannot find server %s: %s\n", server.host.c_str(), error.c_str());
        return false;
    }
    regions_.SetDefault({server.host, server.roomPort});
    chat_.UseServer(server.host, server.chatPort);
    std::printf("lobby: relay %s:%u, lobby chat %s:%u, in real time; %d device(s)\n", server.host.c_str(),
                server.roomPort, server.host.c_str(), server.chatPort, o_.clients);
    return true;
}

bool LobbySim::Setup() {
    if (!o_.account.empty()) {
        // The run's own world is current here; its asset says where the account service answers.
        game::vg_LoginProDataBase* asset = game::vg_LoginProDataBase::Instance();
        if (!asset) return false;
        // SignIn copies these two values into the first device's own asset, because each world has
        // its own instance.
        account_ = std::make_unique<SimAccount>(o_.account, asset->PhpHostPath, asset->SecretKey);
    }
    if (!o_.regionsFile.empty()) {
        std::string error;
        if (!regions_.Load(o_.regionsFile, error)) {
            std::fprintf(stderr, "orva sim: %s\n", error.c_str());
            return false;
        }
    }
    if (!o_.server.empty()) {
        if (!UseServer()) return false;
    } else if (regions_.AnyRemote()) {
        std::printf("lobby: relays of %s, in real time; %d device(s)\n", o_.regionsFile.c_str(), o_.clients);
    } else {
        std::printf("lobby: embedded relay on the in-process network; %d device(s)\n", o_.clients);
    }
    // Worked out after the regions file and --server have both been applied, since either can
    // bring in a remote relay. With none, Step does not sleep and frames run as fast as the
    // machine allows.
    realTime_ = regions_.AnyRemote();
    // The chat given here replaces the one UseServer may have set. The embedded service starts
    // only when neither option is given; a regions file alone still uses it.
    if (!o_.chatServer.empty()) {
        // Splits the list at its commas. For "a:5056,b:5057" the first pass finds the comma at 6
        // and continues from 7; the second finds none, so min turns npos into the length 13, and
        // from becomes 14, which ends the loop.
        for (size_t from = 0; from <= o_.chatServer.size();) {
            size_t comma = std::min(o_.chatServer.find(',', from), o_.chatServer.size());
            std::string node = o_.chatServer.substr(from, comma - from);
            from = comma + 1;
            size_t colon = node.rfind(':');
            const std::string host = node.substr(0, colon);
            uint16_t port = 0;
            ParsePort(node.substr(colon + 1), port);
            if (std::string error; !ResolveHost(host, &error)) {
                std::fprintf(stderr, "orva sim: cannot find chat node %s: %s\n", host.c_str(), error.c_str());
                return false;
            }
            chatNodes_.emplace_back(host, port);
            std::printf("chat: lobby chat node %s:%u\n", host.c_str(), port);
        }
        chat_.UseServer(chatNodes_[0].first, chatNodes_[0].second);
    } else if (o_.server.empty()) {
        if (std::string error; !chat_.Start(&error)) {
            std::fprintf(stderr, "orva sim: the chat service did not start: %s\n", error.c_str());
            return false;
        }
        std::printf("chat: embedded service on %s:%d\n", chat_.host().c_str(), chat_.port());
    }

    net::LinkConditions link;
    link.latencyMs = o_.latencyMs;
    link.lossPercent = o_.lossPercent;
    for (int i = 0; i < o_.clients; ++i) {
        Device d;
        engine::WorldOptions wo;
        wo.name = "device" + std::to_string(i + 1);
        // Neighbouring seeds: with seed 7 the devices get 7, 8, 9 and so on, so they differ from
        // one another yet all follow from the one option.
        wo.seed = o_.seed + static_cast<uint64_t>(i);
        wo.logToStderr = false;
        d.world = std::make_unique<engine::World>(wo);
        // The first device has the plain name and the rest a number from 2 up: "Ann", "Ann2",
        // "Ann3".
        d.name = i == 0 ? o_.name : o_.name + std::to_string(i + 1);
        {
            engine::World::Scope scope(*d.world);
            // Several chat nodes: the devices take them in turn, so a line crosses nodes.
            if (chatNodes_.size() > 1) {
                auto& [host, port] = chatNodes_[static_cast<size_t>(i) % chatNodes_.size()];
                chat_.UseServer(host, port);
            }
            // chat_ is one object shared by the devices and is pointed at another node for each of
            // them, so its settings are applied here, in this device's scope, before the next
            // device changes them.
            chat_.Apply();
            if (!o_.region.empty()) game::Prefs::SetString(game::PropertiesKeys::PreferredRegion, o_.region);
        }
        // Milliseconds since start_. Left empty in a run that is not real-time, where simulated
        // frames need not keep up with the wall clock.
        std::function<double()> clock;
        if (realTime_)
            clock = [start = start_] {
                return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            };
        if (!PrepareLobbyDevice(*d.world, content_, regions_, relay_, link, clock)) return false;
        // Only the first device speaks the tone.
        if (i == 0 && o_.voiceToneHz > 0) {
            if (std::string error; !FeedToneIntoVoice(*d.world, o_.voiceToneHz, &error)) {
                std::fprintf(stderr, "orva sim: the voice tone: %s\n", error.c_str());
                return false;
            }
        }
        // The worlds sit behind unique_ptr, so a World keeps its address when the vector grows and
        // moves its devices.
        devices_.push_back(std::move(d));
    }
    std::printf("lobby: every device loaded MainMenu as a guest\n");
    // Signing in comes before EnterLobby, which asks the device whether it is signed in to decide
    // if the name window has to be filled.
    return !account_ || SignInAccount();
}

bool LobbySim::SignInAccount() {
    std::string error;
    if (!account_->SignIn(*devices_[0].world, &error)) {
        std::fprintf(stderr, "orva sim: %s\n", error.c_str());
        return false;
    }
    before_ = account_->Totals(&error);
    if (!before_) return std::fprintf(stderr, "orva sim: %s\n", error.c_str()), false;
    std::printf("account %s before: %s\n", o_.account.c_str(), SimAccount::Describe(*before_).c_str());
    return true;
}

// After the match: the first device's saves are answered, then the totals are read back.
bool LobbySim::ReportAccount() {
    Device& d = devices_[0];
    // A save may be waiting for its answer or still in progress; either counts. A device without a
    // user object has nothing to wait for.
    auto busy = [&] {
        engine::World::Scope scope(*d.world);
        game::vg_DataBase* db = game::vg_DataBase::Instance();
        return db && (db->pendingRequests() > 0 || db->isSavingData);
    };
    // Wall time, since the answers come from a web service: in a run without pacing, 30 simulated
    // seconds could pass before a reply arrives.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (busy() && std::chrono::steady_clock::now() < deadline) Step();
    // Asked again because the loop ends both when the saves are answered and when the deadline
    // passes.
    if (busy()) return std::fprintf(stderr, "orva sim: the account's saves were not answered\n"), false;
    {
        engine::World::Scope scope(*d.world);
        // The results are printed only if the match got as far as collecting them; their absence
        // is not an error.
        if (game::vg_GameFinish* results = game::vg_GameFinish::Instance(); results && results->collected) {
            const game::MatchResults& r = results->Results;
            std::printf("results of %s: total score %d (score %d, time %d, win %d), kills %d, deaths %d, coins %d\n",
                        o_.account.c_str(), r.Total, r.Score, r.TimeScore, r.WinBonus, r.Kills, r.Deaths, r.Coins);
        }
    }
    std::string error;
    auto after = account_->Totals(&error);
    if (!after) return std::fprintf(stderr, "orva sim: %s\n", error.c_str()), false;
    std::printf("account %s after: %s\n", o_.account.c_str(), SimAccount::Describe(*after).c_str());
    // Differences as the service counts them: kills of 40 before and 52 after print as +12.
    // Anything else that changed the account in between is included.
    std::printf("account %s this run: kills +%d, deaths +%d, score +%d, coins +%d, play time +%d s\n",
                o_.account.c_str(), after->Kills - before_->Kills, after->Deaths - before_->Deaths,
                after->Score - before_->Score, after->Coins - before_->Coins, after->PlayTime - before_->PlayTime);
    return true;
}

// Each wait and the match itself advance through here, so pacing and holding a device apply
// everywhere alike.
void LobbySim::Step() {
    if (realTime_) {
        // A run that falls behind catches up without bursts of frames.
        nextFrame_ = std::max(nextFrame_ + std::chrono::microseconds(16667), std::chrono::steady_clock::now() -
                                                                                 std::chrono::milliseconds(100));
        // After a 2 s stall the next frame would be due about 2 s ago; the limit of 100 ms moves
        // it forward, so about 6 frames run without sleeping instead of 120.
        std::this_thread::sleep_until(nextFrame_);
    }
    relay_.Step(kFrameSeconds);
    // An empty held_ compares unequal to every index, so all worlds are stepped. A held world
    // stands still while the relay and the other devices go on.
    for (size_t i = 0; i < devices_.size(); ++i)
        if (i != held_) devices_[i].world->Frame(kFrameSeconds);
}

// The limit is simulated time. The condition is tested before each frame and once more after the
// last, so a state reached in the final frame still counts. No world is made current for it: a
// condition that needs one opens its own scope or uses the Device helpers, which do.
bool LobbySim::StepUntil(const std::function<bool()>& done, float seconds, const std::string& what) {
    for (float t = 0; t < seconds; t += kFrameSeconds) {
        if (done()) return true;
        Step();
    }
    if (done()) return true;
    std::fprintf(stderr, "orva sim: timed out waiting for %s\n", what.c_str());
    return false;
}

bool LobbySim::EnterLobby(Device& d) {
    // Called on the spot so that its scope closes before the waits below step all the worlds.
    const bool signedIn = [&] {
        engine::World::Scope scope(*d.world);
        game::vg_DataBase* db = game::vg_DataBase::Instance();
        return db && db->isSignedIn();
    }();
    // A signed-in player's name is the account's nick: the lobby skips the name window.
    if (!signedIn) {
        // windowShown is false without a lobby, so once this wait succeeds d.lobby() can be used
        // without a null check.
        if (!StepUntil([&] { return d.windowShown(0); }, 20, d.name + "'s name window")) return false;
        {
            engine::World::Scope scope(*d.world);
            d.lobby()->EnterName(d.name);
        }
        std::printf("lobby: %s entered the name \"%s\"\n", d.world->name().c_str(), d.name.c_str());
    }
    // Both are needed: inLobby tells that the relay has let the client in, and window 2 that the
    // menu has caught up and the loading screen is gone.
    if (!StepUntil([&] { return d.client().inLobby() && d.windowShown(2); }, 20,
                   d.name + " joining the lobby"))
        return false;
    std::printf("lobby: %s is in the lobby of region %s as %s\n", d.world->name().c_str(),
                d.client().region().c_str(), d.client().nickName().c_str());
    return true;
}

// Each device's lobby chat connects once it is in the lobby; the first says hello and the second
// reads it. The chat service runs on real sockets, so waiting is bounded by wall time.
bool LobbySim::ExchangeChatLine() {
    // No device scope is open here, so this reads the run's own world. With the lobby chat
    // switched off, the stage counts as passed.
    game::vg_GameData* data = game::vg_GameData::Instance();
    if (!data || !data->UseLobbyChat) return true;
    auto wait = [&](const std::function<bool()>& done, const std::string& what) {
        // Generous: on a loaded machine the chat service's thread may wait seconds for a core.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) {
                std::fprintf(stderr, "orva sim: timed out waiting for %s\n", what.c_str());
                return false;
            }
            Step();
            // Without pacing Step never sleeps, so this loop would otherwise keep a core busy that
            // the chat service's thread may need.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    };
    for (auto& d : devices_) {
        // Connected is not enough: a line is sent to the channel the chat shows once subscribed.
        if (!wait(
                [&] {
                    game::vg_LobbyChat* c = d.chat();
                    return c && c->isConnected() && !c->selectedChannelName.empty();
                },
                d.name + "'s lobby chat"))
            return false;
        std::printf("chat: %s connected to the lobby chat as %s\n", d.world->name().c_str(),
                    d.client().nickName().c_str());
    }
    // With a single device nobody can read the line, so being connected is enough.
    if (devices_.size() < 2) return true;
    Device& from = devices_[0];
    Device& to = devices_[1];
    // Built from the client's nick and not from Device::name, since a signed-in player goes by the
    // account's nick. For "Ann" the expected line is "Ann: hello".
    const std::string line = from.client().nickName() + ": hello";
    {
        engine::World::Scope scope(*from.world);
        // Not checked for null: the first wait has already seen this device's chat connected and
        // showing a channel.
        game::vg_LobbyChat* c = from.chat();
        c->InputFieldChat->setText("hello");
        c->OnClickSend();
    }
    auto shown = [&] {
        engine::World::Scope scope(*to.world);
        game::vg_LobbyChat* c = to.chat();
        // A search within the text, because the channel may show other lines as well.
        return c && c->CurrentChannelText && c->CurrentChannelText->text().find(line) != std::string::npos;
    };
    if (!wait(shown, to.name + " to read the hello")) return false;
    std::printf("chat: %s reads \"%s\"\n", to.world->name().c_str(), line.c_str());
    return true;
}

// Turns an option's value into its position in the lobby's list. 0 means the option was not given
// and takes the first entry. With choices 4, 8 and 12, the value 8 gives 1, while 7 prints the
// three choices and gives -1.
int LobbySim::IndexOf(const std::vector<int>& choices, int value, const char* what) {
    if (value == 0) return 0;
    auto it = std::find(choices.begin(), choices.end(), value);
    if (it != choices.end()) return static_cast<int>(it - choices.begin());
    std::string list;
    for (int c : choices) list += (list.empty() ? "" : ", ") + std::to_string(c);
    std::fprintf(stderr, "orva sim: %s %d is not one of the lobby's choices (%s)\n", what, value,
                 list.c_str());
    return -1;
}

bool LobbySim::CreateRoom(Device& d) {
    engine::World::Scope scope(*d.world);
    game::vg_Lobby* l = d.lobby();
    game::vg_GameData* data = game::vg_GameData::Instance();
    // Bots fill the room's places (players take theirs), so --bots alone sizes the room.
    int roomSize = o_.maxPlayers;
    if (roomSize == 0 && o_.botsGiven && o_.bots > 0) {
        // Never smaller than the number of devices: 6 bots with 2 devices make a room of 6, 2 bots
        // with 4 devices a room of 4. A size the lobby does not offer is added to its choices so
        // that IndexOf finds it.
        roomSize = std::max(o_.bots, o_.clients);
        if (std::find(l->maxPlayers.begin(), l->maxPlayers.end(), roomSize) == l->maxPlayers.end())
            l->maxPlayers.push_back(roomSize);
    }
    l->players = IndexOf(l->maxPlayers, roomSize, "--max-players");
    l->r_Time = IndexOf(l->RoomTime, o_.roundSeconds, "--round-time");
    l->CurrentMaxKills = IndexOf(l->RoomKills, o_.killLimit, "--kill-limit");
    l->CurrentMaxPing = IndexOf(l->MaxPing, o_.maxPingMs, "--max-ping");
    // Checked together after all four lookups, so one run reports every bad value.
    if (l->players < 0 || l->r_Time < 0 || l->CurrentMaxKills < 0 || l->CurrentMaxPing < 0) return false;
    if (o_.matchSeconds > 0) {  // a shortened round, offered as one more choice
        // The new entry goes last and is selected in place of the --round-time choice, which must
        // still have been a valid one to get here.
        l->RoomTime.push_back(o_.matchSeconds);
        l->r_Time = static_cast<int>(l->RoomTime.size()) - 1;
    }
    l->ChangeGamePerRound(o_.rounds);
    // The first mode stays selected when no name is given or none matches; the map below follows
    // the same rule. The line printed at the end shows what was chosen.
    l->CurrentGameMode = 0;
    for (size_t i = 0; i < l->GameModes.size(); ++i)
        if (!o_.mode.empty() && game::EnumName(l->GameModes[i].m_GameMode) == o_.mode)
            l->CurrentGameMode = int(i);
    l->CurrentScene = 0;
    for (size_t i = 0; data && i < data->AllScenes.size(); ++i)
        if (!o_.map.empty() && data->AllScenes[i].RealSceneName == o_.map) l->CurrentScene = int(i);
    if (!o_.roomName.empty()) l->ChangeRoomName(o_.roomName);
    if (l->PassWordField) l->PassWordField->setText(o_.password);
    if (l->WithBotsToggle) l->WithBotsToggle->setIsOn(o_.bots > 0);
    l->CreateRoom();
    // Read back from the lobby, as --room-name may not have been given. The other devices look for
    // exactly this name in their lists.
    roomName_ = l->lastCreatedRoom();
    std::printf("lobby: %s creates room \"%s\" (mode %s, map %s, %d players, %d s, %d kills, %s, bots %s)\n",
                d.world->name().c_str(), roomName_.c_str(),
                std::string(game::EnumName(l->GameModes[size_t(l->CurrentGameMode)].m_GameMode)).c_str(),
                data->AllScenes[size_t(l->CurrentScene)].RealSceneName.c_str(),
                l->maxPlayers[size_t(l->players)], l->RoomTime[size_t(l->r_Time)],
                l->RoomKills[size_t(l->CurrentMaxKills)],
                o_.password.empty() ? "no password" : "with password", o_.bots > 0 ? "on" : "off");
    return true;
}

bool LobbySim::JoinListed(Device& d, const std::string& roomName) {
    // Finds the list entry by its object's name, or null while the room is not listed. It searches
    // afresh on each call, so no pointer into the list is kept while frames run.
    auto entry = [&]() -> game::vg_RoomInfo* {
        engine::World::Scope scope(*d.world);
        for (auto& go : d.lobby()->CacheRoomList)
            if (go && go->name() == roomName) return go->GetComponent<game::vg_RoomInfo>();
        return nullptr;
    };
    if (!StepUntil([&] { return entry() != nullptr; }, 20,
                   "room \"" + roomName + "\" in " + d.name + "'s list"))
        return false;
    engine::World::Scope scope(*d.world);
    // Not null: the wait above has just found the entry and no frame has run since.
    game::vg_RoomInfo* info = entry();
    std::printf("lobby: %s sees \"%s\": %s, %s, %s players, %s, max ping %s%s\n", d.world->name().c_str(),
                roomName.c_str(), info->MapNameText ? info->MapNameText->text().c_str() : "",
                info->GameModeText ? info->GameModeText->text().c_str() : "",
                info->PlayersText ? info->PlayersText->text().c_str() : "",
                info->MaxKillText ? info->MaxKillText->text().c_str() : "",
                info->PingText ? info->PingText->text().c_str() : "",
                info->PrivateUI && info->PrivateUI->activeSelf() ? ", private" : "");
    // This ends in one of three ways, told apart by what the lobby shows: the ping message
    // (refused), the password window, or neither. True from this method means only that the join
    // was asked for; callers wait for inRoom themselves.
    info->JoinRoom();
    game::vg_Lobby* l = d.lobby();
    if (l->MaxPingMessageUI && l->MaxPingMessageUI->activeSelf()) {
        std::fprintf(
            stderr,
            "orva sim: %s was refused: its ping of %d ms is not below the room's limit (see --max-ping)\n",
            d.name.c_str(), l->CurrentPing());
        return false;
    }
    if (l->EnterPasswordUI && l->EnterPasswordUI->activeSelf()) {
        l->OnEnterPassworld(o_.password);
        // A rejected password leaves its message in this text at once, so no frame has to run
        // before looking.
        if (l->PasswordLogText && !l->PasswordLogText->text().empty()) {
            std::fprintf(stderr, "orva sim: %s: %s\n", d.name.c_str(), l->PasswordLogText->text().c_str());
            return false;
        }
    }
    return true;
}

bool LobbySim::AutoMatch(Device& d) {
    {
        engine::World::Scope scope(*d.world);
        d.lobby()->AutoMatch();
    }
    std::printf("lobby: %s is seeking a match\n", d.world->name().c_str());
    // Waiting here makes the devices seek one after another, so a later one can find a room that
    // an earlier one is already in.
    if (!StepUntil([&] { return d.client().inRoom(); }, 30, d.name + " auto-matching")) return false;
    std::printf("lobby: %s is in room \"%s\"\n", d.world->name().c_str(), d.client().room()->name.c_str());
    return true;
}

bool LobbySim::WaitForMap(Device& d) {
    std::string level;
    if (!StepUntil([&] { return d.client().inRoom(); }, 20, d.name + " entering the room")) return false;
    const auto& props = d.client().room()->customProperties;
    auto it = props.find(std::string(game::PropertiesKeys::SceneNameKey));
    // Copied before more frames run, since props refers into the client's room. A room without the
    // property gives an empty level, and the wait below then times out.
    level = it == props.end() ? std::string() : it->second.asString();
    if (!StepUntil([&] { return !level.empty() && d.sceneName() == level; }, 20,
                   d.name + " loading " + level))
        return false;
    std::printf("lobby: %s joined \"%s\" as actor %d and loaded its map %s\n", d.world->name().c_str(),
                d.client().room()->name.c_str(),
                d.client().localPlayer() ? d.client().localPlayer()->actorNumber : 0, level.c_str());
    return true;
}

// Everyone is in the lobby and the chat has been tried before the first room is made or joined,
// because both checks depend on the devices still being in the lobby.
int LobbySim::Run() {
    if (!Setup()) return 1;
    for (auto& d : devices_)
        if (!EnterLobby(d)) return 1;
    if (!ExchangeChatLine()) return 1;
    if (o_.autoMatch) {
        for (auto& d : devices_)
            if (!AutoMatch(d)) return 1;
    } else if (!o_.joinRoom.empty()) {
        for (auto& d : devices_)
            if (!JoinListed(d, o_.joinRoom)) return 1;
    } else {
        if (!CreateRoom(devices_[0])) return 1;
        // The others look the room up by name, so it has to exist on the relay first.
        if (!StepUntil([&] { return devices_[0].client().inRoom(); }, 20, "the room to be created")) return 1;
        // The round timer closes the room to newcomers 30 s before the end, so a round of 30 s or less
        // would close it on the creator's first frame of the map: its world waits until the others are in.
        if (o_.matchSeconds > 0 && o_.matchSeconds <= 30) held_ = 0;
        for (size_t i = 1; i < devices_.size(); ++i)
            if (!JoinListed(devices_[i], roomName_)) return 1;
        // JoinListed only asks to join. A held creator must stay held until all have really
        // entered, or its timer could still close the room to the slowest one.
        const bool allIn = StepUntil(
            [&] {
                for (auto& d : devices_)
                    if (!d.client().inRoom()) return false;
                return true;
            },
            20, "every device entering the room");
        held_.reset();
        if (!allIn) return 1;
    }
    for (auto& d : devices_)
        if (!WaitForMap(d)) return 1;
    // The last joiner has heard of everyone (the others may have paused their queue for the map).
    const auto& room = *devices_.back().client().room();
    std::printf("lobby: all %zu device(s) met in \"%s\" (%d/%d players)\n", devices_.size(),
                room.name.c_str(), static_cast<int>(devices_.back().client().players().size()),
                room.maxPlayers);
    if (o_.matchSeconds > 0) {
        std::vector<SimDevice> match;
        for (auto& d : devices_)
            match.push_back({d.world.get(), d.world->name() + " (" + d.client().nickName() + ")"});
        // The match advances through the same Step, so the relay, the pacing and the other devices
        // behave as they did in the lobby.
        const int rc = RunMatchSim(
            o_, match, [this] { Step(); }, kFrameSeconds);
        ReportVoice();
        // The account is read back only after a match that succeeded; otherwise the match's own
        // exit code is returned. The voice report is printed either way.
        if (rc == 0 && account_ && !ReportAccount()) return 1;
        return rc;
    }
    // Adding 0.5 rounds to the nearest frame: 0.51 s is 30.6 frames and runs 31.
    const int64_t frames = static_cast<int64_t>(o_.seconds * 60.0f + 0.5f);
    for (int64_t i = 0; i < frames; ++i) Step();
    ReportVoice();
    std::printf("done: %.1f s of the map on every device\n", o_.seconds);
    return 0;
}

}  // namespace

// Line buffering matters when stdout goes to a file or pipe, where lines would otherwise be held
// until a whole buffer has filled.
int RunLobbySim(const SimOptions& o, const std::filesystem::path& content) {
    // Against real servers a run's lines are read while it plays (a log, a test waiting for a line).
    if (!o.server.empty() || !o.regionsFile.empty()) std::setvbuf(stdout, nullptr, _IOLBF, 0);
    LobbySim sim(o, content);
    return sim.Run();
}

}  // namespace orva::app
