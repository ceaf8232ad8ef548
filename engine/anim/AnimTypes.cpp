/*
 * Describes the animation enums, records and classes to the reflection registry by name. The whole
 * list sits in the initialiser of a function-local static, so the first call runs it and later
 * calls do nothing. Enums and small records come before the larger records that hold them, up to
 * the layer with its states and transitions.
 */
#include "engine/anim/AnimTypes.h"

#include "engine/anim/Animator.h"
#include "engine/anim/AnimatorController.h"
#include "engine/anim/LegacyAnimation.h"
#include "engine/reflect/Registry.h"

namespace orva::engine {

void RegisterAnimTypes() {
    static const bool once = [] {
        using reflect::Register;
        Register<AnimatorParameterType>("AnimatorParameterType")
            .values({{"Float", 0}, {"Int", 1}, {"Bool", 2}, {"Trigger", 3}});
        // The numbers are written out by hand, apart from the C++ enum, so the two lists have to
        // change together. If and IfNot read a flag; the other four compare a number with the
        // condition's threshold.
        Register<ConditionMode>("ConditionMode")
            .values({{"If", 0}, {"IfNot", 1}, {"Greater", 2}, {"Less", 3}, {"Equals", 4}, {"NotEqual", 5}});
        Register<WrapMode>("WrapMode").values({{"Once", 0}, {"Loop", 1}, {"ClampForever", 2}});
        Register<AnimatorParameter>("AnimatorParameter")
            .field("name", &AnimatorParameter::name)
            .field("type", &AnimatorParameter::type)
            .field("defaultFloat", &AnimatorParameter::defaultFloat)
            .field("defaultInt", &AnimatorParameter::defaultInt)
            .field("defaultBool", &AnimatorParameter::defaultBool);
        // For an AnimatorState, time is a fraction of the state's length, not seconds: 0.5 in a 2
        // second state is passed at 1 second.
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
        // An empty from, or "Any", matches whichever state is playing. duration is in seconds when
        // fixedDuration is set, otherwise a share of the source state's length.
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
        AnimatorController::Bind();
        Animator::Bind();
        Register<LegacyClip>("LegacyClip")
            .field("name", &LegacyClip::name)
            .field("length", &LegacyClip::length)
            .field("wrapMode", &LegacyClip::wrapMode)
            .field("events", &LegacyClip::events);
        LegacyAnimation::Bind();
        return true;
    }();
    (void)once;
}

}  // namespace orva::engine
