// AnimatorController.h -- a state machine described in content: parameters, layers of states with
// lengths, and transitions on conditions. Loaded as a data asset and shared by every animator using it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/DataAsset.h"
#include "net/Value.h"

namespace orva::engine {

enum class AnimatorParameterType { Float, Int, Bool, Trigger };
enum class ConditionMode { If, IfNot, Greater, Less, Equals, NotEqual };

struct AnimatorParameter {
    std::string name{};
    AnimatorParameterType type = AnimatorParameterType::Float;
    float defaultFloat = 0;
    int defaultInt = 0;
    bool defaultBool = false;
};

// A named call (a method registered on a component of the animated object) at a point of a state
// (normalised time) or of a legacy clip (seconds).
struct AnimationEvent {
    float time = 0;
    std::string function{};
    net::Value argument{};  // null: called without arguments
};

struct AnimatorState {
    std::string name{};
    float length = 1;  // seconds at speed 1
    float speed = 1;
    bool loop = false;
    std::string tag{};
    std::vector<AnimationEvent> events{};
};

struct AnimatorCondition {
    std::string parameter{};
    ConditionMode mode = ConditionMode::If;
    float threshold = 0;
};

struct AnimatorTransition {
    std::string from{};  // "Any" (or empty): from any state
    std::string to{};
    std::vector<AnimatorCondition> conditions{};
    bool hasExitTime = false;
    float exitTime = 1;     // normalised time of the source state
    float duration = 0.1f;  // seconds, or a fraction of the source state's length
    bool fixedDuration = true;
    bool canTransitionToSelf = false;
};

struct AnimatorLayer {
    std::string name{};
    float weight = 1;
    std::string defaultState{};  // empty: the first state
    bool ikPass = false;         // animated objects hear OnAnimatorIK(layer) each update
    std::vector<AnimatorState> states{};
    std::vector<AnimatorTransition> transitions{};

    int FindState(std::string_view stateName) const;  // -1 when absent
    int DefaultStateIndex() const;
};

class AnimatorController : public DataAsset {
  public:
    static void Bind();
    std::vector<AnimatorParameter> parameters{};
    std::vector<AnimatorLayer> layers{};

    const AnimatorParameter* FindParameter(std::string_view name) const;
    // Problems that make the controller unusable in parts (unknown states, parameters), logged on load.
    std::vector<std::string> Validate() const;
    void OnLoaded() override;
};

}  // namespace orva::engine
