// vg_UIReferencesRoundEnd.cpp -- vg_UIReferences at the end of a round, its notices, and the settings panel.
#include <algorithm>
#include <cctype>
#include <cmath>

#include "engine/assets/Assets.h"
#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/reflect/TypeInfo.h"
#include "engine/ui/Graphic.h"
#include "game/account/vg_DataBase.h"
#include "game/core/Prefs.h"
#include "game/core/PropertiesKeys.h"
#include "game/core/TextFormat.h"
#include "game/core/vg_EventHandler.h"
#include "game/core/vg_FrameRateCounter.h"
#include "game/core/vg_GameData.h"
#include "game/core/vg_GameTexts.h"
#include "game/core/vg_UtilityHelper.h"
#include "game/lobby/PlayerProperties.h"
#include "game/match/vg_GameManager.h"
#include "game/match/vg_RoomMenu.h"
#include "game/match/vg_UIReferences.h"
#include "net/AsciiCase.h"

namespace orva::game {

using net::AsciiUpper;

namespace {
constexpr float kNoticeSeconds = 7;
}  // namespace

// ---- round end ----

void vg_UIReferences::SetFinalText(RoundStyle style, const std::string& winner) {
    // FinalShown, FinalLabel and FinalWinnerLine are set whether or not the widgets exist, because
    // SetShown and SetLabel take optional ones.
    FinalShown = true;
    SetShown(FinalUI, true);
    FinalLabel =
        std::string(style == RoundStyle::OneMacht ? vg_GameTexts::FinalOneMatch : vg_GameTexts::FinalRounds);
    // The winner and the fixed text are joined first and uppercased together, so a mixed-case
    // player name is shown in capitals too.
    FinalWinnerLine = AsciiUpper(Format("{0} {1}", winner, vg_GameTexts::FinalWinner));
    SetLabel(FinalUIText, FinalLabel);
    SetLabel(FinalWinnerText, FinalWinnerLine);
}

void vg_UIReferences::SetCountDown(int count) {
    CountDownValue = count;
    SetLabel(FinalCountText, std::to_string(count));
}

void vg_UIReferences::ResetRound() {
    FinalShown = false;
    SetShown(FinalUI, false);
    // Must come before SetupPanels, so that the panels are set up for a player who has not yet
    // chosen a team in the new round.
    inTeam = false;
    SetupPanels();
}

void vg_UIReferences::SetWaitingPlayersText(const std::string& text, bool show) {
    WaitingText = text;
    WaitingShown = show;
    SetLabel(WaitingPlayersText, text);
    SetShown(WaitingPlayersUI, show);
}

// A count above 0 shows the label with that number. A count of 0 or less empties the label and
// hides its object, which is how the end of the protection is displayed.
void vg_UIReferences::OnSpawnCount(int count) {
    SpawnProtectionLabel =
        count > 0 ? Format("SPAWN PROTECTION DISABLE IN: <b>{0}</b>", count) : std::string();
    SetLabel(SpawnProtectionText, SpawnProtectionLabel);
    if (SpawnProtectionText) SpawnProtectionText->gameObject()->SetActive(count > 0);
}

void vg_UIReferences::OnKillCam(bool active, const std::string& killer, int gunID) {
    if (active) {
        if (engine::Component* panel = KillCamUI.get()) {
            // Show is looked up by name because this layer does not know the panel's type. The
            // lookup receives the address of self, and the call below uses self as the lookup
            // leaves it, so pass self rather than panel to Invoke.
            void* self = panel;
            const reflect::MethodInfo* show =
                panel->reflectType() ? panel->reflectType()->FindMethod("Show", &self) : nullptr;
            // The order and types must match the panel's Show method: the killer's name first,
            // then the weapon number as a 32-bit integer. A failed call is logged, and the panel
            // is still activated below.
            net::Value args[] = {net::Value(killer), net::Value(int32_t(gunID))};
            std::string error;
            if (!show || !show->Invoke(self, args, nullptr, &error))
                world().log().Error("kill camera panel: Show failed " + error);
        }
        StartTask(RespawnCountTask());
    }
    // Hiding leaves a running count alone: the respawn hides the panel at about the count's end.
    KillCamShown = active;
    if (KillCamUI) KillCamUI->gameObject()->SetActive(active);
}

// Drives the respawn label from frame time. d runs from 0 to 1 over rt seconds, and the label
// shows the whole seconds left. With rt = 5, after 1.5 s d is 0.3 and the label shows floor(5 *
// 0.7) = 3. The first label is written before the first wait for a frame.
engine::Task vg_UIReferences::RespawnCountTask() {
    vg_GameData* data = vg_GameData::Instance();
    const float rt = data ? data->PlayerRespawnTime : 5.0f;
    float d = 0;
    // The test on rt keeps the step below from dividing by zero. A respawn time of 0 or less ends
    // the task at once and leaves the label as it was.
    while (d < 1 && rt > 0) {
        d += engine::Time::Current().deltaTime() / rt;
        // The last step overshoots 1; the count ends on 0, never -1.
        RespawnCountLabel = Format(vg_GameTexts::RespawnIn, std::max(0, static_cast<int>(std::floor(rt * (1 - d)))));
        SetLabel(RespawnCountText, RespawnCountLabel);
        co_await engine::NextFrame();
    }
}

void vg_UIReferences::SpectatorMode(bool active) {
    // The menu assigned to the HUD goes first, and the global instance stands in when none is
    // assigned. With neither, the panels still switch.
    vg_RoomMenu* menu = RoomMenu ? RoomMenu.get() : vg_RoomMenu::Instance();
    if (menu) menu->OnSpectator(active);
    SpectatorShown = active;
    SetShown(SpectatorUI, active);
    // The team choice gives way to the spectator panel, and comes back with the way out of it.
    if (!inTeam) {
        JoinShown = !active;
        SetShown(JoinBusttons, !active);
    }
}

// The text is uppercased before it enters the task, so the list and the label hold the same string
// and the later search by text finds it.
void vg_UIReferences::AddLeftNotifier(const std::string& text) {
    StartTask(NoticeTask(AsciiUpper(text)));
}

// Each notice runs its own 7 s task, and the label shows the newest one still alive. With A at 0 s
// and B at 3 s, the label changes to B at 3 s, stays on B when A expires at 7 s and empties at 10
// s. The text is taken by value because the task outlives the caller's string.
engine::Task vg_UIReferences::NoticeTask(std::string text) {
    LeftNotices.push_back(text);
    SetLabel(NotifierText, text);
    co_await engine::WaitForSeconds(kNoticeSeconds);
    // With two equal texts in the list the first match is the older one, which is the one whose
    // time is up.
    auto it = std::find(LeftNotices.begin(), LeftNotices.end(), text);
    if (it != LeftNotices.end()) LeftNotices.erase(it);
    SetLabel(NotifierText, LeftNotices.empty() ? std::string() : LeftNotices.back());
}

void vg_UIReferences::OpenScoreboardPopUp(bool active, int actorNumber) {
    // 0 stands for no selected player, so closing the popup also clears the selection.
    PlayerPopUp = active ? actorNumber : 0;
    SetShown(ScoreBoardPopUp, active);
}

void vg_UIReferences::RemoveUIBot(const std::string& Name) {
    for (auto it = cachePlayerScoreboard.begin(); it != cachePlayerScoreboard.end(); ++it) {
        vg_PlayerScoreboardUI* row = it->get();
        // The Bot test keeps the row of a human who has the same name as the bot.
        if (row && row->Bot && row->Name == Name) {
            world().DestroyImmediate(row->gameObject());
            // The erase makes the loop's iterator invalid, so the method must return here and not
            // go on walking. At most one row is removed per call.
            cachePlayerScoreboard.erase(it);
            return;
        }
    }
}

void vg_UIReferences::FinalFade(bool fadein, bool goToLobby, float delay) {
    vg_RoomMenu* menu = vg_RoomMenu::Instance();
    // Once the match is finished only the fade that leads to the lobby may run. Other requests
    // just set the alpha to 0 and start no task.
    if (!goToLobby && menu && menu->isFinish) {
        SetFadeAlpha(0);
        return;
    }
    // Two running fades would both change FinalFadeAlpha and pull it in opposite directions, so
    // the earlier one is stopped first.
    if (IsTaskRunning(fade_)) StopTask(fade_);
    fade_ = StartTask(FadeTask(fadein, goToLobby, delay));
}

void vg_UIReferences::SetFadeAlpha(float alpha) {
    // The value is kept even without a fade object. The loops in FadeTask test FinalFadeAlpha, so
    // a scene without that object still finishes its fades and still reaches the lobby.
    FinalFadeAlpha = alpha;
    if (!FinalFadeObject) return;
    if (auto* g = FinalFadeObject->GetComponent<engine::ui::Graphic>()) g->color.a = alpha;
}

// Alpha changes by the frame time, so either direction takes about 1 s. Fading in ignores the
// delay and leaves the object shown at full alpha. Fading out holds full alpha for the delay
// first: with a delay of 2 the screen is clear after about 3 s.
engine::Task vg_UIReferences::FadeTask(bool fadein, bool goToLobby, float delay) {
    SetShown(FinalFadeObject, true);
    if (fadein) {
        SetFadeAlpha(0);
        while (FinalFadeAlpha < 1) {
            co_await engine::NextFrame();
            // The cap makes alpha land exactly on 1 however long the last frame was, which also
            // ends the loop.
            SetFadeAlpha(std::min(1.0f, FinalFadeAlpha + engine::Time::Current().deltaTime()));
        }
        while (vg_DataBase::Instance() && vg_DataBase::Instance()->isSavingData) co_await engine::NextFrame();
        // Reached only when no save is in progress, so the scene change does not start in the
        // middle of one.
        if (goToLobby) {
            vg_GameData* data = vg_GameData::Instance();
            vg_UtilityHelper::LoadLevel(data ? data->MainMenuScene : "MainMenu");
        }
        co_return;
    }
    SetFadeAlpha(1);
    co_await engine::WaitForSeconds(delay);
    while (FinalFadeAlpha > 0) {
        co_await engine::NextFrame();
        SetFadeAlpha(std::max(0.0f, FinalFadeAlpha - engine::Time::Current().deltaTime()));
    }
    // The object is hidden once alpha is 0, so that no invisible full-screen graphic stays active
    // over the HUD.
    SetShown(FinalFadeObject, false);
}

void vg_UIReferences::SetTimeText(const std::string& text) {
    TimeLabel = text;
    SetLabel(TimeText, text);
}

void vg_UIReferences::SetTeamScores(int team1, int team2) {
    SetLabel(Team1ScoreText, std::to_string(team1));
    SetLabel(Team2ScoreText, std::to_string(team2));
}

void vg_UIReferences::SetFFALeaderText(const std::string& text) {
    SetLabel(FFAScoreText, text);
}

// ---- settings ----

void vg_UIReferences::SetQuality(int level) {
    QualityLevel = level;
    Prefs::SetInt(PropertiesKeys::Quality, level);
}

void vg_UIReferences::SetAnisotropic(int value) {
    AnisotropicFiltering = value != 0;
    // The raw value is stored, not the flag, because the flag cannot tell 1 (on) from the forced
    // setting: both read as true.
    Prefs::SetInt(PropertiesKeys::Aniso, value);
}

void vg_UIReferences::SetVolume(float volume) {
    MasterVolume = volume;
    Prefs::SetFloat(PropertiesKeys::Volume, volume);
    engine::AudioListener::setVolume(volume);  // heard at once, not from the next lobby on
}

void vg_UIReferences::SetEffectsVolume(float volume) {
    Prefs::SetFloat(PropertiesKeys::EffectsVolume, volume);
    engine::Audio::Current().setGroupVolume(engine::AudioMixGroup::Effects, volume);
}

void vg_UIReferences::SetSensitivity(float value) {
    // Without a room menu only the preference is written. The same holds for the aim sensitivity
    // and the weapon view below.
    if (vg_RoomMenu* menu = vg_RoomMenu::Instance()) menu->m_sensitive = value;
    Prefs::SetFloat(PropertiesKeys::Sensitivity, value);
}

void vg_UIReferences::SetAimSensitivity(float value) {
    if (vg_RoomMenu* menu = vg_RoomMenu::Instance()) menu->SensitivityAim = value;
    Prefs::SetFloat(PropertiesKeys::SensitivityAim, value);
}

void vg_UIReferences::SetWeaponFov(float value) {
    // The menu takes a whole number while the preference keeps the fraction: 62.7 becomes 62 in
    // the menu and is stored as 62.7.
    if (vg_RoomMenu* menu = vg_RoomMenu::Instance()) menu->WeaponCameraFog = static_cast<int>(value);
    Prefs::SetFloat(PropertiesKeys::WeaponFov, value);
}

void vg_UIReferences::SetFrameRate(bool show) {
    ShowFrameRate = show;
    Prefs::SetInt(PropertiesKeys::FrameRate, show ? 1 : 0);
    vg_FrameRateCounter::SetShown(show);
}

void vg_UIReferences::SetMotionBlur(bool on) {
    useMotionBlur = on;
    Prefs::SetInt(PropertiesKeys::MotionBlur, on ? 1 : 0);
    RaiseEffects();
}

namespace {
// The voice chat of the scene (none when voice chat is off) takes a changed setting at once; it sits
// above this layer, so it is reached by its registered method.
void TellVoiceChat(engine::World& world, std::string_view method, bool value) {
    if (engine::GameObject* voice = world.Find("VoiceChat")) {
        const net::Value arg(value);
        // A voice object that lacks the method is no error, since no receiver is required. The
        // span points at the local arg, which lives until this call returns.
        voice->SendMessage(method, std::span<const net::Value>(&arg, 1),
                           engine::SendMessageOptions::DontRequireReceiver);
    }
}
}  // namespace

void vg_UIReferences::SetMuteVoice(bool mute) {
    MuteVoiceChat = mute;
    Prefs::SetInt(PropertiesKeys::MuteVoiceChat, mute ? 1 : 0);
    TellVoiceChat(world(), "SetMute", mute);
}

void vg_UIReferences::SetPushToTalk(bool on) {
    PushToTalk = on;
    Prefs::SetInt(PropertiesKeys::PushToTalk, on ? 1 : 0);
    TellVoiceChat(world(), "SetPushToTalk", on);
}

void vg_UIReferences::SetChromaticAberration(bool on) {
    ChrAberration = on;
    RaiseEffects();
}

void vg_UIReferences::SetAntialiasing(bool on) {
    Antialiasing = on;
    RaiseEffects();
}

void vg_UIReferences::SetBloom(bool on) {
    Bloom = on;
    RaiseEffects();
}

void vg_UIReferences::SetAmbientOcclusion(bool on) {
    ssao = on;
    RaiseEffects();
}

// The event carries all five flags at once, so a listener gets the full state whichever one
// changed. Each setter must write its own field before calling this, or the old value is sent.
void vg_UIReferences::RaiseEffects() {
    vg_EventHandler::SetEffectChange(ChrAberration, Antialiasing, Bloom, ssao, useMotionBlur);
}
}  // namespace orva::game
