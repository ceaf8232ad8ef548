// vg_RoomMenu.cpp -- in-room menu state: keys, team selection, free-for-all leader, suicide, leaving.
#include "game/match/vg_RoomMenu.h"

#include <algorithm>

#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/reflect/Registry.h"
#include "engine/render/Camera.h"
#include "game/account/vg_DataBase.h"
#include "game/core/Prefs.h"
#include "game/core/PropertiesKeys.h"
#include "game/core/TextFormat.h"
#include "game/core/vg_EventHandler.h"
#include "game/core/vg_GameData.h"
#include "game/core/vg_GameTexts.h"
#include "game/core/vg_UtilityHelper.h"
#include "game/lobby/PlayerProperties.h"
#include "game/match/vg_GameManager.h"
#include "game/match/vg_RoundTime.h"
#include "game/match/vg_SpectatorCamera.h"
#include "game/match/vg_UIReferences.h"

namespace orva::game {

namespace {
// Holds the local player's in-room menu state and turns keys and menu choices into spawns, cursor
// locks and panel changes. Awake reads the mode and saved preferences; OnUpdate then polls the
// keys, runs automatic team selection and, in free-for-all, rebuilds the leader list. Joining goes
// through JoinTeam or AutoTeam, which both announce the join, hide the menu, lock the cursor and
// have the game manager spawn the player. Both set isPlaying, which OnRoundReset clears, while the
// spawn and death events show and hide the player HUD.
struct RoomMenuStatics {
    engine::Handle<vg_RoomMenu> instance;
    PlayerClass playerClass = PlayerClass::Assault;
};
RoomMenuStatics& Statics() {
    return engine::World::Current()->Static<RoomMenuStatics>();
}
// Automatic selection waits this long in team modes so the room's teams are known first.
constexpr float kAutoTeamDelaySeconds = 3;
}  // namespace

vg_RoomMenu* vg_RoomMenu::Instance() {
    auto& s = Statics();
    // The scene is searched only while no menu is stored; Awake stores itself, so this serves
    // callers that come before it.
    if (!s.instance) s.instance = engine::World::Current()->FindObjectOfType<vg_RoomMenu>();
    return s.instance.get();
}

// Returns a reference, so a caller can assign the class through it, as Awake does with the saved
// one.
PlayerClass& vg_RoomMenu::playerClass() {
    return Statics().playerClass;
}

void vg_RoomMenu::SetIMV(bool v) {
    imv_ = v;
    // Stored as 1 or 0 because Awake reads the preference as an int and takes only 1 as inverted.
    Prefs::SetInt(PropertiesKeys::InvertMouseVertical, v ? 1 : 0);
}

void vg_RoomMenu::SetIMH(bool v) {
    imh_ = v;
    Prefs::SetInt(PropertiesKeys::InvertMouseHorizontal, v ? 1 : 0);
}

void vg_RoomMenu::Awake() {
    vg_GameComponent::Awake();
    Statics().instance = this;
    // Without a connection ready_ stays false, and OnUpdate then does nothing for the life of this
    // menu.
    if (!isConnected()) return;
    ready_ = true;
    GM = GetComponent<vg_GameManager>();
    if (!GM) GM = vg_GameManager::Instance();
    UIReferences = vg_UIReferences::Instance();
    if (vg_DataBase* db = vg_DataBase::Instance(); db && db->isSignedIn()) db->RecordTime();
    Mode = GetGameMode();
    showMenu = true;
    // Free-for-all has no teams to balance, so spawning opens at once. Other modes open it after 3
    // seconds through EnableSpawn, which is called by name and must keep that name in Bind.
    if (Mode == GameMode::FFA)
        CanSpawn = true;
    else
        Invoke("EnableSpawn", kAutoTeamDelaySeconds);
    playerClass() = PlayerProperties::GetSavePlayerClass(PlayerClass::Assault);
    imv_ = Prefs::GetInt(PropertiesKeys::InvertMouseVertical, 0) == 1;
    imh_ = Prefs::GetInt(PropertiesKeys::InvertMouseHorizontal, 0) == 1;
    // The member's current value is the fallback, so a device with no saved sensitivity keeps the
    // default of 2.
    m_sensitive = Prefs::GetFloat(PropertiesKeys::Sensitivity, m_sensitive);
    if (UIReferences) SetShown(UIReferences->PlayerUI, false);
}

void vg_RoomMenu::OnEnable() {
    vg_GameComponent::OnEnable();
    client_ = network();
    // The client is remembered so that OnDisable unregisters from the very one used here, whatever
    // network() returns by then.
    if (client_) client_->addCallbackTarget(this);
    // The handlers capture this, so the tokens must be kept and removed in OnDisable, or an event
    // could call into a menu that no longer exists.
    spawnToken_ = vg_EventHandler::OnLocalPlayerSpawn().Add([this] {
        if (UIReferences) {
            SetShown(UIReferences->PlayerUI, true);
            UIReferences->PlayerHudShown = true;
        }
    });
    deathToken_ = vg_EventHandler::OnLocalPlayerDeath().Add([this] {
        if (UIReferences) {
            SetShown(UIReferences->PlayerUI, false);
            UIReferences->PlayerHudShown = false;
        }
    });
}

void vg_RoomMenu::OnDisable() {
    vg_EventHandler::OnLocalPlayerSpawn().Remove(&spawnToken_);
    vg_EventHandler::OnLocalPlayerDeath().Remove(&deathToken_);
    if (client_) client_->removeCallbackTarget(this);
    client_ = nullptr;
    vg_GameComponent::OnDisable();
}

int vg_RoomMenu::CountTeam(const char* team) const {
    net::RoomClient* c = network();
    if (!c || !c->room()) return 0;
    int n = 0;
    for (const auto& [actor, p] : c->room()->players) {
        auto it = p.customProperties.find(std::string(PropertiesKeys::TeamKey));
        // A player with no team property, or one that is not a string, counts for no team; the
        // same goes for "None", which ResetRoom writes before a team is chosen.
        const std::string* s = it == p.customProperties.end() ? nullptr : it->second.tryGet<std::string>();
        if (s && *s == team) ++n;
    }
    return n;
}

int vg_RoomMenu::GetPlayerInDeltaCount() const {
    return CountTeam("Delta");
}

int vg_RoomMenu::GetPlayerInReconCount() const {
    return CountTeam("Recon");
}

const net::Player* vg_RoomMenu::GetPlayerStar() const {
    net::RoomClient* c = network();
    if (!c) return nullptr;
    if (c->room()) {
        // The list can be older than the room, so actors who have left are skipped. With {7, 3}
        // sorted and 7 gone, the result is player 3.
        for (int32_t actor : FFAPlayerSort) {
            auto it = c->room()->players.find(actor);
            if (it != c->room()->players.end()) return &it->second;
        }
    }
    return c->localPlayer();
}

bool vg_RoomMenu::CanShowChangeTeam(bool menuOpening) const {
    vg_GameData* data = vg_GameData::Instance();
    if (!data || !data->CanChangeTeam || Mode == GameMode::FFA) return false;
    int changes = UIReferences ? UIReferences->ChangeTeamTimes : 0;
    if (changes > data->MaxChangeTeamTimes) return false;
    return !(menuOpening && AutoTeamSelection);
}

void vg_RoomMenu::AnnounceJoin(Team team, bool automatic) {
    net::RoomClient* c = network();
    std::string nick = c ? c->nickName() : std::string();
    std::string text;
    std::string teamName(EnumName(team));
    if (Mode == GameMode::FFA) {
        text = std::string(vg_GameTexts::JoinedInMatch);
        if (automatic) teamName = "Delta";
    } else if (automatic) {
        text = std::string(vg_GameTexts::JoinIn) + PlayerProperties::GetTeamName(team);
    } else {
        text = Format("{0} {1}", vg_GameTexts::JoinIn, PlayerProperties::GetTeamName(team));
    }
    // A join is announced through the same event as a kill, with an empty second name and the join
    // text in place of the cause.
    vg_EventHandler::KillEvent(nick, "", text, teamName, 777, 30);
}

void vg_RoomMenu::JoinTeam(int id) {
    // Ids other than 1 and 2 give Team::All, so JoinTeam(0) spawns without a side.
    Team team = id == 2 ? Team::Recon : id == 1 ? Team::Delta : Team::All;
    AnnounceJoin(team, false);
    if (UIReferences) UIReferences->ShowMenu(false);
    vg_UtilityHelper::LockCursor(true);
    isPlaying = true;
    if (GM) GM->SpawnPlayer(team);
}

void vg_RoomMenu::AutoTeam() {
    Team team = Team::All;
    if (Mode != GameMode::FFA) {
        int delta = GetPlayerInDeltaCount(), recon = GetPlayerInReconCount();
        // The smaller team gets the player and a tie goes to Delta: 3 against 2 gives Recon, 2
        // against 2 gives Delta.
        team = delta > recon ? Team::Recon : Team::Delta;
    }
    if (GM) GM->SpawnPlayer(team);
    vg_UtilityHelper::LockCursor(true);
    if (UIReferences) UIReferences->ShowMenu(false);
    AnnounceJoin(team, true);
    isPlaying = true;
    if (UIReferences) UIReferences->AutoTeam(false);
}

// Runs every frame and acts in two stages: until CanSpawn is set it shows the automatic selection
// notice, once, and after that it joins a team and AutoTeam hides the notice.
void vg_RoomMenu::RunAutoTeam() {
    if (!AutoTeamSelection || AlredyAuto) return;
    if (CanSpawn && !isPlaying) {
        // Set before the join and not cleared by OnRoundReset, so automatic selection happens once
        // per scene and not again each round.
        AlredyAuto = true;
        AutoTeam();
    } else if (UIReferences && !UIReferences->AutoTeamShown) {
        UIReferences->AutoTeam(true);
    }
}

void vg_RoomMenu::UpdateFFALeader() {
    net::RoomClient* c = network();
    // Cleared before the room test, so that without a room the list is empty rather than stale;
    // PlayerStar keeps its last name in that case.
    FFAPlayerSort.clear();
    if (!c || !c->room()) return;
    const auto& players = c->room()->players;
    for (const auto& [actor, p] : players) FFAPlayerSort.push_back(actor);
    // A stable sort leaves players with equal kills in the order they were listed, so a tie does
    // not make the leader jump between frames. Actors 1, 2, 3 with 4, 7, 7 kills become 2, 3, 1,
    // and 2 leads.
    std::stable_sort(FFAPlayerSort.begin(), FFAPlayerSort.end(), [&](int32_t a, int32_t b) {
        return PlayerProperties::GetKills(players.at(a)) > PlayerProperties::GetKills(players.at(b));
    });
    PlayerStar = FFAPlayerSort.empty() ? std::string() : players.at(FFAPlayerSort.front()).nickName;
}

void vg_RoomMenu::OnUpdate() {
    if (!ready_) return;
    engine::Input& in = engine::Input::Current();
    vg_UIReferences* ui = UIReferences.get();
    if (in.GetKeyDown(PauseMenuKey)) TogglePause();
    // Both the press and the release switch the board, so holding the key shows it and letting go
    // hides it. Options and the end of the round take precedence.
    if (ui && ui->State != RoomMenuState::Options && !isFinish &&
        (in.GetKeyDown(ScoreboardKey) || in.GetKeyUp(ScoreboardKey))) {
        bool show = ui->State != RoomMenuState::Scoreboard;
        ui->ShowScoreboard(show);
    }
    // Turns the room camera behind the menu while the local player is neither playing nor
    // spectating. Scaling by the frame time keeps the speed even: at 5 degrees per second a 20 ms
    // frame turns 0.1 degrees.
    if (!isPlaying && !SpectatorMode && RotateCamera && GM && GM->m_RoomCamera)
        GM->m_RoomCamera->transform()->Rotate(
            engine::Vector3{0, CameraRotationSpeed * engine::Time::Current().deltaTime(), 0});
    RunAutoTeam();
    vg_GameData* data = vg_GameData::Instance();
    // The key is ignored while isChating is set. The cursor lock follows the buttons: free while
    // they show, locked again when they close.
    if (in.GetKeyDown(ChangeClassKey) && isPlaying && ButtonsClassPlay && !(data && data->isChating)) {
        m_showbuttons = !m_showbuttons;
        SetShown(ButtonsClassPlay, m_showbuttons);
        vg_UtilityHelper::LockCursor(!m_showbuttons);
    }
    if (Mode == GameMode::FFA) UpdateFFALeader();
    if (SpectatorMode && in.GetKeyUp(engine::KeyCode::Escape)) vg_UtilityHelper::LockCursor(false);
}

void vg_RoomMenu::TogglePause() {
    vg_UIReferences* ui = UIReferences.get();
    bool entered = GM && GM->isEnterinGamePlay();
    if (!entered || isFinish || SpectatorMode || !ui) return;
    // Read before ShowMenu and used after it, so that the cursor is locked only when this call
    // closed the menu.
    bool open = ui->isMenuOpen();
    ui->ShowMenu(!open);
    if (open) vg_UtilityHelper::LockCursor(true);
}

void vg_RoomMenu::OnRoundFinished() {
    isFinish = true;
}

void vg_RoomMenu::OnRoundReset() {
    isFinish = false;
    isPlaying = false;
}

void vg_RoomMenu::Suicide() {
    if (GM) GM->Suicide();
}

void vg_RoomMenu::LeftOfRoom() {
    // Account saves come with the signed-in user object; a guest has nothing to save.
    net::RoomClient* c = network();
    // In a room this only asks to leave; onLeftRoom continues with the timer and the fade once
    // that is done. Outside a room there is no leave to wait for, so the main menu loads directly.
    if (c && c->inRoom()) {
        c->leaveRoom();
        return;
    }
    vg_GameData* data = vg_GameData::Instance();
    vg_UtilityHelper::LoadLevel(data ? data->MainMenuScene : "MainMenu");
}

void vg_RoomMenu::OnSpectator(bool active) {
    SpectatorMode = active;
    vg_UtilityHelper::LockCursor(active);
    if (active)
        if (auto* cam = gameObject()->GetComponentInChildren<engine::Camera>(true))
            cam->transform()->setRotation(engine::Quaternion::identity());
    if (auto* spectator = gameObject()->GetComponentInChildren<vg_SpectatorCamera>(true)) {
        // The object is activated before its component is enabled, since an enabled component on
        // an inactive object would not run. Leaving spectator mode disables the component alone.
        if (active && !spectator->gameObject()->activeSelf()) spectator->gameObject()->SetActive(true);
        spectator->setEnabled(active);
    }
}

void vg_RoomMenu::onLeftRoom() {
    world().log().Info("OnLeftRoom (local)");
    // Stops the round clock during the fade, so that it cannot finish or restart a round that this
    // player has left.
    if (vg_RoundTime* timer = GetComponent<vg_RoundTime>()) timer->setEnabled(false);
    if (UIReferences) UIReferences->FinalFade(true, true, 1);
}

void vg_RoomMenu::Bind() {
    using Menu = vg_RoomMenu;
    reflect::Register<Menu>("vg_RoomMenu")
        .base<vg_GameComponent>()
        .field("ScoreboardKey", &Menu::ScoreboardKey)
        .field("PauseMenuKey", &Menu::PauseMenuKey)
        .field("ChangeClassKey", &Menu::ChangeClassKey)
        .field("RotateCamera", &Menu::RotateCamera)
        .field("CameraRotationSpeed", &Menu::CameraRotationSpeed)
        .field("ButtonsClassPlay", &Menu::ButtonsClassPlay)
        .method("EnableSpawn", &Menu::EnableSpawn)
        .method("JoinTeam", &Menu::JoinTeam)
        .method("Suicide", &Menu::Suicide)
        .method("LeftOfRoom", &Menu::LeftOfRoom)
        .method("OnSpectator", &Menu::OnSpectator);
}

}  // namespace orva::game
