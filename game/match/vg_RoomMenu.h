// vg_RoomMenu.h -- the in-room menu state on the match object: pause and scoreboard keys, team selection,
// the free-for-all leader, spectator flag, suicide and leaving.
#pragma once

#include <string>
#include <vector>

#include "engine/input/KeyCode.h"
#include "game/core/Enums.h"
#include "game/core/Event.h"
#include "game/core/vg_GameComponent.h"

namespace orva::game {

class vg_GameManager;
class vg_UIReferences;

class vg_RoomMenu : public vg_GameComponent, public net::MatchmakingCallbacks {
  public:
    static void Bind();
    static vg_RoomMenu* Instance();

    // ---- lifetime: the scene; isPlaying and isFinish per round ----
    bool isPlaying = false;
    float m_sensitive = 2.0f;
    float SensitivityAim = 0;
    int WeaponCameraFog = 60;
    // Actor numbers, not player pointers: a dispatch may erase a player before the next rebuild.
    std::vector<int32_t> FFAPlayerSort;
    std::string PlayerStar;
    bool showMenu = true;
    bool isFinish = false;
    bool SpectatorMode = false;
    bool WaitForSpectator = false;
    bool AutoTeamSelection = false;
    engine::KeyCode ScoreboardKey = engine::KeyCode::N;
    engine::KeyCode PauseMenuKey = engine::KeyCode::Escape;
    engine::KeyCode ChangeClassKey = engine::KeyCode::M;
    bool RotateCamera = true;
    float CameraRotationSpeed = 5;  // degrees per second
    engine::Handle<engine::GameObject> ButtonsClassPlay;
    engine::Handle<vg_GameManager> GM;
    engine::Handle<vg_UIReferences> UIReferences;
    bool CanSpawn = false;
    bool AlredyAuto = false;
    bool m_showbuttons = false;
    GameMode Mode = GameMode::FFA;

    // Class chosen for the next spawn (device-wide).
    static PlayerClass& playerClass();

    bool SetIMV() const { return imv_; }
    void SetIMV(bool v);
    bool SetIMH() const { return imh_; }
    void SetIMH(bool v);

    void JoinTeam(int id);
    void AutoTeam();
    // The pause key or the touch pause button: opens or closes the menu while playing.
    void TogglePause();
    void Suicide();
    // The round's end and the next round's start, announced by the round timer; the menu resets its
    // own per-round flags here and nowhere else.
    void OnRoundFinished();
    void OnRoundReset();
    void LeftOfRoom();
    void OnSpectator(bool active);
    // The first player of FFAPlayerSort still in the room, else the local player; valid until the
    // next message dispatch.
    const net::Player* GetPlayerStar() const;
    int GetPlayerInDeltaCount() const;
    int GetPlayerInReconCount() const;
    // The join menu may offer the change-team button: allowed, not free-for-all, changes left.
    bool CanShowChangeTeam(bool menuOpening) const;
    void EnableSpawn() { CanSpawn = true; }

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnUpdate() override;

    void onLeftRoom() override;

    // Sorts the players by kills now (also done every frame) and names the leader.
    void UpdateFFALeader();

  private:
    void RunAutoTeam();
    void AnnounceJoin(Team team, bool automatic);
    int CountTeam(const char* team) const;

    bool imv_ = false, imh_ = false;
    bool ready_ = false;
    EventToken spawnToken_, deathToken_;
    net::RoomClient* client_ = nullptr;
};

}  // namespace orva::game
