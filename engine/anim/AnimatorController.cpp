/*
 * Looks up an animator controller's states and parameters by name and checks its content once it
 * is loaded. OnLoaded logs what Validate finds and changes nothing, so a controller with problems
 * stays in use and code that looks up names has to cope with ones that match nothing.
 */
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

// Gives -1 only for a layer without states. A default name that matches no state falls back to
// index 0, just as an empty one does; Validate is where the bad name gets reported.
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
        // The negated test also catches a NaN length, which a plain <= 0 would let through.
        for (auto& s : l.states)
            if (!(s.length > 0))
                problems.push_back("layer " + l.name + ": state " + s.name + " has no length");
        for (auto& t : l.transitions) {
            if (l.FindState(t.to) < 0)
                problems.push_back("layer " + l.name + ": transition to unknown state " + t.to);
            // An empty source or "Any" stands for no particular state, so neither is looked up.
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

void AnimatorController::Bind() {
    reflect::Register<AnimatorController>("AnimatorController")
        .base<DataAsset>()
        .field("parameters", &AnimatorController::parameters)
        .field("layers", &AnimatorController::layers);
}

}  // namespace orva::engine
