// vg_PlayerSync.h -- the player state stream: the owner sends its position, look, movement and weapon state;
// remote copies follow it, apply the team rule for damage and relay the owner's weapon events.
#pragma once

#include <string>
#include <vector>

#include "engine/core/Quaternion.h"
#include "engine/core/Vector3.h"
#include "game/core/Enums.h"
#include "game/core/vg_GameComponent.h"
#include "game/player/PlayerStateCodec.h"
#include "game/player/vg_DrawName.h"
#include "net/client/NetworkView.h"
#include "net/client/PositionSmoother.h"
#include "net/client/RotationSmoother.h"

namespace orva::engine {
class CharacterController;
}

namespace orva::game {

class vg_DrawName;
class vg_FirstPersonController;
class vg_PlayerAnimations;
class vg_PlayerDamageManager;
class vg_NetworkGun;
class vg_GunManager;

class vg_PlayerSync : public vg_GameComponent, public net::StreamObserver, public net::InRoomCallbacks {
  public:
    // ---- designer settings ----
    engine::Handle<engine::Transform> HeatTarget;  // head-look target of the body
    float SmoothingDelay = 8;
    net::PositionSmoothing PositionModel;
    net::RotationSmoothing RotationModel;
    engine::Handle<vg_PlayerAnimations> m_PlayerAnimation;

    // ---- lifetime: this character ----
    Team RemoteTeam = Team::None;
    PlayerFPState FPState = PlayerFPState::Idle;  // written by the local gun
    bool m_ReceivedNetworkUpdate = false;
    bool FrienlyFire = false;
    bool SendInfo = false;
    bool isFriend = false;
    bool isWeaponBlocked = false;
    engine::Vector3 HeadPos;
    engine::Quaternion HeadRot;
    int m_state = 0;
    bool m_grounded = false;
    std::string RemotePlayerName;
    int CurNetGun = 0;  // the owner's weapon in hand: written by the owner's gun, received on copies
    engine::Vector3 velocity;
    int PacketsRead = 0;

    static void Bind();

    // ---- owner: weapon events for the copies ----
    void IsFire(GunType type, engine::Vector3 hitPosition);
    void IsFireGrenade(float spread, engine::Vector3 position, engine::Quaternion rotation,
                       engine::Vector3 angular);
    void SetActiveGrenade(bool active);
    void SetWeaponBlocked(bool blocked);
    // The third-person weapon holder (put into the ragdoll's hand); none until the body carries weapons.
    engine::Transform* NetGunsRoot() const { return netGunsRoot_.get(); }
    engine::Handle<engine::Transform> netGunsRoot_;

    bool isLocal() const;

    // ---- weapons on a copy (vg_PlayerSyncWeapons.cpp) ----
    std::vector<engine::Handle<vg_NetworkGun>>
        NetworkGuns;                          // the body's third-person weapons (found when empty)
    engine::Handle<vg_NetworkGun> CurrenGun;  // the one shown on a copy (spelled so)
    engine::Handle<vg_GunManager> GManager;   // the owner's weapon slots
    int replayedFireSync = 0;                 // shots replayed on this copy
    // Shows the weapon in hand (local: the slots' current weapon; copy: the streamed gun ID).
    void CurrentTPVGun(bool local);
    // Receivers of the owner's weapon events (declared as owner-only remote calls).
    void FireSync(int type, engine::Vector3 hitPosition);
    void FireGrenadeRpc(float spread, engine::Vector3 position, engine::Quaternion rotation,
                        engine::Vector3 angular);
    void SyncOffAmmoGrenade(bool active);
    void RPCSetWBlocked(bool isBlocked);

    // The owner's state as it goes on the wire (one quantised record).
    PlayerStateSample Sample() const;

    void OnWriteState(net::StateStreamWriter& stream) override;
    void OnReadState(net::StateStreamReader& stream, const net::StreamInfo& info) override;

    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnUpdate() override;
    void onPlayerEnteredRoom(const net::Player& p) override;

  private:
    engine::Task SlowLoop();
    void Follow(float dt);
    void TeamRule();

    net::PositionSmoother position_;
    net::RotationSmoother rotation_;
    vg_FirstPersonController* controller_ = nullptr;
    vg_PlayerDamageManager* pdm_ = nullptr;
    engine::Handle<vg_DrawName> drawName_;  // on the body, which a death detaches
    engine::CharacterController* capsule_ = nullptr;
    net::RoomClient* client_ = nullptr;
    // weapons
    void FindNetworkGuns();
    void RefuseThrow(const char* why);
    float lastThrowReplay_ = -1, lastThrowWarning_ = -1000;
};

}  // namespace orva::game
