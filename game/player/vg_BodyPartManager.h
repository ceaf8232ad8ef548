// vg_BodyPartManager.h -- a character model's hit boxes and its ragdoll at death; on the victim's own peer
// the ragdoll also runs the respawn countdown.
#pragma once

#include <string>
#include <vector>

#include "engine/anim/Animator.h"
#include "engine/core/Component.h"
#include "engine/core/Task.h"
#include "engine/core/Vector3.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"

namespace orva::game {

class vg_PlayerAnimations;
class vg_PlayerDamageManager;

class vg_BodyPartManager : public engine::Component {
  public:
    struct Part {
        std::string name;
        engine::Handle<engine::Collider> m_Collider;
        float m_Multipler = 1;
        bool m_HeatShot = false;
    };

    std::vector<Part> HitBoxs;
    std::vector<engine::Handle<engine::Rigidbody>> mRigidBody;
    bool ApplyVelocityToRagdoll = true;
    engine::Handle<vg_PlayerAnimations> PlayerAnimation;
    engine::Handle<engine::Animator> m_Animator;
    engine::Handle<engine::Transform> RightHand;
    engine::Handle<engine::Transform> PelvisBone;  // the kill camera's target
    engine::Handle<engine::GameObject> KillCameraCache;
    engine::Vector3 Velocity;

    // ---- state a test can read ----
    bool isRagdoll = false;
    bool RespawnRequested = false;

    static void Bind();

    // The body falls: detached, animation off, bodies dynamic; a copy's body removes itself after 10 s.
    void Ragdolled(engine::Vector3 hitPos, bool autoDestroy);
    // The victim's own body: shown, the weapon holder in its hand, then the respawn countdown.
    void SetLocalRagdoll(engine::Vector3 hitPos, engine::Transform* netRoot, engine::Vector3 velocity);

    // Editor operations: list the child colliders as hit boxes; put a vg_BodyPart on each listed one.
    void GetHitBoxes();
    void AddScripts(vg_PlayerDamageManager* owner);

    void Awake() override;
    void Start() override;

  private:
    engine::Task RespawnCount();
};

}  // namespace orva::game
