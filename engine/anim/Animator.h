// Animator.h -- runs an animator controller on an object: parameters, states with normalised time,
// transitions and cross-fades, layers, state notifications, events, and recorded IK requests.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/AnimatorController.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Quaternion.h"
#include "engine/core/Vector3.h"

namespace orva::engine {

struct AnimatorStateInfo {
    std::string name;
    std::string tag;
    float length = 0;          // seconds the state lasts at speed 1
    float normalizedTime = 0;  // passes 1 after one length; keeps growing
    float speed = 1;
    bool loop = false;
    bool valid = false;
    bool IsName(std::string_view n) const { return valid && name == n; }
    bool IsTag(std::string_view t) const { return valid && tag == t; }
};

enum class AvatarIKGoal { LeftFoot, RightFoot, LeftHand, RightHand };

class Animator : public Component {
  public:
    static void Bind();
    Handle<AnimatorController> controller;
    float speed = 1;
    bool applyRootMotion = false;

    // Uses another controller (states restart at their defaults).
    void SetController(AnimatorController* c);
    bool hasController() const { return static_cast<bool>(controller); }

    // ---- parameters (unknown names and kind mismatches are logged and ignored) ----
    void SetFloat(std::string_view name, float v);
    void SetInteger(std::string_view name, int v);
    void SetBool(std::string_view name, bool v);
    void SetTrigger(std::string_view name);
    void ResetTrigger(std::string_view name);
    float GetFloat(std::string_view name) const;
    int GetInteger(std::string_view name) const;
    bool GetBool(std::string_view name) const;  // triggers read as set / not set
    bool HasParameter(std::string_view name) const;

    // ---- states ----
    // Jumps to a state now (layer -1: the first layer that has it); false (logged) when none does.
    bool Play(std::string_view state, int layer = -1, float normalizedTime = 0);
    // Blends into a state over a fraction of the current state's length, or over seconds.
    bool CrossFade(std::string_view state, float normalizedDuration, int layer = -1,
                   float normalizedOffset = 0);
    bool CrossFadeInFixedTime(std::string_view state, float seconds, int layer = -1,
                              float normalizedOffset = 0);
    AnimatorStateInfo GetCurrentAnimatorStateInfo(int layer) const;
    AnimatorStateInfo GetNextAnimatorStateInfo(int layer) const;  // valid only in a transition
    bool IsInTransition(int layer) const;
    // Parameters back to their defaults, every layer to its default state.
    void Rebind();

    int layerCount() const { return static_cast<int>(layers_.size()); }
    int GetLayerIndex(std::string_view name) const;
    float GetLayerWeight(int layer) const;
    void SetLayerWeight(int layer, float w);

    // Called with (layer, state name) when a state is entered (a transition into it starts) and
    // when it is left (the transition out of it ends).
    using StateFn = std::function<void(int, const std::string&)>;
    void AddStateEnteredListener(StateFn fn) { entered_.push_back(std::move(fn)); }
    void AddStateExitedListener(StateFn fn) { exited_.push_back(std::move(fn)); }

    // ---- inverse kinematics: requests are kept for a renderer; no skeleton is solved ----
    void SetIKPosition(AvatarIKGoal goal, Vector3 p) { ik_[Goal(goal)].position = p; }
    void SetIKRotation(AvatarIKGoal goal, Quaternion q) { ik_[Goal(goal)].rotation = q; }
    void SetIKPositionWeight(AvatarIKGoal goal, float w) { ik_[Goal(goal)].positionWeight = w; }
    void SetIKRotationWeight(AvatarIKGoal goal, float w) { ik_[Goal(goal)].rotationWeight = w; }
    Vector3 GetIKPosition(AvatarIKGoal goal) const { return ik_[Goal(goal)].position; }
    Quaternion GetIKRotation(AvatarIKGoal goal) const { return ik_[Goal(goal)].rotation; }
    float GetIKPositionWeight(AvatarIKGoal goal) const { return ik_[Goal(goal)].positionWeight; }
    float GetIKRotationWeight(AvatarIKGoal goal) const { return ik_[Goal(goal)].rotationWeight; }
    void SetLookAtPosition(Vector3 p) { lookAt_ = p; }
    void SetLookAtWeight(float w) { lookAtWeight_ = w; }
    Vector3 lookAtPosition() const { return lookAt_; }
    float lookAtWeight() const { return lookAtWeight_; }

    // Advances by dtSeconds of game time (times speed); the world's step calls it after Update.
    void Step(float dtSeconds);

    void OnEnable() override;
    void OnDisable() override;

  private:
    struct ParamValue {
        AnimatorParameterType type;
        float f = 0;
        int i = 0;
        bool b = false;
    };
    struct Playing {
        int state = -1;
        float time = 0;  // seconds into the state (already scaled by its speed)
    };
    struct LayerRun {
        Playing current, next;
        bool inTransition = false;
        float transitionElapsed = 0, transitionDuration = 0;
        float weight = 1;
    };
    struct IkGoal {
        Vector3 position;
        Quaternion rotation;
        float positionWeight = 0, rotationWeight = 0;
    };
    static int Goal(AvatarIKGoal g) { return static_cast<int>(g); }
    bool EnsureBound() const;
    ParamValue* Param(std::string_view name, AnimatorParameterType want, bool reading) const;
    float Normalized(int layer, const Playing& p) const;
    AnimatorStateInfo Info(int layer, const Playing& p) const;
    bool Conditions(const AnimatorTransition& t) const;
    void ConsumeTriggers(const AnimatorTransition& t);
    int ResolveLayer(std::string_view state, int layer) const;
    void StartTransition(int layer, int toState, float seconds, float offset);
    void EvaluateTransitions(int layer, float prevNormalized);
    void Advance(int layer, Playing& p, float dt, bool fireEvents);
    void Notify(std::vector<StateFn>& fns, int layer, int state);

    mutable const AnimatorController* bound_ = nullptr;
    mutable std::vector<ParamValue> params_;
    mutable std::vector<LayerRun> layers_;
    std::vector<StateFn> entered_, exited_;
    std::array<IkGoal, 4> ik_{};
    Vector3 lookAt_;
    float lookAtWeight_ = 0;
};

}  // namespace orva::engine
