#include "game/lobby/vg_Lobby.h"

#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "engine/assets/Assets.h"
#include "engine/assets/SceneManager.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/World.h"
#include "engine/input/Application.h"
#include "engine/input/Display.h"
#include "engine/input/Input.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "game/account/vg_DataBase.h"
#include "game/core/Prefs.h"
#include "game/core/PropertiesKeys.h"
#include "game/core/TextFormat.h"
#include "game/core/vg_GameTexts.h"
#include "game/core/vg_NetworkGame.h"
#include "game/lobby/PlayerProperties.h"
#include "game/lobby/vg_RoomInfo.h"
#include "game/lobby/RegionConfig.h"
#include "net/client/NetworkSession.h"
#include "net/client/RegionPinger.h"

namespace orva::game {

using engine::ui::Text;
using K = PropertiesKeys;

namespace {

constexpr int kNameWindow = 0;
constexpr int kMainPanel = 1;
constexpr int kRegionWindow = 3;
constexpr int kHideMainPanelWindow = 8;
constexpr int kStaffPasswordWindow = 9;

struct LobbyStatics {
    engine::Handle<vg_Lobby> instance;
};

std::string WithoutLineBreaks(std::string s) {
    std::erase_if(s, [](char c) { return c == '\n' || c == '\r'; });
    return s;
}

// Steps index by one through a list of n choices, wrapping at both ends.
int Step(int index, int n, bool forward) {
    if (n <= 0) return 0;
    index = forward ? index + 1 : index - 1;
    if (index >= n) return 0;
    if (index < 0) return n - 1;
    return index;
}

template <class T>
T At(const std::vector<T>& v, int i, T fallback = {}) {
    return i >= 0 && i < static_cast<int>(v.size()) ? v[static_cast<size_t>(i)] : fallback;
}

bool ModeHasBots(GameMode m) {
    return m == GameMode::TDM || m == GameMode::FFA;
}

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The lobby-listed keys, in the order the rooms publish them.
const std::vector<std::string>& LobbyKeys() {
    static const std::vector<std::string> keys{
        std::string(K::TimeRoomKey),   std::string(K::GameModeKey),      std::string(K::SceneNameKey),
        std::string(K::RoomRoundKey),  std::string(K::TeamSelectionKey), std::string(K::CustomSceneName),
        std::string(K::RoomMaxKills),  std::string(K::RoomFriendlyFire), std::string(K::MaxPing),
        std::string(K::RoomPassworld), std::string(K::WithBotsKey)};
    return keys;
}

}  // namespace

// ---------------------------------------------------------------- look-ups

vg_Lobby* vg_Lobby::Instance() {
    auto& s = engine::WorldStatic<LobbyStatics>::Get();
    if (!s.instance) {
        if (engine::World* w = engine::World::Current()) s.instance = w->FindObjectOfType<vg_Lobby>();
    }
    return s.instance.get();
}

net::RoomClient* vg_Lobby::Client() const {
    net::NetworkSession& s = net::NetworkSession::Of(world());
    return s.attached() ? &s.client() : nullptr;
}

int vg_Lobby::CurrentPing() const {
    net::RoomClient* c = Client();
    return c ? c->pingMs() : 0;
}

SeverRegionCode vg_Lobby::RegionOfIndex(int index) {
    return static_cast<SeverRegionCode>(index <= 3 ? index : index + 1);
}

int vg_Lobby::IndexOfRegion(SeverRegionCode code) {
    int v = static_cast<int>(code);
    return v <= 3 ? v : v - 1;
}

std::string vg_Lobby::RoomPasswordToken(const std::string& roomName, const std::string& password) {
    if (password.empty()) return {};
    static const bool ready = sodium_init() >= 0;
    if (!ready) return {};
    unsigned char digest[32];
    std::string input = roomName + '\n' + password;
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(input.data()),
                       input.size(), reinterpret_cast<const unsigned char*>("orva.room.password"), 18);
    char hex[sizeof digest * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return std::string("h1:") + hex;
}

net::Bytes vg_Lobby::RoomJoinSecret(const std::string& roomName, const std::string& password) {
    if (password.empty()) return {};
    static const bool ready = sodium_init() >= 0;
    if (!ready) return {};
    net::Bytes secret(32);
    std::string input = roomName + '\n' + password;
    crypto_generichash(secret.data(), secret.size(), reinterpret_cast<const unsigned char*>(input.data()),
                       input.size(), reinterpret_cast<const unsigned char*>("orva.room.join"), 14);
    return secret;
}

// ---------------------------------------------------------------- widgets helpers

void vg_Lobby::Show(const GO& go, bool on) {
    if (go) go->SetActive(on);
}

void vg_Lobby::SetText(const H<Text>& t, const std::string& s) {
    if (t) t->setText(s);
}

void vg_Lobby::SetWindow(size_t index, bool on) {
    if (index < MenusUI.size()) Show(MenusUI[index], on);
}

void vg_Lobby::ShowFade() {
    Show(FadeImage, true);
}

// ---------------------------------------------------------------- start

void vg_Lobby::Awake() {
    engine::WorldStatic<LobbyStatics>::Get().instance = this;
}

void vg_Lobby::Start() {
    DataBase = vg_DataBase::Instance();
    if (!DataBase) {
        world().log().Warning("Lobby: no signed-in user object, loading Login");
        engine::SceneManager::LoadScene("Login");
        return;
    }
    Register();
    engine::Input::Of(world()).setCursorVisible(true);
    StartTask(StartUp());
    if (!Chat) {
        // The lobby chat panel is optional; it is found by its registered name.
        if (engine::GameObject* go = world().Find("LobbyChat", true))
            for (engine::Component* comp : go->GetComponentsInChildren<engine::Component>(true))
                if (!Chat && comp->reflectType() && comp->reflectType()->name == "vg_LobbyChat") Chat = comp;
    }

    hostName = Format(RoomNamePrefix, world().random().Range(10, 999));
    if (RoomNameField) RoomNameField->setText(hostName);

    if (!vg_NetworkGame::Instance()) {
        if (NetworkGameTemplate) {
            engine::GameObject* go = engine::Instantiate(NetworkGameTemplate.get());
            if (go) go->SetActive(true);
        } else {
            world().CreateGameObject("NetworkGame")->AddComponent<vg_NetworkGame>();
        }
    }

    if (!BackgroundSound.empty()) {
        engine::AudioSource* src = GetComponent<engine::AudioSource>();
        if (!src) src = gameObject()->AddComponent<engine::AudioSource>();
        src->playOnAwake = false;
        src->loop = true;
        src->volume = 0;
        if (!src->SetClip(BackgroundSound)) world().log().Warning("Lobby: no music clip " + BackgroundSound);
        music_ = src;
    }

    for (size_t i = 0; i < MenusUI.size(); ++i) SetWindow(i, false);
    if (vg_GameData::isDataCached()) {
        BuildGameModes();
        LoadSettings();
        SetUpUI();
    }
    if (music_) StartMusicFade(true);
    Show(FadeImage, false);
    Show(NetworkStatisticsUI, ShowNetworkStatistics);
}

void vg_Lobby::Register() {
    net::RoomClient* c = Client();
    if (!c || registered_) return;
    registered_ = c;
    c->addCallbackTarget(static_cast<net::ConnectionCallbacks*>(this));
    c->addCallbackTarget(static_cast<net::LobbyCallbacks*>(this));
    c->addCallbackTarget(static_cast<net::MatchmakingCallbacks*>(this));
}

void vg_Lobby::Unregister() {
    if (!registered_) return;
    registered_->removeCallbackTarget(static_cast<net::ConnectionCallbacks*>(this));
    registered_->removeCallbackTarget(static_cast<net::LobbyCallbacks*>(this));
    registered_->removeCallbackTarget(static_cast<net::MatchmakingCallbacks*>(this));
    registered_ = nullptr;
}

void vg_Lobby::OnDisable() {
    Unregister();
}

void vg_Lobby::OnDestroy() {
    Unregister();
}

float vg_Lobby::EvaluateFade(float t) const {
    if (FadeCurve.empty()) return t;
    if (t <= FadeCurve.front().x) return FadeCurve.front().y;
    for (size_t i = 1; i < FadeCurve.size(); ++i) {
        const auto& a = FadeCurve[i - 1];
        const auto& b = FadeCurve[i];
        if (t <= b.x) return b.x > a.x ? a.y + (b.y - a.y) * (t - a.x) / (b.x - a.x) : b.y;
    }
    return FadeCurve.back().y;
}

engine::Task vg_Lobby::StartUp() {
    if (BlackScreen) {
        BlackScreen->gameObject()->SetActive(true);
        BlackScreen->alpha = 1;
    }
    ShowLoading(vg_GameTexts::LoadingLocalContent, -1);
    if (!vg_GameData::isDataCached()) {
        co_await vg_GameData::AsyncLoadData();
        co_await engine::NextFrame();
        vg_GameData* data = vg_GameData::Instance();
        if (!data) {
            world().log().Error("Lobby: the game configuration could not be loaded");
            co_return;  // stays on the loading screen
        }
        engine::Display::Of(world()).setTargetFrameRate(data->Lock60FPS ? 60 : 0);
        BuildGameModes();
        LoadSettings();
        SetUpUI();
    }
    co_await engine::WaitForSeconds(0.5f);
    for (float remaining = 1; remaining > 0; remaining -= world().time().deltaTime()) {
        if (BlackScreen) BlackScreen->alpha = EvaluateFade(remaining);
        co_await engine::NextFrame();
    }
    if (BlackScreen) {
        BlackScreen->alpha = 0;
        BlackScreen->gameObject()->SetActive(false);
    }
    ShowLoading({}, 2);
    co_await engine::WaitWhile([this] { return loadingShown_; });
    GetPlayerName();
}

void vg_Lobby::ShowLoading(std::string_view text, float autoHideSeconds) {
    if (!text.empty()) SetText(LoadingScreenText, std::string(text));
    Show(LoadingScreen, true);
    loadingShown_ = true;
    if (loading_.id) StopTask(loading_);
    loading_ = {};
    if (autoHideSeconds >= 0) loading_ = StartTask(LoadingFor(autoHideSeconds));
}

engine::Task vg_Lobby::LoadingFor(float seconds) {
    co_await engine::WaitForSeconds(seconds);
    Show(LoadingScreen, false);
    loadingShown_ = false;
}

void vg_Lobby::FadeIn(float target) {
    alpha = 0;
    if (interfaceFade_.id) StopTask(interfaceFade_);
    interfaceFade_ = StartTask(InterfaceFade(target));
}

engine::Task vg_Lobby::InterfaceFade(float target) {
    while (alpha < target) {
        alpha += world().time().deltaTime() * 2;
        if (CanvasGroupRoot) CanvasGroupRoot->alpha = std::min(alpha, 1.0f);
        co_await engine::NextFrame();
    }
    if (CanvasGroupRoot) CanvasGroupRoot->alpha = 1;
}

void vg_Lobby::BuildGameModes() {
    GameModes.clear();
    if (vg_GameData* d = vg_GameData::Instance())
        for (const auto& m : d->m_GameModesAvailables)
            if (m.isEnabled) GameModes.push_back(m);
}

// ---------------------------------------------------------------- name and main menu

void vg_Lobby::GetPlayerName() {
    net::RoomClient* c = Client();
    if (!c) return;
    vg_DataBase* db = DataBase.get();
    if (c->isConnected() && !c->nickName().empty()) {
        if (db && db->isSignedIn()) UpdateCoinsText();
        playerName = c->nickName();
        GoToMainMenu();
        return;
    }
    if (db && db->isSignedIn()) {
        playerName = db->LocalUser->NickName;
        c->setNickName(playerName);
        UpdateCoinsText();
        GoToMainMenu();
        return;
    }
    vg_GameData* data = vg_GameData::Instance();
    std::string name;
    if (Prefs::HasKey(K::PlayerName) && data && data->RememberPlayerName)
        name = Prefs::GetString(K::PlayerName);
    else
        name = Format(PlayerNamePrefix, world().random().Range(1, 9999));
    if (PlayerNameField) PlayerNameField->setText(name);
    c->setNickName(name);
    ChangeWindow(kNameWindow);
}

void vg_Lobby::ConfirmName() {
    if (PlayerNameField) EnterName(PlayerNameField->text());
}

void vg_Lobby::EnterName(const std::string& text) {
    if (text.empty()) return;
    vg_GameData* data = vg_GameData::Instance();
    if (!data) return;
    CachePlayerName = text;
    int check = data->CheckPlayerName(text);
    if (check == 2) {
        if (PlayerNameField) PlayerNameField->setText("");
        return;
    }
    if (check == 1) {
        ChangeWindow(kStaffPasswordWindow);
        return;
    }
    playerName = WithoutLineBreaks(text);
    Prefs::SetString(K::PlayerName, playerName);
    FadeIn(2.0f);
    if (net::RoomClient* c = Client()) c->setNickName(playerName);
    ConnectNetwork();
}

void vg_Lobby::ConfirmStaffPassword() {
    if (StaffPasswordField) EnterPassword(StaffPasswordField->text());
}

void vg_Lobby::EnterPassword(const std::string& text) {
    if (text.empty()) return;
    vg_GameData* data = vg_GameData::Instance();
    if (data && data->CheckPasswordUse(CachePlayerName, text)) {
        playerName = WithoutLineBreaks(CachePlayerName);
        FadeIn(2.0f);
        if (net::RoomClient* c = Client()) c->setNickName(playerName);
        ConnectNetwork();
    } else if (StaffPasswordField) {
        StaffPasswordField->setText("");
    }
}

void vg_Lobby::ClosePassField() {
    SetWindow(kStaffPasswordWindow, false);
}

void vg_Lobby::GoToMainMenu() {
    FadeIn(2.0f);
    net::RoomClient* c = Client();
    if (!c) return;
    if (c->isConnected() && c->inLobby()) {
        ChangeWindow(MainMenuWindow, kMainPanel);
        vg_GameData* data = vg_GameData::Instance();
        if (!ChatLive() && data && data->UseLobbyChat) ChatConnect();
    } else if (c->isConnected()) {
        c->joinLobby();
    } else {
        ConnectNetwork();
    }
}

// ---------------------------------------------------------------- connection

void vg_Lobby::ConnectNetwork() {
    net::RoomClient* c = Client();
    if (!c || c->isConnected()) return;
    c->setAuthUserId(c->nickName());
    ShowLoading(vg_GameTexts::ConnectingToGameServer, -1);
    if (PendingRegion != -1) {
        FirstConnectionMade = true;
        ChangeServerCloud(PendingRegion);
        return;
    }
    if (vg_GameData* d = vg_GameData::Instance()) c->setAppVersion(d->GameVersion);
    std::string region = Prefs::GetString(K::PreferredRegion, std::string(EnumName(DefaultServer)));
    if (region.empty() || region == EnumName(SeverRegionCode::none)) {
        if (!measuringRegions_) StartTask(ConnectToBestRegion());
        return;
    }
    c->setRegion(region);
    if (!net::NetworkSession::Of(world()).ConnectUsingSettings()) ShowConnectFailure(region);
}

// No region is fixed: ping every region that has its own relay and connect to the nearest. The choice
// is shown but not stored, so the next start measures again.
engine::Task vg_Lobby::ConnectToBestRegion() {
    net::NetworkSession& session = net::NetworkSession::Of(world());
    if (!session.attached() || !session.connector()) {
        ShowConnectFailure("(best)");
        co_return;
    }
    std::vector<std::string> regions = RegionConfig::Current().Regions();
    std::string chosen;
    if (regions.empty()) {
        // Every region shares one relay, so there is nothing to compare.
        chosen = std::string(EnumName(SeverRegionCode::eu));
        world().log().Info("Lobby: no region has its own relay; using region " + chosen);
    } else {
        measuringRegions_ = true;
        net::RegionPinger::Options options;
        if (vg_GameData* d = vg_GameData::Instance()) options.appVersion = d->GameVersion;
        net::RegionPinger pinger(regions, session.connector(), [this] {
            net::RoomClient* c = Client();
            return c ? c->clockMs() : 0.0;
        }, options);
        while (!pinger.done()) {
            co_await engine::NextFrame();
            pinger.update();
        }
        measuringRegions_ = false;
        chosen = pinger.best();
        world().log().Info("Lobby: region pings: " + pinger.summary() +
                           (chosen.empty() ? "; none answered" : "; connecting to " + chosen));
        if (chosen.empty()) {
            ShowConnectFailure("(best)");
            co_return;
        }
    }
    net::RoomClient* c = Client();
    if (!c || c->isConnected()) co_return;
    if (vg_GameData* d = vg_GameData::Instance()) c->setAppVersion(d->GameVersion);
    c->setRegion(chosen);
    ShowRegion(chosen);
    if (!session.ConnectUsingSettings()) ShowConnectFailure(chosen);
}

void vg_Lobby::ShowRegion(const std::string& region) {
    if (!ServersDropdown) return;
    for (const EnumEntry& e : EnumEntries<SeverRegionCode>())
        if (e.name == region && e.name != EnumName(SeverRegionCode::none))
            ServersDropdown->SetValueWithoutNotify(IndexOfRegion(static_cast<SeverRegionCode>(e.value)));
}

// No transport could be opened: the same notice as a lost connection, so the player can retry.
void vg_Lobby::ShowConnectFailure(const std::string& region) {
    world().log().Warning("Lobby: cannot reach the room service of region " + region);
    Show(FadeImage, false);
    Show(LoadingScreen, false);
    loadingShown_ = false;
    Show(DisconnectCauseUI, true);
    SetText(DisconnectCauseText, Format(vg_GameTexts::DisconnectCause, "Unreachable"));
}

void vg_Lobby::onConnected() {
    FirstConnectionMade = true;
    if (net::RoomClient* c = Client()) {
        world().log().Info("Connected to region: " + c->region());
        c->joinLobby();
    }
}

void vg_Lobby::onJoinedLobby() {
    FadeIn(2.0f);
    ChangeWindow(MainMenuWindow, kMainPanel);
    ShowLoading({}, 2);
    vg_GameData* data = vg_GameData::Instance();
    if (Chat && !ChatLive() && data && data->UseLobbyChat) ChatConnect();
    if (net::RoomClient* c = Client()) {
        std::vector<net::RoomInfo> list;
        for (const auto& [name, info] : c->roomList()) list.push_back(info);
        ServerList(list);
    }
}

void vg_Lobby::onDisconnected(net::ErrorCode code, const std::string& reason) {
    if (code == net::ErrorCode::Ok) {
        if (AppQuit) {
            world().log().Info("Disconnected while quitting");
        } else if (PendingRegion != -1 && serverchangeRequested) {
            world().log().Info("Disconnected to change region");
            ChangeServerCloud(PendingRegion);
        } else {
            world().log().Info("Disconnected");
        }
        return;
    }
    Show(FadeImage, false);
    Show(LoadingScreen, false);
    loadingShown_ = false;
    std::string cause = std::string(net::ErrorText(code));
    world().log().Warning("Disconnected: " + cause + (reason.empty() ? "" : " (" + reason + ")"));
    Show(DisconnectCauseUI, true);
    SetText(DisconnectCauseText, Format(vg_GameTexts::DisconnectCause, cause));
}

void vg_Lobby::ChangeServerCloud(int id) {
    net::RoomClient* c = Client();
    if (!c) return;
    if (c->isConnected() && FirstConnectionMade) {
        serverchangeRequested = true;
        ChangeWindow(kRegionWindow);
        ShowLoading(vg_GameTexts::ConnectingToGameServer, -1);
        SetWindow(kMainPanel, false);
        PendingRegion = id;
        StartTask(DisconnectLater(0.2f));
        return;
    }
    if (c->isConnected()) return;
    if (AppId.empty()) {
        world().log().Warning("Lobby: no room service application id is configured");
        return;
    }
    if (!FirstConnectionMade) {
        PendingRegion = id;
        serverchangeRequested = true;
        return;
    }
    serverchangeRequested = false;
    std::string region(EnumName(RegionOfIndex(id)));
    if (region.empty()) {
        world().log().Warning("Lobby: no region at index " + std::to_string(id));
        return;
    }
    if (vg_GameData* d = vg_GameData::Instance()) c->setAppVersion(d->GameVersion);
    c->setRegion(region);
    PendingRegion = -1;
    if (net::NetworkSession::Of(world()).ConnectUsingSettings())
        Prefs::SetString(K::PreferredRegion, region);
    else
        ShowConnectFailure(region);
}

engine::Task vg_Lobby::DisconnectLater(float seconds) {
    co_await engine::WaitForSeconds(seconds);
    if (net::RoomClient* c = Client()) {
        c->disconnect();
    }
}

// ---------------------------------------------------------------- room list

void vg_Lobby::onRoomListUpdate(const std::vector<net::RoomInfo>&) {
    net::RoomClient* c = Client();
    if (!c) return;
    std::vector<net::RoomInfo> list;
    for (const auto& [name, info] : c->roomList())
        if (!info.removed) list.push_back(info);
    ServerList(list);
}

void vg_Lobby::ServerList(const std::vector<net::RoomInfo>& roomList) {
    for (GO& entry : CacheRoomList)
        if (entry) engine::DestroyImmediate(entry.get());
    CacheRoomList.clear();
    if (roomList.empty()) {
        SetText(NoRoomText, std::string(vg_GameTexts::NoRoomsCreated));
        return;
    }
    SetText(NoRoomText, "");
    if (!RoomInfoTemplate) {
        world().log().Error("Lobby: no room entry template");
        return;
    }
    for (const net::RoomInfo& room : roomList) {
        engine::Transform* parent = RoomListPanel ? RoomListPanel->transform() : nullptr;
        engine::GameObject* go = engine::Instantiate(RoomInfoTemplate.get(), parent);
        if (!go) continue;
        go->setName(room.name);  // one entry per room, found by the room's name
        go->SetActive(true);
        if (auto* info = go->GetComponent<vg_RoomInfo>()) {
            info->Lobby = this;
            info->GetInfo(room);
        }
        CacheRoomList.push_back(go);
    }
}

// ---------------------------------------------------------------- windows and form

void vg_Lobby::ChangeWindow(int id, int id2) {
    if (interfaceFade_.id) StopTask(interfaceFade_);
    alpha = 0;
    interfaceFade_ = StartTask(InterfaceFade(3.0f));
    for (size_t i = 0; i < MenusUI.size(); ++i) {
        int idx = static_cast<int>(i);
        if (idx == id || idx == id2)
            SetWindow(i, true);
        else if (idx != kMainPanel)
            SetWindow(i, false);
    }
    if (id == kHideMainPanelWindow) SetWindow(kMainPanel, false);
}

void vg_Lobby::ChangeOptionsWindow(int id) {
    for (size_t i = 0; i < OptionsWindows.size(); ++i) Show(OptionsWindows[i], static_cast<int>(i) == id);
}

void vg_Lobby::OnChangeClass(int Class) {
    for (size_t i = 0; i < ClassButtons.size(); ++i)
        if (ClassButtons[i]) ClassButtons[i]->interactable = static_cast<int>(i) != Class;
    PlayerProperties::SavePlayerClass(static_cast<PlayerClass>(Class));
}

void vg_Lobby::ChangeMaxPlayer(bool plus) {
    players = Step(players, static_cast<int>(maxPlayers.size()), plus);
    RefreshForm();
}

void vg_Lobby::ChangeRoundTime(bool plus) {
    r_Time = Step(r_Time, static_cast<int>(RoomTime.size()), plus);
    RefreshForm();
}

void vg_Lobby::ChangeMaxKills(bool plus) {
    CurrentMaxKills = Step(CurrentMaxKills, static_cast<int>(RoomKills.size()), plus);
    RefreshForm();
}

void vg_Lobby::ChangeGameMode(bool plus) {
    CurrentGameMode = Step(CurrentGameMode, static_cast<int>(GameModes.size()), plus);
    RefreshForm();
}

void vg_Lobby::ChangeMap(bool plus) {
    vg_GameData* d = vg_GameData::Instance();
    CurrentScene = Step(CurrentScene, d ? static_cast<int>(d->AllScenes.size()) : 0, plus);
    RefreshForm();
}

void vg_Lobby::ChangeMaxPing(bool fowr) {
    CurrentMaxPing = Step(CurrentMaxPing, static_cast<int>(MaxPing.size()), fowr);
    RefreshForm();
    int ping = At(MaxPing, CurrentMaxPing);
    SetText(MaxPingText, ping == 0 ? std::string(vg_GameTexts::NoLimit) : Format("{0} ms", ping));
}

// The stepper texts; the ping text is always "{0} ms" here (its stepper shows "No Limit" for 0).
void vg_Lobby::RefreshForm() {
    SetText(MaxPlayerText, Format("{0} {1}", At(maxPlayers, players), vg_GameTexts::Players));
    SetText(RoundTimeText, Format("{0} Minutes", At(RoomTime, r_Time) / 60));
    SetText(MaxKillsText, Format("{0} Kills", At(RoomKills, CurrentMaxKills)));
    SetText(MaxPingText, Format("{0} ms", At(MaxPing, CurrentMaxPing)));
    if (CurrentGameMode >= 0 && CurrentGameMode < static_cast<int>(GameModes.size())) {
        GameMode mode = GameModes[static_cast<size_t>(CurrentGameMode)].m_GameMode;
        SetText(GameModeText, PlayerProperties::GetName(mode));
        if (WithBotsToggle) WithBotsToggle->gameObject()->SetActive(ModeHasBots(mode));
    }
    vg_GameData* d = vg_GameData::Instance();
    if (d && CurrentScene >= 0 && CurrentScene < static_cast<int>(d->AllScenes.size())) {
        const SceneInfo& s = d->AllScenes[static_cast<size_t>(CurrentScene)];
        SetText(MapNameText, s.ShowName);
        if (MapPreviewImage) MapPreviewImage->sprite = s.Preview;
    }
}

void vg_Lobby::SetUpUI() {
    RefreshForm();
    if (VolumeSlider) VolumeSlider->setValue(m_volume);
    if (BackgroundVolumeSlider) {
        BackgroundVolumeSlider->maxValue = MaxBackgroundVolume;
        BackgroundVolumeSlider->setValue(BackgroundVolume);
    }
    if (SensitivitySlider) SensitivitySlider->setValue(m_sensitive);
    if (AimSensitivitySlider) AimSensitivitySlider->setValue(AimSensitivity);
    if (WeaponFovSlider) WeaponFovSlider->setValue(static_cast<float>(m_WeaponFov));
    if (MuteVoiceToggle) MuteVoiceToggle->setIsOn(MuteVoice);
    if (PushToTalkToggle) PushToTalkToggle->setIsOn(PushToTalk);
    if (InvertXToggle) InvertXToggle->setIsOn(imh);
    if (InvertYToggle) InvertYToggle->setIsOn(imv);
    if (FrameRateToggle) FrameRateToggle->setIsOn(FrameRate);
    engine::Display& display = engine::Display::Of(world());
    if (QualityDropdown) {
        QualityDropdown->ClearOptions();
        std::vector<std::string> names;
        for (const auto& n : display.qualityNames()) names.push_back(Upper(n));
        QualityDropdown->AddOptions(names);
        QualityDropdown->setValue(m_currentQuality);
    }
    if (AnisoDropdown) {
        AnisoDropdown->ClearOptions();
        std::vector<std::string> names(vg_GameTexts::AntiStropicOptions.begin(),
                                       vg_GameTexts::AntiStropicOptions.end());
        AnisoDropdown->AddOptions(names);
        AnisoDropdown->setValue(m_stropic);
    }
    OnChangeClass(static_cast<int>(PlayerProperties::GetSavePlayerClass(PlayerClass::Assault)));
    OnChangeQuality(m_currentQuality);
    OnChangeAniso(m_stropic);
    Show(RoundsRow, false);
    if (LevelIcon) LevelIcon->gameObject()->SetActive(false);
    if (ServersDropdown) {
        if (ServersDropdown->options.empty()) {
            std::vector<std::string> names;
            for (const EnumEntry& e : EnumEntries<SeverRegionCode>())
                if (e.name != "none") names.emplace_back(e.name);
            ServersDropdown->AddOptions(names);
        }
        SeverRegionCode stored = DefaultServer;
        std::string name = Prefs::GetString(K::PreferredRegion, std::string(EnumName(DefaultServer)));
        for (const EnumEntry& e : EnumEntries<SeverRegionCode>())
            if (e.name == name) stored = static_cast<SeverRegionCode>(e.value);
        // With no fixed region the drop-down shows the measured one once it is chosen.
        if (stored != SeverRegionCode::none) ServersDropdown->setValue(IndexOfRegion(stored));
        else if (net::RoomClient* c = Client(); c && !c->region().empty()) ShowRegion(c->region());
    }
}

// ---------------------------------------------------------------- settings

void vg_Lobby::LoadSettings() {
    vg_GameData* d = vg_GameData::Instance();
    DefaultSettingsData def = d ? d->DefaultSettings : DefaultSettingsData{};
    m_currentQuality = Prefs::GetInt(K::Quality, def.DefaultQualityLevel);
    m_stropic = Prefs::GetInt(K::Aniso, def.DefaultAnisoTropic);
    m_volume = Prefs::GetFloat(K::Volume, def.DefaultVolume);
    BackgroundVolume = Prefs::GetFloat(K::BackgroundVolume, MaxBackgroundVolume);
    m_sensitive = Prefs::GetFloat(K::Sensitivity, def.DefaultSensitivity);
    AimSensitivity = Prefs::GetFloat(K::SensitivityAim, def.DefaultSensitivityAim);
    m_WeaponFov = Prefs::GetInt(K::WeaponFov, def.DefaultWeaponFoV);
    FrameRate = K::GetBoolPrefs(K::FrameRate, def.DefaultShowFrameRate);
    imv = K::GetBoolPrefs(K::InvertMouseVertical, false);
    imh = K::GetBoolPrefs(K::InvertMouseHorizontal, false);
    MuteVoice = K::GetBoolPrefs(K::MuteVoiceChat, false);
    PushToTalk = K::GetBoolPrefs(K::PushToTalk, false);
    engine::AudioListener::setVolume(m_volume);
    if (music_) music_->volume = std::min(music_->volume, BackgroundVolume);
    if (Prefs::GetInt(K::KickKey, 0) == 1) {
        Show(KickMessageUI, true);
        Prefs::SetInt(K::KickKey, 0);
    }
    vg_NetworkGame* ng = vg_NetworkGame::Instance();
    if (ng && ng->hasPingKick) Show(PingKickMessageUI, true);
    if (ng && ng->hasAFKKick) {
        Show(AFKKickMessageUI, true);
        ng->hasAFKKick = false;
    }
    vg_DataBase* db = DataBase.get();
    if (d && db && db->isSignedIn()) d->VirtualCoins.UserCoins = db->LocalUser->Coins;
}

void vg_Lobby::Save() {
    Prefs::SetInt(K::Quality, m_currentQuality);
    Prefs::SetInt(K::Aniso, m_stropic);
    Prefs::SetFloat(K::Volume, m_volume);
    Prefs::SetFloat(K::BackgroundVolume, BackgroundVolume);
    Prefs::SetFloat(K::Sensitivity, m_sensitive);
    Prefs::SetFloat(K::SensitivityAim, AimSensitivity);
    Prefs::SetInt(K::WeaponFov, m_WeaponFov);
    K::SetBoolPrefs(K::MuteVoiceChat, MuteVoice);
    K::SetBoolPrefs(K::PushToTalk, PushToTalk);
    K::SetBoolPrefs(K::FrameRate, FrameRate);
    K::SetBoolPrefs(K::InvertMouseHorizontal, imh);
    K::SetBoolPrefs(K::InvertMouseVertical, imv);
}

void vg_Lobby::ResetSettings() {
    LoadSettings();
    SetUpUI();
}

void vg_Lobby::OnBackgroundVolume(float v) {
    BackgroundVolume = v;
    if (music_) music_->volume = v;
}

void vg_Lobby::StartMusicFade(bool up) {
    if (!music_) return;
    if (musicFade_.id) StopTask(musicFade_);
    musicFade_ = StartTask(MusicFade(up));
}

engine::Task vg_Lobby::MusicFade(bool up) {
    if (up && !music_->isPlaying()) music_->Play();
    while (music_ && (up ? music_->volume < BackgroundVolume : music_->volume > 0)) {
        float dt = world().time().deltaTime();
        music_->volume = up ? std::min(BackgroundVolume, music_->volume + 0.01f * dt)
                            : std::max(0.0f, music_->volume - 0.5f * dt);
        co_await engine::NextFrame();
    }
}

void vg_Lobby::OnChangeQuality(int id) {
    engine::Display::Of(world()).SetQualityLevel(id, true);
    m_currentQuality = id;
}

void vg_Lobby::OnChangeAniso(int id) {
    engine::Display& display = engine::Display::Of(world());
    if (id == 0)
        display.setAnisotropicFiltering(engine::AnisotropicFiltering::Disable);
    else if (id == 1)
        display.setAnisotropicFiltering(engine::AnisotropicFiltering::Enable);
    else
        display.setAnisotropicFiltering(engine::AnisotropicFiltering::ForceEnable);
    m_stropic = id;
}

void vg_Lobby::CloseKickMessage() {
    Show(KickMessageUI, false);
    Show(MaxPingMessageUI, false);
    Show(PingKickMessageUI, false);
    if (vg_NetworkGame* ng = vg_NetworkGame::Instance()) ng->hasPingKick = false;
}

void vg_Lobby::UpdateCoinsText() {
    vg_DataBase* db = DataBase.get();
    if (db && db->isSignedIn()) SetText(PlayerCoinsText, std::to_string(db->LocalUser->Coins));
}

// ---------------------------------------------------------------- rooms

net::RoomOptions vg_Lobby::MakeRoomOptions(int maxPlayerCount, bool publishUserIds) const {
    net::RoomOptions o;
    o.maxPlayers = maxPlayerCount;
    o.isVisible = true;
    o.isOpen = true;
    o.cleanupOnLeave = true;
    o.emptyRoomTtlMs = 0;
    o.publishUserId = publishUserIds;
    o.lobbyKeys = LobbyKeys();
    return o;
}

void vg_Lobby::CreateRoom() {
    net::RoomClient* c = Client();
    vg_GameData* d = vg_GameData::Instance();
    if (!c || !d) return;
    if (GameModes.empty() || d->AllScenes.empty()) {
        world().log().Error("Lobby: no game mode or map to create a room with");
        return;
    }
    ChatDisconnect();
    c->setNickName(playerName);
    GameMode mode = At(GameModes, CurrentGameMode, GameModes.front()).m_GameMode;
    const SceneInfo& scene =
        d->AllScenes[static_cast<size_t>(std::clamp(CurrentScene, 0, int(d->AllScenes.size()) - 1))];
    std::string password = PassWordField ? PassWordField->text() : std::string();
    net::RoomOptions o = MakeRoomOptions(At(maxPlayers, players), true);
    auto& p = o.customProperties;
    p[std::string(K::TimeRoomKey)] = net::Value(At(RoomTime, r_Time));
    p[std::string(K::GameModeKey)] = net::Value(std::string(EnumName(mode)));
    p[std::string(K::SceneNameKey)] = net::Value(scene.RealSceneName);
    p[std::string(K::RoomRoundKey)] =
        net::Value(static_cast<int32_t>(GamePerRounds ? RoundStyle::Rounds : RoundStyle::OneMacht));
    p[std::string(K::TeamSelectionKey)] = net::Value(AutoTeamSelection);
    p[std::string(K::CustomSceneName)] = net::Value(scene.ShowName);
    p[std::string(K::RoomMaxKills)] = net::Value(At(RoomKills, CurrentMaxKills));
    p[std::string(K::RoomFriendlyFire)] = net::Value(FriendlyFire);
    p[std::string(K::MaxPing)] = net::Value(At(MaxPing, CurrentMaxPing));
    p[std::string(K::RoomPassworld)] = net::Value(RoomPasswordToken(hostName, password));
    o.joinSecret = RoomJoinSecret(hostName, password);
    p[std::string(K::WithBotsKey)] =
        net::Value(ModeHasBots(mode) && WithBotsToggle && WithBotsToggle->isOn());
    lastCreatedRoom_ = hostName;
    if (!c->createRoom(hostName, o)) world().log().Warning("Lobby: could not create room " + hostName);
    ShowFade();
    StartMusicFade(false);
}

void vg_Lobby::AutoMatch() {
    if (isSeekingMatch) return;
    isSeekingMatch = true;
    Show(SeekingMatchUI, true);
    StartTask(SeekMatch());
}

engine::Task vg_Lobby::SeekMatch() {
    co_await engine::WaitForSeconds(3);
    // Private rooms are joined through their password only, never at random.
    if (net::RoomClient* c = Client())
        c->joinRandomRoom({{std::string(K::RoomPassworld), net::Value(std::string())}});
    isSeekingMatch = false;
    Show(SeekingMatchUI, false);
}

void vg_Lobby::onJoinRandomFailed(net::ErrorCode, const std::string&) {
    world().log().Info("No games to join found on matchmaking, creating one.");
    CreateAutoMatchRoom();
}

void vg_Lobby::onCreateRoomFailed(net::ErrorCode code, const std::string& reason) {
    // The fade shown for the creation would otherwise stay over the menu.
    world().log().Warning("Lobby: room creation failed: " + std::string(net::ErrorText(code)) + " " + reason);
    Show(FadeImage, false);
}

void vg_Lobby::onJoinRoomFailed(net::ErrorCode code, const std::string& reason) {
    world().log().Warning("Lobby: joining the room failed: " + std::string(net::ErrorText(code)) + " " +
                          reason);
    Show(FadeImage, false);
    if (code == net::ErrorCode::WrongPassword) {
        // The relay is the one that knows; show its refusal like the local check does.
        Show(EnterPasswordUI, true);
        SetText(PasswordLogText, "Wrong room password");
    }
}

void vg_Lobby::CreateAutoMatchRoom() {
    net::RoomClient* c = Client();
    vg_GameData* d = vg_GameData::Instance();
    if (!c || !d || GameModes.empty() || d->AllScenes.empty() || maxPlayers.empty() || RoomTime.empty() ||
        RoomKills.empty()) {
        world().log().Error("Lobby: nothing to build an auto-match room from");
        return;
    }
    engine::Random& rnd = world().random();
    std::string nick = c->nickName();
    std::string name = Format("[PUBLIC] {0}{1}", nick.substr(0, 2), rnd.Range(0, 9999));
    const SceneInfo& scene = d->AllScenes[static_cast<size_t>(rnd.Range(0, int(d->AllScenes.size())))];
    int maxP = maxPlayers[static_cast<size_t>(rnd.Range(0, int(maxPlayers.size())))];
    int time = RoomTime[static_cast<size_t>(rnd.Range(0, int(RoomTime.size())))];
    int kills = RoomKills[static_cast<size_t>(rnd.Range(0, int(RoomKills.size())))];
    GameMode mode = GameModes[static_cast<size_t>(rnd.Range(0, int(GameModes.size())))].m_GameMode;
    net::RoomOptions o = MakeRoomOptions(maxP, false);
    auto& p = o.customProperties;
    p[std::string(K::TimeRoomKey)] = net::Value(time);
    p[std::string(K::GameModeKey)] = net::Value(std::string(EnumName(mode)));
    p[std::string(K::SceneNameKey)] = net::Value(scene.RealSceneName);
    p[std::string(K::RoomRoundKey)] = net::Value(static_cast<int32_t>(RoundStyle::OneMacht));
    p[std::string(K::TeamSelectionKey)] = net::Value(false);
    p[std::string(K::CustomSceneName)] = net::Value(scene.ShowName);
    p[std::string(K::RoomMaxKills)] = net::Value(kills);
    p[std::string(K::RoomFriendlyFire)] = net::Value(false);
    p[std::string(K::MaxPing)] = net::Value(At(MaxPing, CurrentMaxPing));
    p[std::string(K::RoomPassworld)] = net::Value(std::string());
    p[std::string(K::WithBotsKey)] = net::Value(ModeHasBots(mode));
    lastCreatedRoom_ = name;
    if (!c->createRoom(name, o)) world().log().Warning("Lobby: could not create room " + name);
    ShowFade();
    StartMusicFade(false);
}

void vg_Lobby::CheckRoomPassword(const net::RoomInfo& room) {
    checkingRoom = room;
    hasCheckingRoom = true;
    SetText(PasswordLogText, "");
    Show(EnterPasswordUI, true);
}

void vg_Lobby::ConfirmRoomPassword() {
    if (JoinPasswordField) OnEnterPassworld(JoinPasswordField->text());
}

void vg_Lobby::OnEnterPassworld(const std::string& pass) {
    if (!hasCheckingRoom) {
        world().log().Warning("Lobby: no room is waiting for a password");
        return;
    }
    // The listing may have changed since the prompt opened: check the latest copy.
    net::RoomInfo room = checkingRoom;
    if (net::RoomClient* c = Client()) {
        auto it = c->roomList().find(room.name);
        if (it != c->roomList().end()) room = it->second;
    }
    const net::Value& stored = room.customProperties.count(std::string(K::RoomPassworld))
                                   ? room.customProperties.at(std::string(K::RoomPassworld))
                                   : net::Value();
    bool freeSlot = room.maxPlayers == 0 || room.playerCount < room.maxPlayers;
    const std::string token = RoomPasswordToken(room.name, pass);
    const std::string& listed = stored.asString();
    bool match = token.size() == listed.size() &&
                 (token.empty() || sodium_memcmp(token.data(), listed.data(), token.size()) == 0);
    if (match && freeSlot && !room.removed) {
        int maxPing = room.customProperties.count(std::string(K::MaxPing))
                          ? room.customProperties.at(std::string(K::MaxPing)).asInt()
                          : 0;
        if (CurrentPing() < maxPing) {
            ShowFade();
            JoinListedRoom(room.name, pass);
        }
        return;
    }
    SetText(PasswordLogText, "Wrong room password");
}

void vg_Lobby::JoinListedRoom(const std::string& roomName, const std::string& password) {
    net::RoomClient* c = Client();
    if (!c) return;
    auto it = c->roomList().find(roomName);
    if (it == c->roomList().end() || it->second.removed) return;
    const net::RoomInfo& r = it->second;
    if (r.maxPlayers != 0 && r.playerCount >= r.maxPlayers) return;
    c->joinRoom(roomName, RoomJoinSecret(roomName, password));
}

// ---------------------------------------------------------------- into the game

void vg_Lobby::onJoinedRoom() {
    if (movingToGame_) return;
    movingToGame_ = true;
    StartTask(MoveToGameScene());
}

engine::Task vg_Lobby::MoveToGameScene() {
    ChatDisconnect();
    net::RoomClient* c = Client();
    while (c && !c->inRoom()) {
        co_await engine::NextFrame();
        c = Client();
    }
    if (!c) co_return;
    std::string level;
    if (const net::RoomState* room = c->room()) {
        auto it = room->customProperties.find(std::string(K::SceneNameKey));
        if (it != room->customProperties.end()) level = it->second.asString();
    }
    std::error_code ec;
    if (!engine::IsSafeAssetName(level) ||
        !std::filesystem::exists(engine::Assets::Of(world()).ScenePath(level), ec)) {
        // A room naming a map this build does not have: leave it rather than wait paused forever.
        world().log().Error("Lobby: the room's map \"" + level + "\" cannot be loaded; leaving the room");
        movingToGame_ = false;
        leavingRoom_ = true;
        Show(FadeImage, false);
        c->leaveRoom();
        co_return;
    }
    // Nothing of the room is handled before the game scene exists; its match manager resumes.
    c->setMessageQueueRunning(false);
    world().log().Info("Loading game scene: " + level);
    engine::SceneManager::LoadScene(level);
}

void vg_Lobby::onLeftRoom() {
    if (!leavingRoom_) return;
    leavingRoom_ = false;
    if (net::RoomClient* c = Client()) c->joinLobby();
}

void vg_Lobby::FixedUpdate() {
    net::RoomClient* c = Client();
    if (c && c->isConnected() && vg_GameData::isDataCached()) SetText(PlayerNameText, c->nickName());
}

// ---------------------------------------------------------------- quitting

void vg_Lobby::QuitGame(bool b) {
    if (b) {
        AppQuit = true;
        ChatDisconnect();
        if (net::RoomClient* c = Client()) c->disconnect();
        quitRequested_ = true;
        world().log().Info("Lobby: quit requested");
        engine::Application::Of(world()).Quit();
        return;
    }
    if (interfaceFade_.id) StopTask(interfaceFade_);
    alpha = 0;
    interfaceFade_ = StartTask(InterfaceFade(3.2f));
    ChangeWindow(2, kMainPanel);
}

void vg_Lobby::LoadLocalLevel(const std::string& level) {
    if (net::RoomClient* c = Client()) c->disconnect();
    engine::SceneManager::LoadScene(level);
}

// ---------------------------------------------------------------- lobby chat (optional component)

bool vg_Lobby::ChatConnected() {
    if (!Chat) return false;
    net::Value result;
    return Chat->CallMethod("isConnected", {}, &result) && result.asBool();
}

void vg_Lobby::ChatConnect() {
    if (!Chat) return;
    std::string version = vg_GameData::Instance() ? vg_GameData::Instance()->GameVersion : "";
    net::Value args[] = {net::Value(version)};
    Chat->CallMethod("Connect", args);
}

// "Not connected" for the lobby means no connection under way either: a connect while one is still
// being made would replace it (the service lets the newer login take over), and a room entered while
// the chat is still connecting must not end up with the chat connected inside it.
bool vg_Lobby::ChatLive() {
    if (!Chat) return false;
    net::Value result;
    if (Chat->CallMethod("hasLiveClient", {}, &result)) return result.asBool();
    return ChatConnected();  // a chat component that cannot tell: connected is all it knows
}

void vg_Lobby::ChatDisconnect() {
    if (Chat && ChatLive()) Chat->CallMethod("Disconnect", {});
}

}  // namespace orva::game
