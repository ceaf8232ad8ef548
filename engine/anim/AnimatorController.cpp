#include "engine/anim/AnimatorController.h"

#include "engine/anim/Animator.h"
#include "engine/anim/LegacyAnimation.h"
#include "engine/core/Log.h"
#include "engine/reflect/Registry.h"

namespace orva::engine {

int AnimatorLayer::FindState(std::string_view stateName) const {
    for (size_t i = 0; i < states.size(); ++i)
        if (states[i].name == stateName) return static_cast<int>(i);
    return -1;
}

int AnimatorLayer::DefaultStateIndex() const {
    if (states.empty()) return -1;
    int i = defaultState.empty() ? 0 : FindState(defaultState);
    return i < 0 ? 0 : i;
}

const AnimatorParameter* AnimatorController::FindParameter(std::string_view name) const {
    for (auto& p : parameters)
        if (p.name == name) return &p;
    return nullptr;
}

std::vector<std::string> AnimatorController::Validate() const {
    std::vector<std::string> problems;
    for (auto& l : layers) {
        if (!l.defaultState.empty() && l.FindState(l.defaultState) < 0)
            problems.push_back("layer " + l.name + ": no default state " + l.defaultState);
        for (auto& s : l.states)
            if (!(s.length > 0))
                problems.push_back("layer " + l.name + ": state " + s.name + " has no length");
        for (auto& t : l.transitions) {
            if (l.FindState(t.to) < 0)
                problems.push_back("layer " + l.name + ": transition to unknown state " + t.to);
            if (!t.from.empty() && t.from != "Any" && l.FindState(t.from) < 0)
                problems.push_back("layer " + l.name + ": transition from unknown state " + t.from);
            for (auto& c : t.conditions)
                if (!FindParameter(c.parameter))
                    problems.push_back("layer " + l.name + ": condition on unknown parameter " + c.parameter);
        }
    }
    return problems;
}

void AnimatorController::OnLoaded() {
    for (auto& p : Validate()) Log::Error("Animator controller " + name() + ": " + p);
}

void RegisterAnimTypes() {
    static const bool once = [] {
        using reflect::Register;
        Register<AnimatorParameterType>("AnimatorParameterType")
            .values({{"Float", 0}, {"Int", 1}, {"Bool", 2}, {"Trigger", 3}});
        Register<ConditionMode>("ConditionMode")
            .values({{"If", 0}, {"IfNot", 1}, {"Greater", 2}, {"Less", 3}, {"Equals", 4}, {"NotEqual", 5}});
        Register<WrapMode>("WrapMode").values({{"Once", 0}, {"Loop", 1}, {"ClampForever", 2}});
        Register<AnimatorParameter>("AnimatorParameter")
            .field("name", &AnimatorParameter::name)
            .field("type", &AnimatorParameter::type)
            .field("defaultFloat", &AnimatorParameter::defaultFloat)
            .field("defaultInt", &AnimatorParameter::defaultInt)
            .field("defaultBool", &AnimatorParameter::defaultBool);
        Register<AnimationEvent>("AnimationEvent")
            .field("time", &AnimationEvent::time)
            .field("function", &AnimationEvent::function)
            .field("argument", &AnimationEvent::argument);
        Register<AnimatorState>("AnimatorState")
            .field("name", &AnimatorState::name)
            .field("length", &AnimatorState::length)
            .field("speed", &AnimatorState::speed)
            .field("loop", &AnimatorState::loop)
            .field("tag", &AnimatorState::tag)
            .field("events", &AnimatorState::events);
        Register<AnimatorCondition>("AnimatorCondition")
            .field("parameter", &AnimatorCondition::parameter)
            .field("mode", &AnimatorCondition::mode)
            .field("threshold", &AnimatorCondition::threshold);
        Register<AnimatorTransition>("AnimatorTransition")
            .field("from", &AnimatorTransition::from)
            .field("to", &AnimatorTransition::to)
            .field("conditions", &AnimatorTransition::conditions)
            .field("hasExitTime", &AnimatorTransition::hasExitTime)
            .field("exitTime", &AnimatorTransition::exitTime)
            .field("duration", &AnimatorTransition::duration)
            .field("fixedDuration", &AnimatorTransition::fixedDuration)
            .field("canTransitionToSelf", &AnimatorTransition::canTransitionToSelf);
        Register<AnimatorLayer>("AnimatorLayer")
            .field("name", &AnimatorLayer::name)
            .field("weight", &AnimatorLayer::weight)
            .field("defaultState", &AnimatorLayer::defaultState)
            .field("ikPass", &AnimatorLayer::ikPass)
            .field("states", &AnimatorLayer::states)
            .field("transitions", &AnimatorLayer::transitions);
        Register<AnimatorController>("AnimatorController")
            .base<DataAsset>()
            .field("parameters", &AnimatorController::parameters)
            .field("layers", &AnimatorController::layers);
        Register<Animator>("Animator")
            .base<Component>()
            .field("controller", &Animator::controller)
            .field("speed", &Animator::speed)
            .field("applyRootMotion", &Animator::applyRootMotion)
            .method("SetTrigger", &Animator::SetTrigger)
            .method("SetBool", &Animator::SetBool)
            .method("SetFloat", &Animator::SetFloat)
            .method("SetInteger", &Animator::SetInteger)
            .method("Rebind", &Animator::Rebind);
        Register<LegacyClip>("LegacyClip")
            .field("name", &LegacyClip::name)
            .field("length", &LegacyClip::length)
            .field("wrapMode", &LegacyClip::wrapMode)
            .field("events", &LegacyClip::events);
        Register<LegacyAnimation>("Animation")
            .base<Component>()
            .field("clips", &LegacyAnimation::clips)
            .field("clip", &LegacyAnimation::clip)
            .field("playAutomatically", &LegacyAnimation::playAutomatically);
        return true;
    }();
    (void)once;
}

}  // namespace orva::engine
