// vg_LobbySettings.cpp -- vg_Lobby's windows, the room form and the lobby settings.
#include <algorithm>
#include <cctype>
#include <filesystem>

#include "engine/assets/Assets.h"
#include "engine/assets/SceneManager.h"
#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/World.h"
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
#include "game/core/vg_FrameRateCounter.h"
#include "game/core/vg_GameTexts.h"
#include "game/core/vg_NetworkGame.h"
#include "game/lobby/PlayerProperties.h"
#include "game/lobby/RegionConfig.h"
#include "game/lobby/vg_Lobby.h"
#include "game/lobby/vg_LobbyShared.h"
#include "game/lobby/vg_RoomInfo.h"
#include "net/AsciiCase.h"
#include "net/client/NetworkSession.h"
#include "net/client/RegionPinger.h"

namespace orva::game {

using engine::ui::Text;
using K = PropertiesKeys;
using namespace lobby_detail;

// ---------------------------------------------------------------- windows and form

void vg_Lobby::ChangeWindow(int id, int id2) {
    // Stopping the earlier task first keeps two InterfaceFade runs from overlapping when windows
    // are switched quickly.
    if (interfaceFade_.id) StopTask(interfaceFade_);
    alpha = 0;
    interfaceFade_ = StartTask(InterfaceFade(3.0f));
    for (size_t i = 0; i < MenusUI.size(); ++i) {
        int idx = static_cast<int>(i);
        // Up to two windows can be open at once. The main panel is exempt from the hiding below,
        // so ChangeWindow(3, -1) opens window 3, closes the others and leaves the panel as it was,
        // while an id2 of 1 also turns the panel on.
        if (idx == id || idx == id2)
            SetWindow(i, true);
        else if (idx != kMainPanel)
            SetWindow(i, false);
    }
    // Runs after the loop, so this window hides the main panel even when id2 asked for it.
    if (id == kHideMainPanelWindow) SetWindow(kMainPanel, false);
}

// An id that matches no index, such as -1, closes all the option windows.
void vg_Lobby::ChangeOptionsWindow(int id) {
    for (size_t i = 0; i < OptionsWindows.size(); ++i) Show(OptionsWindows[i], static_cast<int>(i) == id);
}

// The chosen class's button becomes non-interactable and the others are enabled again, which marks
// the current choice. The class is stored at once, as Save() does not write it.
void vg_Lobby::OnChangeClass(int Class) {
    for (size_t i = 0; i < ClassButtons.size(); ++i)
        if (ClassButtons[i]) ClassButtons[i]->interactable = static_cast<int>(i) != Class;
    PlayerProperties::SavePlayerClass(static_cast<PlayerClass>(Class));
}

// players is an index into maxPlayers, not a head count. Step wraps it: with four choices, going
// forward from 3 gives 0 and going back from 0 gives 3. The other steppers work the same way on
// their own lists.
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
    // Without game data the list length counts as 0, for which Step returns 0, so the map index
    // falls back to the first entry.
    CurrentScene = Step(CurrentScene, d ? static_cast<int>(d->AllScenes.size()) : 0, plus);
    RefreshForm();
}

void vg_Lobby::ChangeMaxPing(bool fowr) {
    CurrentMaxPing = Step(CurrentMaxPing, static_cast<int>(MaxPing.size()), fowr);
    RefreshForm();
    // Must come after RefreshForm(), which writes the plain "{0} ms" form into the same text and
    // would overwrite the "No Limit" wording.
    int ping = At(MaxPing, CurrentMaxPing);
    SetText(MaxPingText, ping == 0 ? std::string(vg_GameTexts::NoLimit) : Format("{0} ms", ping));
}

// The stepper texts; the ping text is always "{0} ms" here (its stepper shows "No Limit" for 0).
void vg_Lobby::RefreshForm() {
    // At() returns a zero value for an index outside the list, so an empty list shows 0 here
    // instead of reading out of bounds.
    SetText(MaxPlayerText, Format("{0} {1}", At(maxPlayers, players), vg_GameTexts::Players));
    // RoomTime holds seconds: an entry of 600 reads "10 Minutes".
    SetText(RoundTimeText, Format("{0} Minutes", At(RoomTime, r_Time) / 60));
    SetText(MaxKillsText, Format("{0} Kills", At(RoomKills, CurrentMaxKills)));
    SetText(MaxPingText, Format("{0} ms", At(MaxPing, CurrentMaxPing)));
    // With an index outside GameModes, the mode text and the bots toggle keep their earlier state.
    if (CurrentGameMode >= 0 && CurrentGameMode < static_cast<int>(GameModes.size())) {
        GameMode mode = GameModes[static_cast<size_t>(CurrentGameMode)].m_GameMode;
        SetText(GameModeText, PlayerProperties::GetName(mode));
        // Hides or shows the toggle only; its on/off value is left alone when the mode changes.
        if (WithBotsToggle) WithBotsToggle->gameObject()->SetActive(ModeHasBots(mode));
    }
    vg_GameData* d = vg_GameData::Instance();
    if (d && CurrentScene >= 0 && CurrentScene < static_cast<int>(d->AllScenes.size())) {
        const SceneInfo& s = d->AllScenes[static_cast<size_t>(CurrentScene)];
        SetText(MapNameText, s.ShowName);
        if (MapPreviewImage) MapPreviewImage->sprite = s.Preview;
    }
}

// Copies the settings fields into the controls, so the fields have to be loaded beforehand;
// ResetSettings() shows the order. Controls that are not wired are skipped.
void vg_Lobby::SetUpUI() {
    RefreshForm();
    if (VolumeSlider) VolumeSlider->setValue(m_volume);
    if (EffectsVolumeSlider) EffectsVolumeSlider->setValue(EffectsVolume);
    if (BackgroundVolumeSlider) {
        // The maximum goes in before the value, so that the value is set against the new range and
        // not the one the slider came with.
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
        // SetUpUI() can run again through ResetSettings(), so the old entries are cleared before
        // the names are added. The value is an index into the list and is therefore set last.
        QualityDropdown->ClearOptions();
        std::vector<std::string> names;
        for (const auto& n : display.qualityNames()) names.push_back(net::AsciiUpper(n));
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
    // These three calls apply the stored class, quality and filtering through the same handlers a
    // user's choice goes through, rather than just displaying them. Assault is the class used when
    // none is stored.
    OnChangeClass(static_cast<int>(PlayerProperties::GetSavePlayerClass(PlayerClass::Assault)));
    OnChangeQuality(m_currentQuality);
    OnChangeAniso(m_stropic);
    Show(RoundsRow, false);
    if (LevelIcon) LevelIcon->gameObject()->SetActive(false);
    if (ServersDropdown) {
        // Filled once and kept on later calls. "none" gets no entry, so option positions can
        // differ from the enum's values and IndexOfRegion() does the conversion.
        if (ServersDropdown->options.empty()) {
            std::vector<std::string> names;
            for (const EnumEntry& e : EnumEntries<SeverRegionCode>())
                if (e.name != "none") names.emplace_back(e.name);
            ServersDropdown->AddOptions(names);
        }
        // The region is stored by its enum name. A name that matches no entry leaves DefaultServer
        // in place.
        SeverRegionCode stored = DefaultServer;
        std::string name = Prefs::GetString(K::PreferredRegion, std::string(EnumName(DefaultServer)));
        for (const EnumEntry& e : EnumEntries<SeverRegionCode>())
            if (e.name == name) stored = static_cast<SeverRegionCode>(e.value);
        // With no fixed region the drop-down shows the measured one once it is chosen.
        if (stored != SeverRegionCode::none)
            ServersDropdown->setValue(IndexOfRegion(stored));
        else if (net::RoomClient* c = Client(); c && !c->region().empty())
            ShowRegion(c->region());
    }
}

// ---------------------------------------------------------------- settings

void vg_Lobby::LoadSettings() {
    vg_GameData* d = vg_GameData::Instance();
    // Without game data, a default-constructed DefaultSettingsData supplies the fallbacks for keys
    // that have no stored value.
    DefaultSettingsData def = d ? d->DefaultSettings : DefaultSettingsData{};
    m_currentQuality = Prefs::GetInt(K::Quality, def.DefaultQualityLevel);
    m_stropic = Prefs::GetInt(K::Aniso, def.DefaultAnisoTropic);
    m_volume = Prefs::GetFloat(K::Volume, def.DefaultVolume);
    BackgroundVolume = Prefs::GetFloat(K::BackgroundVolume, MaxBackgroundVolume);
    EffectsVolume = Prefs::GetFloat(K::EffectsVolume, 1.0f);
    m_sensitive = Prefs::GetFloat(K::Sensitivity, def.DefaultSensitivity);
    AimSensitivity = Prefs::GetFloat(K::SensitivityAim, def.DefaultSensitivityAim);
    m_WeaponFov = Prefs::GetInt(K::WeaponFov, def.DefaultWeaponFoV);
    FrameRate = K::GetBoolPrefs(K::FrameRate, def.DefaultShowFrameRate);
    imv = K::GetBoolPrefs(K::InvertMouseVertical, false);
    imh = K::GetBoolPrefs(K::InvertMouseHorizontal, false);
    MuteVoice = K::GetBoolPrefs(K::MuteVoiceChat, false);
    PushToTalk = K::GetBoolPrefs(K::PushToTalk, false);
    // The two volumes take effect right here, before any control is set up; most of the other
    // values just fill fields until SetUpUI() or Save() uses them.
    engine::AudioListener::setVolume(m_volume);
    ChangeEffectsVolume(EffectsVolume);
    // Only ever lowers the music; raising it is left to MusicFade(). With a limit of 0.1, music at
    // 0.3 drops to 0.1 and music at 0 stays silent.
    if (music_) music_->volume = std::min(music_->volume, BackgroundVolume);
    // A one-time flag kept in the preferences: it is reset as soon as the message is shown, so the
    // next load does not repeat it.
    if (Prefs::GetInt(K::KickKey, 0) == 1) {
        Show(KickMessageUI, true);
        Prefs::SetInt(K::KickKey, 0);
    }
    vg_NetworkGame* ng = vg_NetworkGame::Instance();
    // Unlike the AFK flag below, this one stays set until CloseKickMessage(), so calling
    // LoadSettings() before then shows the message again.
    if (ng && ng->hasPingKick) Show(PingKickMessageUI, true);
    if (ng && ng->hasAFKKick) {
        Show(AFKKickMessageUI, true);
        ng->hasAFKKick = false;
    }
    vg_DataBase* db = DataBase.get();
    if (d && db && db->isSignedIn()) d->VirtualCoins.UserCoins = db->LocalUser->Coins;
}

// The settings handlers here change fields and the running engine; this is where those values
// reach the preferences. The keys must match the ones LoadSettings() reads.
void vg_Lobby::Save() {
    Prefs::SetInt(K::Quality, m_currentQuality);
    Prefs::SetInt(K::Aniso, m_stropic);
    Prefs::SetFloat(K::Volume, m_volume);
    Prefs::SetFloat(K::BackgroundVolume, BackgroundVolume);
    Prefs::SetFloat(K::EffectsVolume, EffectsVolume);
    Prefs::SetFloat(K::Sensitivity, m_sensitive);
    Prefs::SetFloat(K::SensitivityAim, AimSensitivity);
    Prefs::SetInt(K::WeaponFov, m_WeaponFov);
    K::SetBoolPrefs(K::MuteVoiceChat, MuteVoice);
    K::SetBoolPrefs(K::PushToTalk, PushToTalk);
    K::SetBoolPrefs(K::FrameRate, FrameRate);
    // The on-screen counter follows the setting at the moment of saving.
    vg_FrameRateCounter::SetShown(FrameRate);
    K::SetBoolPrefs(K::InvertMouseHorizontal, imh);
    K::SetBoolPrefs(K::InvertMouseVertical, imv);
}

// Goes back to the last stored values, not to the defaults, and drops unsaved changes. Loading
// comes first because SetUpUI() reads the fields it fills.
void vg_Lobby::ResetSettings() {
    LoadSettings();
    SetUpUI();
}

void vg_Lobby::ChangeEffectsVolume(float v) {
    EffectsVolume = v;
    engine::Audio::Current().setGroupVolume(engine::AudioMixGroup::Effects, v);
}

// A fade up that is under way compares against BackgroundVolume each frame, so it heads for the
// new level from its next step.
void vg_Lobby::OnBackgroundVolume(float v) {
    BackgroundVolume = v;
    if (music_) music_->volume = v;
}

void vg_Lobby::StartMusicFade(bool up) {
    if (!music_) return;
    // A fade up and a fade down running together would pull the volume in opposite directions, so
    // the old one is stopped first.
    if (musicFade_.id) StopTask(musicFade_);
    musicFade_ = StartTask(MusicFade(up));
}

engine::Task vg_Lobby::MusicFade(bool up) {
    // A fade up that interrupts a fade down carries on with the track already playing.
    if (up && !music_->isPlaying()) music_->Play();
    // music_ is tested again on each pass because the source may be gone after a frame's wait.
    while (music_ && (up ? music_->volume < BackgroundVolume : music_->volume > 0)) {
        float dt = world().time().deltaTime();
        // The change is linear per second: up at 0.01, so 0 to 0.2 takes 20 seconds, and down at
        // 0.5, so 0.2 to 0 takes 0.4 seconds. Clamping lands exactly on the target, which ends the
        // loop.
        music_->volume = up ? std::min(BackgroundVolume, music_->volume + 0.01f * dt)
                            : std::max(0.0f, music_->volume - 0.5f * dt);
        co_await engine::NextFrame();
    }
}

// id is a position in display.qualityNames(), the order in which SetUpUI() fills the drop-down.
void vg_Lobby::OnChangeQuality(int id) {
    engine::Display::Of(world()).SetQualityLevel(id, true);
    m_currentQuality = id;
}

// id is a position in AntiStropicOptions. Anything other than 0 or 1 selects ForceEnable.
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
    // Clearing the flag keeps the next LoadSettings() from bringing the ping message back.
    if (vg_NetworkGame* ng = vg_NetworkGame::Instance()) ng->hasPingKick = false;
}

void vg_Lobby::UpdateCoinsText() {
    vg_DataBase* db = DataBase.get();
    // When nobody is signed in, the text keeps what it last showed.
    if (db && db->isSignedIn()) SetText(PlayerCoinsText, std::to_string(db->LocalUser->Coins));
}
}  // namespace orva::game
