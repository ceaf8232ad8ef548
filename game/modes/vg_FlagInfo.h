// vg_FlagInfo.h -- one team's flag in capture the flag: taken by touch, carried, dropped at the carrier's
// death or departure, returned after a while or by a team mate, captured at the carrier's own base.
//
// Pick-ups and captures are decided by the toucher's and the carrier's peers, drops and returns by the master
// client; each decision is one buffered remote call that every peer applies in the order the relay delivers
// it, and each receiver checks it against its own flag state, so every peer refuses the same calls.
#pragma once

#include <string>

#include "engine/core/Color.h"
#include "engine/core/GameObject.h"
#include "engine/core/Vector2.h"
#include "engine/core/Vector3.h"
#include "engine/physics/Collider.h"
#include "engine/physics/SphereCollider.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Image.h"
#include "game/core/Enums.h"
#include "game/hud/ScreenIconView.h"
#include "game/modes/FlagStatusView.h"
#include "game/modes/vg_FlagBase.h"

namespace orva::game {

class vg_FlagInfo;

// The world-local registry of the two flags.
struct FlagStatics {
    engine::Handle<vg_FlagInfo> RedFlag, BlueFlag;
};

class vg_FlagInfo : public vg_FlagBase, public net::InRoomCallbacks {
  public:
    static void Bind();
    static FlagStatics& Statics();
    // The flag of the team opposing `team` (for Delta the Recon flag, otherwise the Delta one).
    static vg_FlagInfo* GetFlag(game::Team team);
    // Where the local player serves his team next: home with the enemy flag he carries, to his own flag
    // lying away from home, else to the enemy flag unless a team mate carries it, then after the enemy
    // carrying his own flag, else home. False outside CTF.
    // carrying: he has the enemy flag (and should not stop to fight).
    static bool Objective(engine::World& world, engine::Vector3* goal, bool* carrying = nullptr);
    // The same for any character of `team` (a bot, for its own goal); `self` is its root transform.
    static bool ObjectiveFor(game::Team team, const engine::Transform* self, engine::Vector3* goal,
                             bool* carrying = nullptr);
    static game::Team TeamOf(const vg_PlayerSettings* logic);
    // A bot's team and life, read from its agent by name (the bot layer builds on this one); false when
    // `root` is no bot.
    static bool BotOf(const engine::GameObject* root, game::Team* team, bool* dead);

    static constexpr float kCaptureDistance = 5;
    static constexpr int kFlagGunID = 777;
    static constexpr int kFlagFeedKind = 15;

    // ---- designer settings ----
    engine::Color IconColor = engine::Color(1, 1, 1, 1);
    engine::Handle<engine::ui::Image> FlagIcon;
    engine::Handle<engine::Transform> IconTarget;
    engine::Vector2 IconSize = {7, 7};
    game::Team Team = game::Team::None;
    float ReturnTime = 0;
    engine::Handle<engine::SphereCollider> SpheCollider;

    // ---- lifetime: the match ----
    float m_ReturnTimer = 0;  // -1: inactive
    engine::Vector3 m_HomePosition;
    engine::Handle<vg_PlayerSettings> m_CarryingPlayer;
    // A bot carries it instead (bots are room objects that the master client drives).
    engine::Handle<engine::Transform> m_CarryingBot;

    // ---- counted on this peer, for reports ----
    int Pickups = 0, Drops = 0, Returns = 0, Captures = 0;

    bool AtHome() const;
    bool IsCarried() const { return m_CarryingPlayer || m_CarryingBot; }
    // What the HUD shows of it: taken while carried, else home or dropped.
    FlagState State() const;
    // The carrier's root transform, player or bot; none when the flag lies.
    engine::Transform* Carrier() const;

    bool CanBePickedUpBy(vg_PlayerSettings* logic) override;
    bool CanBeTouchedBy(game::Team team) const;
    void OnPickup(vg_PlayerSettings* logic) override;

    // Local operations.
    void PickupObject(vg_PlayerSettings* logic);
    void DropFlag();
    void ReturnFlag();
    void UpdateReturnTimer();

    // ---- remote calls (every peer, buffered) ----
    void OnPickupCall(int m_actor, int m_view);
    void OnDrop(engine::Vector3 position);
    void OnReturn();
    void OnCapture(int m_actor);

    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void OnLateUpdate() override;
    void OnTriggerEnter(engine::Collider* other) override;
    void OnTriggerStay(engine::Collider* other) override;
    void onMasterClientSwitched(const net::Player& newMaster) override;

  private:
    // The HUD's flag state and the screen icon over the flag (every peer, every frame).
    void ShowOnScreen();
    void Touch(engine::Collider* other);
    void TouchBots();
    void PickupByBot(engine::Transform* bot, game::Team team, bool announce);
    game::Team CarrierTeam() const;
    void CheckDrop();
    void CheckCapture();
    void Capture(int actor);
    void PutHome();
    bool Send(const char* method, net::ValueArray args);
    bool IsMaster() const;
    int LocalActor() const;
    int SenderOf(const char* call) const;
    void Refuse(const char* call, const std::string& why) const;
    void Announce(const std::string& text, const std::string& team, const std::string& who = {});

    // What this peer has sent and not yet seen come back, so a call goes once per decision.
    bool pickupSent_ = false, dropSent_ = false, returnSent_ = false, captureSent_ = false;
    // The countdown ran out while another peer was master: the next master returns the flag.
    bool returnDue_ = false;
    int carrierView_ = 0;  // view id of the carrier, kept after its object is gone
    bool botPickupSent_ = false;
    net::RoomClient* client_ = nullptr;
    FlagStatusView status_;
    ScreenIconView icon_;
};

}  // namespace orva::game
