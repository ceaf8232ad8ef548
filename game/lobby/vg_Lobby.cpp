/*
 * Brings the lobby scene up and leads the player from the loading screen to the main menu. Start
 * hooks the lobby to the network client and launches StartUp, which loads the game data if needed,
 * fades out the black screen, waits for the loading screen to go and then calls GetPlayerName.
 * From there a known name goes straight to GoToMainMenu, while a guest passes through EnterName
 * and perhaps EnterPassword, which end in ConnectNetwork. The handles of the running tasks are
 * kept so that a newer loading screen or fade can replace an older one.
 */
#include "game/lobby/vg_Lobby.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "engine/assets/Assets.h"
#include "engine/assets/SceneManager.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/World.h"
#include "engine/input/Display.h"
#include "engine/input/Input.h"
#include "engine/reflect/Registry.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "game/account/vg_DataBase.h"
#include "game/core/LostConnection.h"
#include "game/core/Prefs.h"
#include "game/core/PropertiesKeys.h"
#include "game/core/TextFormat.h"
#include "game/core/vg_FrameRateCounter.h"
#include "game/core/vg_GameTexts.h"
#include "game/core/vg_NetworkGame.h"
#include "game/lobby/PlayerProperties.h"
#include "game/lobby/RegionConfig.h"
#include "game/lobby/vg_LobbyShared.h"
#include "game/lobby/vg_RoomInfo.h"
#include "net/client/NetworkSession.h"
#include "net/client/RegionPinger.h"

namespace orva::game {

using engine::ui::Text;
using K = PropertiesKeys;
using namespace lobby_detail;

namespace {

// Kept per world through WorldStatic, not in a plain global, so each world has its own lobby.
struct LobbyStatics {
    engine::Handle<vg_Lobby> instance;
};

}  // namespace

// ---------------------------------------------------------------- look-ups

vg_Lobby* vg_Lobby::Instance() {
    auto& s = engine::WorldStatic<LobbyStatics>::Get();
    // Awake normally fills the handle; the search serves callers that ask earlier or after the
    // stored lobby is gone. The result may still be null when there is no world or no lobby in it.
    if (!s.instance) {
        if (engine::World* w = engine::World::Current()) s.instance = w->FindObjectOfType<vg_Lobby>();
    }
    return s.instance.get();
}

net::RoomClient* vg_Lobby::Client() const {
    net::NetworkSession& s = net::NetworkSession::Of(world());
    // An unattached session has no client to hand out, so every user of this look-up must handle
    // null.
    return s.attached() ? &s.client() : nullptr;
}

int vg_Lobby::CurrentPing() const {
    net::RoomClient* c = Client();
    return c ? c->pingMs() : 0;
}

// List positions run without a gap while the enumeration skips a place: positions 0 to 3 equal the
// code, and position 4 becomes code 5.
SeverRegionCode vg_Lobby::RegionOfIndex(int index) {
    return static_cast<SeverRegionCode>(index <= 3 ? index : index + 1);
}

// The inverse of RegionOfIndex: code 3 gives position 3, code 5 gives position 4. The two must
// change together, or a chosen row will name a different region.
int vg_Lobby::IndexOfRegion(SeverRegionCode code) {
    int v = static_cast<int>(code);
    return v <= 3 ? v : v - 1;
}

// ---------------------------------------------------------------- widgets helpers

void vg_Lobby::Show(const GO& go, bool on) {
    if (go) go->SetActive(on);
}

void vg_Lobby::SetText(const H<Text>& t, const std::string& s) {
    if (t) t->setText(s);
}

void vg_Lobby::SetWindow(size_t index, bool on) {
    // An index past the end of the list is ignored, so a scene with fewer windows still works.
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
    // Everything below assumes the user object, so the lobby leaves for the login scene before it
    // registers callbacks or starts tasks.
    if (!DataBase) {
        world().log().Warning("Lobby: no signed-in user object, loading Login");
        engine::SceneManager::LoadScene("Login");
        return;
    }
    // Done before StartUp is launched, because that task can lead to a connection whose callbacks
    // this object must receive.
    Register();
    // A match that lost its connection paused the queue before loading this scene; without it running
    // again no connection callback would ever arrive.
    if (net::RoomClient* c = Client(); c && !c->inRoom()) c->setMessageQueueRunning(true);
    engine::Input::Of(world()).setCursorVisible(true);
    vg_FrameRateCounter::Ensure();
    StartTask(StartUp());
    if (!Chat) {
        // The lobby chat panel is optional; it is found by its registered name.
        if (engine::GameObject* go = world().Find("LobbyChat", true))
            for (engine::Component* comp : go->GetComponentsInChildren<engine::Component>(true))
                if (!Chat && comp->reflectType() && comp->reflectType()->name == "vg_LobbyChat") Chat = comp;
    }

    // A random number makes a default room name that is unlikely to meet another player's.
    hostName = Format(RoomNamePrefix, world().random().Range(10, 999));
    if (RoomNameField) RoomNameField->setText(hostName);

    // One may already exist when the player returns to the lobby, and a second must not be made.
    // Without a template a bare object with the component does the job.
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
        // The music begins silent; the fade started further down is what makes it audible.
        src->volume = 0;
        src->group = engine::AudioMixGroup::Music;
        // A missing clip costs a warning and no more; the source is still kept in music_.
        if (!src->SetClip(BackgroundSound)) world().log().Warning("Lobby: no music clip " + BackgroundSound);
        music_ = src;
    }

    // All windows are closed first, so that the one opened by the name step or the main menu
    // stands alone.
    for (size_t i = 0; i < MenusUI.size(); ++i) SetWindow(i, false);
    // With the data already cached, StartUp skips its loading block, so this set-up has to happen
    // here. Otherwise StartUp does the same three calls after loading, in the same order: the
    // modes and the settings come before the widgets are filled.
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
    // The stored pointer doubles as the "already registered" flag, which keeps a repeated call
    // from adding the same targets twice.
    if (!c || registered_) return;
    registered_ = c;
    // The lobby implements three callback interfaces, and each is a separate base of the object.
    // The cast selects which one is being added; Unregister has to undo the same three.
    c->addCallbackTarget(static_cast<net::ConnectionCallbacks*>(this));
    c->addCallbackTarget(static_cast<net::LobbyCallbacks*>(this));
    c->addCallbackTarget(static_cast<net::MatchmakingCallbacks*>(this));
}

void vg_Lobby::Unregister() {
    if (!registered_) return;
    // Removal goes through the remembered client and not through Client(), which may be null by
    // the time the scene closes.
    registered_->removeCallbackTarget(static_cast<net::ConnectionCallbacks*>(this));
    registered_->removeCallbackTarget(static_cast<net::LobbyCallbacks*>(this));
    registered_->removeCallbackTarget(static_cast<net::MatchmakingCallbacks*>(this));
    registered_ = nullptr;
}

void vg_Lobby::OnDisable() {
    Unregister();
}

void vg_Lobby::OnDestroy() {
    // Harmless after OnDisable, since the pointer is then null; the client must not keep a pointer
    // to a destroyed lobby.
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
    // The negative time means no automatic hiding, as the length of the load is not known.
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
    // Counts down from 1 by frame time, so the fade lasts about one second at any frame rate, and
    // the curve is read from its right end to its left.
    for (float remaining = 1; remaining > 0; remaining -= world().time().deltaTime()) {
        if (BlackScreen) BlackScreen->alpha = EvaluateFade(remaining);
        co_await engine::NextFrame();
    }
    if (BlackScreen) {
        // The last frame rarely lands exactly on zero, so the end state is set outright and the
        // object is switched off.
        BlackScreen->alpha = 0;
        BlackScreen->gameObject()->SetActive(false);
    }
    // The empty text leaves the current message in place; this call's purpose is to start the
    // two-second hide.
    ShowLoading({}, 2);
    // LoadingFor clears the flag, so the name window or menu does not open underneath the loading
    // screen.
    co_await engine::WaitWhile{[this] { return loadingShown_; }};
    GetPlayerName();
    // Checked after the name step so that the message is shown over whichever window that step
    // opened.
    if (std::optional<std::string> cause = LostConnection::Take()) {
        Show(DisconnectCauseUI, true);
        SetText(DisconnectCauseText, Format(vg_GameTexts::DisconnectCause, *cause));
    }
}

// An empty text keeps the old one, and a negative time leaves the screen up until another call
// gives a time of zero or more.
void vg_Lobby::ShowLoading(std::string_view text, float autoHideSeconds) {
    if (!text.empty()) SetText(LoadingScreenText, std::string(text));
    Show(LoadingScreen, true);
    loadingShown_ = true;
    // An earlier hide timer must be stopped, or it would close the screen this call has just
    // shown.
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
    // Both tasks would add to the same alpha, so a running fade is stopped before the new one
    // begins.
    if (interfaceFade_.id) StopTask(interfaceFade_);
    interfaceFade_ = StartTask(InterfaceFade(target));
}

// alpha rises by 2 per second. With the target of 2 used here the task lasts about one second, but
// the canvas is clamped at 1 and is fully visible after half of that.
engine::Task vg_Lobby::InterfaceFade(float target) {
    while (alpha < target) {
        alpha += world().time().deltaTime() * 2;
        if (CanvasGroupRoot) CanvasGroupRoot->alpha = std::min(alpha, 1.0f);
        co_await engine::NextFrame();
    }
    // Whatever the target, the interface ends fully opaque.
    if (CanvasGroupRoot) CanvasGroupRoot->alpha = 1;
}

void vg_Lobby::BuildGameModes() {
    // Cleared first so that building the list again does not double the entries.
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
    // A client that is still connected, as after leaving a match, keeps the nickname it already
    // has and skips the name window.
    if (c->isConnected() && !c->nickName().empty()) {
        if (db && db->isSignedIn()) UpdateCoinsText();
        playerName = c->nickName();
        GoToMainMenu();
        return;
    }
    // A signed-in account supplies the name, so neither the stored preference nor the window is
    // needed.
    if (db && db->isSignedIn()) {
        playerName = db->LocalUser->NickName;
        c->setNickName(playerName);
        UpdateCoinsText();
        GoToMainMenu();
        return;
    }
    vg_GameData* data = vg_GameData::Instance();
    std::string name;
    // A guest gets his last name back if the game data allows remembering it, otherwise the prefix
    // with a random number. Without game data the random name is used too.
    if (Prefs::HasKey(K::PlayerName) && data && data->RememberPlayerName)
        name = Prefs::GetString(K::PlayerName);
    else
        name = Format(PlayerNamePrefix, world().random().Range(1, 9999));
    if (PlayerNameField) PlayerNameField->setText(name);
    // Provisional: EnterName replaces it when the player confirms what is in the field.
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
    // Kept before the check because EnterPassword needs the name again when a password is asked
    // for.
    CachePlayerName = text;
    // The result picks the path: 2 rejects the name and empties the field, 1 asks for the staff
    // password, and anything else accepts the name.
    int check = data->CheckPlayerName(text);
    if (check == 2) {
        if (PlayerNameField) PlayerNameField->setText("");
        return;
    }
    if (check == 1) {
        ChangeWindow(kStaffPasswordWindow);
        return;
    }
    // Line breaks are removed before the name is stored or given to the client, so both hold the
    // same single-line text.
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
    // The password is checked together with the name cached by EnterName. On success the same
    // steps follow as for an ordinary name, except that this name is not written to the
    // preferences.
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
    // Hides the password window without opening another one; the cached name stays as it was.
    SetWindow(kStaffPasswordWindow, false);
}

void vg_Lobby::GoToMainMenu() {
    FadeIn(2.0f);
    net::RoomClient* c = Client();
    if (!c) return;
    // The menu opens here only when the client is already in the lobby. A client that is connected
    // but outside it first asks to join, and an unconnected one starts the connection.
    if (c->isConnected() && c->inLobby()) {
        ChangeWindow(MainMenuWindow, kMainPanel);
        vg_GameData* data = vg_GameData::Instance();
        // The chat is connected when it is enabled in the game data and not already live, so
        // coming back to the menu does not connect it again.
        if (!ChatLive() && data && data->UseLobbyChat) ChatConnect();
    } else if (c->isConnected()) {
        c->joinLobby();
    } else {
        ConnectNetwork();
    }
}

void vg_Lobby::Bind() {
    using L = vg_Lobby;
    // Fields and methods are entered under the strings given here, so renaming a C++ member does
    // not change the name the registry knows.
    auto t = reflect::Register<L>("vg_Lobby");
    t.base<vg_NetworkHelper>();
    t.field("MainMenuWindow", &L::MainMenuWindow);
    t.field("RoomNamePrefix", &L::RoomNamePrefix);
    t.field("PlayerNamePrefix", &L::PlayerNamePrefix);
    t.field("DefaultServer", &L::DefaultServer);
    t.field("ShowNetworkStatistics", &L::ShowNetworkStatistics);
    t.field("maxPlayers", &L::maxPlayers);
    t.field("players", &L::players);
    t.field("RoomTime", &L::RoomTime);
    t.field("r_Time", &L::r_Time);
    t.field("RoomKills", &L::RoomKills);
    t.field("CurrentMaxKills", &L::CurrentMaxKills);
    t.field("MaxPing", &L::MaxPing);
    t.field("CurrentMaxPing", &L::CurrentMaxPing);
    t.field("CurrentGameMode", &L::CurrentGameMode);
    t.field("CurrentScene", &L::CurrentScene);
    t.field("GamePerRounds", &L::GamePerRounds);
    t.field("AutoTeamSelection", &L::AutoTeamSelection);
    t.field("FriendlyFire", &L::FriendlyFire);
    t.field("AppId", &L::AppId);
    t.field("BackgroundSound", &L::BackgroundSound);
    t.field("MaxBackgroundVolume", &L::MaxBackgroundVolume);
    t.field("m_currentQuality", &L::m_currentQuality);
    t.field("m_volume", &L::m_volume);
    t.field("EffectsVolume", &L::EffectsVolume);
    t.field("BackgroundVolume", &L::BackgroundVolume);
    t.field("m_sensitive", &L::m_sensitive);
    t.field("AimSensitivity", &L::AimSensitivity);
    t.field("m_WeaponFov", &L::m_WeaponFov);
    t.field("m_stropic", &L::m_stropic);
    t.field("FrameRate", &L::FrameRate);
    t.field("imh", &L::imh);
    t.field("imv", &L::imv);
    t.field("MuteVoice", &L::MuteVoice);
    t.field("PushToTalk", &L::PushToTalk);
    t.field("FadeCurve", &L::FadeCurve);
    t.field("Chat", &L::Chat);
    t.field("MenusUI", &L::MenusUI);
    t.field("FadeImage", &L::FadeImage);
    t.field("CanvasGroupRoot", &L::CanvasGroupRoot);
    t.field("LoadingScreen", &L::LoadingScreen);
    t.field("LoadingScreenText", &L::LoadingScreenText);
    t.field("BlackScreen", &L::BlackScreen);
    t.field("PlayerNameText", &L::PlayerNameText);
    t.field("PlayerCoinsText", &L::PlayerCoinsText);
    t.field("MaxPlayerText", &L::MaxPlayerText);
    t.field("RoundTimeText", &L::RoundTimeText);
    t.field("GameModeText", &L::GameModeText);
    t.field("MaxKillsText", &L::MaxKillsText);
    t.field("MaxPingText", &L::MaxPingText);
    t.field("MapNameText", &L::MapNameText);
    t.field("PasswordLogText", &L::PasswordLogText);
    t.field("NoRoomText", &L::NoRoomText);
    t.field("MapPreviewImage", &L::MapPreviewImage);
    t.field("LevelIcon", &L::LevelIcon);
    t.field("PlayerNameField", &L::PlayerNameField);
    t.field("RoomNameField", &L::RoomNameField);
    t.field("PassWordField", &L::PassWordField);
    t.field("StaffPasswordField", &L::StaffPasswordField);
    t.field("JoinPasswordField", &L::JoinPasswordField);
    t.field("VolumeSlider", &L::VolumeSlider);
    t.field("EffectsVolumeSlider", &L::EffectsVolumeSlider);
    t.field("BackgroundVolumeSlider", &L::BackgroundVolumeSlider);
    t.field("SensitivitySlider", &L::SensitivitySlider);
    t.field("AimSensitivitySlider", &L::AimSensitivitySlider);
    t.field("WeaponFovSlider", &L::WeaponFovSlider);
    t.field("QualityDropdown", &L::QualityDropdown);
    t.field("AnisoDropdown", &L::AnisoDropdown);
    t.field("ServersDropdown", &L::ServersDropdown);
    t.field("MuteVoiceToggle", &L::MuteVoiceToggle);
    t.field("PushToTalkToggle", &L::PushToTalkToggle);
    t.field("InvertXToggle", &L::InvertXToggle);
    t.field("InvertYToggle", &L::InvertYToggle);
    t.field("FrameRateToggle", &L::FrameRateToggle);
    t.field("WithBotsToggle", &L::WithBotsToggle);
    t.field("EnterPasswordUI", &L::EnterPasswordUI);
    t.field("PingKickMessageUI", &L::PingKickMessageUI);
    t.field("AFKKickMessageUI", &L::AFKKickMessageUI);
    t.field("SeekingMatchUI", &L::SeekingMatchUI);
    t.field("KickMessageUI", &L::KickMessageUI);
    t.field("DisconnectCauseUI", &L::DisconnectCauseUI);
    t.field("MaxPingMessageUI", &L::MaxPingMessageUI);
    t.field("DisconnectCauseText", &L::DisconnectCauseText);
    t.field("ClassButtons", &L::ClassButtons);
    t.field("OptionsWindows", &L::OptionsWindows);
    t.field("RoundsRow", &L::RoundsRow);
    t.field("RoomListPanel", &L::RoomListPanel);
    t.field("RoomInfoTemplate", &L::RoomInfoTemplate);
    t.field("NetworkGameTemplate", &L::NetworkGameTemplate);
    t.field("NetworkStatisticsUI", &L::NetworkStatisticsUI);
    t.method("EnterName", &L::EnterName);
    t.method("ConfirmName", &L::ConfirmName);
    t.method("EnterPassword", &L::EnterPassword);
    t.method("ConfirmStaffPassword", &L::ConfirmStaffPassword);
    t.method("ClosePassField", &L::ClosePassField);
    t.method("AutoMatch", &L::AutoMatch);
    t.method("CreateRoom", &L::CreateRoom);
    t.method("OnEnterPassworld", &L::OnEnterPassworld);
    t.method("ConfirmRoomPassword", &L::ConfirmRoomPassword);
    t.method("ChangeOptionsWindow", &L::ChangeOptionsWindow);
    t.method("OnChangeClass", &L::OnChangeClass);
    t.method("ChangeMaxPlayer", &L::ChangeMaxPlayer);
    t.method("ChangeRoundTime", &L::ChangeRoundTime);
    t.method("ChangeMaxKills", &L::ChangeMaxKills);
    t.method("ChangeGameMode", &L::ChangeGameMode);
    t.method("ChangeMap", &L::ChangeMap);
    t.method("ChangeMaxPing", &L::ChangeMaxPing);
    t.method("ChangeAutoTeamSelection", &L::ChangeAutoTeamSelection);
    t.method("ChangeFriendlyFire", &L::ChangeFriendlyFire);
    t.method("ChangeGamePerRound", &L::ChangeGamePerRound);
    t.method("ChangeRoomName", &L::ChangeRoomName);
    t.method("ChangeVolume", &L::ChangeVolume);
    t.method("ChangeEffectsVolume", &L::ChangeEffectsVolume);
    t.method("ChangeSensitivity", &L::ChangeSensitivity);
    t.method("ChangeAimSensitivity", &L::ChangeAimSensitivity);
    t.method("ChangeWeaponFov", &L::ChangeWeaponFov);
    t.method("OnChangeFrameRate", &L::OnChangeFrameRate);
    t.method("OnChangeIMV", &L::OnChangeIMV);
    t.method("OnChangeIMH", &L::OnChangeIMH);
    t.method("OnChangeMuteVoice", &L::OnChangeMuteVoice);
    t.method("OnChangePushToTalk", &L::OnChangePushToTalk);
    t.method("OnBackgroundVolume", &L::OnBackgroundVolume);
    t.method("OnChangeQuality", &L::OnChangeQuality);
    t.method("OnChangeAniso", &L::OnChangeAniso);
    t.method("Save", &L::Save);
    t.method("ResetSettings", &L::ResetSettings);
    t.method("ChangeServerCloud", &L::ChangeServerCloud);
    t.method("CloseKickMessage", &L::CloseKickMessage);
    t.method("QuitGame", &L::QuitGame);
    t.method("LoadLocalLevel", &L::LoadLocalLevel);
    t.method("UpdateCoinsText", &L::UpdateCoinsText);
    t.method("GoToMainMenu", &L::GoToMainMenu);
    t.method("ConnectNetwork", &L::ConnectNetwork);
    // ChangeWindow is overloaded, so its address is ambiguous without a cast. The one-argument
    // form keeps the name, and the two-argument form is entered as "ChangeWindows" so that the two
    // stay distinct.
    t.method("ChangeWindow", static_cast<void (L::*)(int)>(&L::ChangeWindow));
    t.method("ChangeWindows", static_cast<void (L::*)(int, int)>(&L::ChangeWindow));
}

}  // namespace orva::game
