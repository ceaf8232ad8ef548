/*
 * Runs a state machine per layer over a shared, read-only controller, keeping parameter values and
 * playing positions in the animator itself. Enabled animators join a per-world list that one
 * Update system steps. Each step moves the playing states on, fires the events they pass, then
 * looks for a transition to start; Play and CrossFade change states by hand along the same lines.
 * Public calls go through EnsureBound first, because the run-time arrays match the controller by
 * index and must be rebuilt when it changes. Listeners and event handlers run in the middle of a
 * step.
 */
#include "engine/anim/Animator.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/reflect/Registry.h"

namespace orva::engine {

namespace {
// One per world: handles to the enabled animators, and whether StepAll has been added to that
// world yet.
struct AnimatorList {
    std::vector<Handle<Animator>> items;
    bool installed = false;
};

// Walks a copy of the list and tests each handle again, since an earlier animator may have
// destroyed or disabled a later one. An animator enabled during the pass is not in the copy and
// waits for the next one.
void StepAll(World& w) {
    auto& list = w.Static<AnimatorList>().items;
    std::erase_if(list, [](const Handle<Animator>& a) { return !a; });
    auto snapshot = list;  // an animator's listeners may enable or disable others
    float dt = w.time().deltaTime();
    for (auto& a : snapshot)
        if (a && a->isActiveAndEnabled()) a->Step(dt);
}
}  // namespace

// The first animator enabled in a world installs the system. The flag is not cleared when the list
// empties, so enabling again cannot add StepAll twice.
void Animator::OnEnable() {
    auto& s = world().Static<AnimatorList>();
    if (!s.installed) {
        s.installed = true;
        world().AddSystem(Phase::Update, StepAll, 100);
    }
    s.items.push_back(this);
}

void Animator::OnDisable() {
    auto& list = world().Static<AnimatorList>().items;
    std::erase_if(list, [this](const Handle<Animator>& a) { return !a || a.get() == this; });
}

// Clearing bound_ makes EnsureBound rebuild even when the same controller is set again, so
// parameters and states restart from their defaults.
void Animator::SetController(AnimatorController* c) {
    controller = c;
    bound_ = nullptr;
    EnsureBound();
}

// (Re)builds the run-time state when the controller changed (including a scene load filling the field).
bool Animator::EnsureBound() const {
    const AnimatorController* c = controller.get();
    // Controllers are compared by address, so editing the bound one in place does not trigger a
    // rebuild; Rebind does.
    if (c == bound_) return c != nullptr;
    bound_ = c;
    params_.clear();
    layers_.clear();
    if (!c) return false;
    // params_[i] holds the value of parameters[i]. Param and Conditions find a position in one and
    // use it in the other, so the order must stay the same.
    for (auto& p : c->parameters) params_.push_back({p.type, p.defaultFloat, p.defaultInt, p.defaultBool});
    // Layers match by index too. The default state starts at time 0 without a call to the entered
    // listeners.
    for (auto& l : c->layers) {
        LayerRun run;
        run.weight = l.weight;
        run.current.state = l.DefaultStateIndex();
        layers_.push_back(run);
    }
    return true;
}

// Puts parameters, layer weights and playing states back to the controller's defaults, without
// telling the exited or entered listeners.
void Animator::Rebind() {
    bound_ = nullptr;
    EnsureBound();
}

// ---- parameters ----

Animator::ParamValue* Animator::Param(std::string_view name, AnimatorParameterType want, bool reading) const {
    // Finds a value by name, or logs a warning and returns null. The pointer leads into params_
    // and does not outlive a rebind.
    if (!EnsureBound()) return nullptr;
    const auto& defs = bound_->parameters;
    for (size_t i = 0; i < defs.size(); ++i) {
        if (defs[i].name != name) continue;
        // Writing needs the exact kind, but GetBool may also read a trigger to see whether it is
        // still pending.
        bool fits = defs[i].type == want || (reading && want == AnimatorParameterType::Bool &&
                                             defs[i].type == AnimatorParameterType::Trigger);
        if (!fits) {
            world().log().Warning("Animator parameter '" + std::string(name) + "' is of another kind on " +
                                  gameObject()->name());
            return nullptr;
        }
        return &params_[i];
    }
    world().log().Warning("Animator parameter '" + std::string(name) + "' does not exist on " +
                          gameObject()->name());
    return nullptr;
}

void Animator::SetFloat(std::string_view n, float v) {
    if (auto* p = Param(n, AnimatorParameterType::Float, false)) p->f = v;
}
void Animator::SetInteger(std::string_view n, int v) {
    if (auto* p = Param(n, AnimatorParameterType::Int, false)) p->i = v;
}
void Animator::SetBool(std::string_view n, bool v) {
    if (auto* p = Param(n, AnimatorParameterType::Bool, false)) p->b = v;
}
// The flag stays up until a transition that names it starts, or ResetTrigger lowers it.
void Animator::SetTrigger(std::string_view n) {
    if (auto* p = Param(n, AnimatorParameterType::Trigger, false)) p->b = true;
}
void Animator::ResetTrigger(std::string_view n) {
    if (auto* p = Param(n, AnimatorParameterType::Trigger, false)) p->b = false;
}
float Animator::GetFloat(std::string_view n) const {
    auto* p = Param(n, AnimatorParameterType::Float, true);
    return p ? p->f : 0;
}
int Animator::GetInteger(std::string_view n) const {
    auto* p = Param(n, AnimatorParameterType::Int, true);
    return p ? p->i : 0;
}
bool Animator::GetBool(std::string_view n) const {
    auto* p = Param(n, AnimatorParameterType::Bool, true);
    return p && p->b;
}
bool Animator::HasParameter(std::string_view n) const {
    return EnsureBound() && bound_->FindParameter(n) != nullptr;
}

// ---- state queries ----

float Animator::Normalized(int layer, const Playing& p) const {
    // Time is not wrapped, so a looping 2 second state at 5 seconds gives 2.5: two full loops and
    // a half. A state without length counts as finished (1). The caller has to rule out a negative
    // state first.
    const AnimatorState& s = bound_->layers[layer].states[p.state];
    return s.length > 0 ? p.time / s.length : 1;
}

AnimatorStateInfo Animator::Info(int layer, const Playing& p) const {
    AnimatorStateInfo info;
    if (!EnsureBound() || layer < 0 || layer >= layerCount() || p.state < 0) return info;
    const AnimatorState& s = bound_->layers[layer].states[p.state];
    info.name = s.name;
    info.tag = s.tag;
    // The reported length allows for the state's own speed, so 2 seconds at speed 2 or -2 reads as
    // 1. The animator's overall speed is left out here but included in info.speed.
    info.length = s.speed != 0 ? s.length / std::fabs(s.speed) : s.length;
    info.normalizedTime = Normalized(layer, p);
    info.speed = s.speed * speed;
    info.loop = s.loop;
    info.valid = true;
    return info;
}

AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int layer) const {
    if (!EnsureBound() || layer < 0 || layer >= layerCount()) return {};
    return Info(layer, layers_[layer].current);
}

AnimatorStateInfo Animator::GetNextAnimatorStateInfo(int layer) const {
    if (!EnsureBound() || layer < 0 || layer >= layerCount() || !layers_[layer].inTransition) return {};
    return Info(layer, layers_[layer].next);
}

bool Animator::IsInTransition(int layer) const {
    return EnsureBound() && layer >= 0 && layer < layerCount() && layers_[layer].inTransition;
}

int Animator::GetLayerIndex(std::string_view name) const {
    if (!EnsureBound()) return -1;
    for (int i = 0; i < layerCount(); ++i)
        if (bound_->layers[i].name == name) return i;
    return -1;
}

float Animator::GetLayerWeight(int layer) const {
    return EnsureBound() && layer >= 0 && layer < layerCount() ? layers_[layer].weight : 0;
}

// Changes this animator's copy, not the controller, so a rebind undoes it. An unknown layer is
// ignored.
void Animator::SetLayerWeight(int layer, float w) {
    if (EnsureBound() && layer >= 0 && layer < layerCount())
        layers_[layer].weight = std::clamp(w, 0.0f, 1.0f);
}

// ---- playing ----

int Animator::ResolveLayer(std::string_view state, int layer) const {
    // A layer of 0 or more is the only one checked; a negative one searches all layers and takes
    // the lowest that has the state. Returns -1 when none does.
    if (!EnsureBound()) return -1;
    if (layer >= 0) return layer < layerCount() && bound_->layers[layer].FindState(state) >= 0 ? layer : -1;
    for (int i = 0; i < layerCount(); ++i)
        if (bound_->layers[i].FindState(state) >= 0) return i;
    return -1;
}

void Animator::Notify(std::vector<StateFn>& fns, int layer, int state) {
    if (state < 0) return;
    // The name and the listener list are both copied, because a listener may add or remove
    // listeners or change the controller while the loop runs.
    const std::string name = bound_->layers[layer].states[state].name;
    auto copy = fns;
    for (auto& fn : copy) fn(layer, name);
}

// Cuts to a state at once. Playing the current state again only moves its time and calls no
// listeners.
bool Animator::Play(std::string_view state, int layer, float normalizedTime) {
    int l = ResolveLayer(state, layer);
    if (l < 0) {
        world().log().Warning("Animator has no state '" + std::string(state) + "' on " +
                              gameObject()->name());
        return false;
    }
    LayerRun& run = layers_[l];
    int to = bound_->layers[l].FindState(state);
    int from = run.current.state;
    // The target of a running fade was already announced as entered, so it becomes the state being
    // left. During a fade from A to B, Play("C") reports A exited, B exited, C entered; Play("B")
    // reports only A exited.
    if (run.inTransition) {
        Notify(exited_, l, from);
        from = run.next.state;
        run.inTransition = false;
    }
    const AnimatorState& s = bound_->layers[l].states[to];
    run.current = {to, std::max(0.0f, normalizedTime) * s.length};
    if (from != to) {
        Notify(exited_, l, from);
        Notify(entered_, l, to);
    }
    return true;
}

// Starts a fade on layer l, with offset as a fraction of the target's length. The target is
// reported entered when the fade begins, the source exited only when Step completes it.
void Animator::StartTransition(int l, int to, float seconds, float offset) {
    LayerRun& run = layers_[l];
    if (run.inTransition) {  // a new fade replaces the running one; its target becomes the source
        Notify(exited_, l, run.current.state);
        run.current = run.next;
        run.inTransition = false;
    }
    const AnimatorState& s = bound_->layers[l].states[to];
    // Without a duration there is nothing to blend, so the switch happens here and both listener
    // lists are called, exited first.
    if (seconds <= 0) {
        int from = run.current.state;
        run.current = {to, offset * s.length};
        Notify(exited_, l, from);
        Notify(entered_, l, to);
        return;
    }
    run.next = {to, offset * s.length};
    run.inTransition = true;
    run.transitionElapsed = 0;
    run.transitionDuration = seconds;
    Notify(entered_, l, to);
}

bool Animator::CrossFadeInFixedTime(std::string_view state, float seconds, int layer, float offset) {
    int l = ResolveLayer(state, layer);
    if (l < 0) {
        world().log().Warning("Animator has no state '" + std::string(state) + "' on " +
                              gameObject()->name());
        return false;
    }
    StartTransition(l, bound_->layers[l].FindState(state), seconds, std::max(0.0f, offset));
    return true;
}

bool Animator::CrossFade(std::string_view state, float normalizedDuration, int layer, float offset) {
    int l = ResolveLayer(state, layer);
    // The state was not found; this call fails the same way and is made for its warning.
    if (l < 0) return CrossFadeInFixedTime(state, 0, layer, offset);
    int cur = layers_[l].current.state;
    // The duration is a share of the current state's length: 0.25 of a 2 second state fades for
    // 0.5 seconds. With no current state it is 0, an immediate switch.
    float len = cur >= 0 ? bound_->layers[l].states[cur].length : 0;
    return CrossFadeInFixedTime(state, normalizedDuration * len, l, offset);
}

// ---- stepping ----

bool Animator::Conditions(const AnimatorTransition& t) const {
    for (auto& c : t.conditions) {
        const auto& defs = bound_->parameters;
        auto it = std::find_if(defs.begin(), defs.end(),
                               [&](const AnimatorParameter& p) { return p.name == c.parameter; });
        if (it == defs.end()) return false;
        const ParamValue& v = params_[static_cast<size_t>(it - defs.begin())];
        float x = v.type == AnimatorParameterType::Float ? v.f : static_cast<float>(v.i);
        bool ok = false;
        switch (c.mode) {
            case ConditionMode::If:
                ok = v.b;
                break;
            case ConditionMode::IfNot:
                ok = !v.b;
                break;
            case ConditionMode::Greater:
                ok = x > c.threshold;
                break;
            case ConditionMode::Less:
                ok = x < c.threshold;
                break;
            case ConditionMode::Equals:
                ok = x == c.threshold;
                break;
            case ConditionMode::NotEqual:
                ok = x != c.threshold;
                break;
        }
        if (!ok) return false;
    }
    return true;
}

// A trigger that let a transition through is used up, so it fires that transition once.
void Animator::ConsumeTriggers(const AnimatorTransition& t) {
    const auto& defs = bound_->parameters;
    for (auto& c : t.conditions)
        for (size_t i = 0; i < defs.size(); ++i)
            if (defs[i].name == c.parameter && defs[i].type == AnimatorParameterType::Trigger)
                params_[i].b = false;
}

// Starts at most one transition. Those from any state are tried before those from the current one,
// each group in list order, so order decides priority.
void Animator::EvaluateTransitions(int l, float prevNorm) {
    LayerRun& run = layers_[l];
    const AnimatorLayer& layer = bound_->layers[l];
    if (run.current.state < 0) return;
    const AnimatorState& cur = layer.states[run.current.state];
    float norm = Normalized(l, run.current);
    auto consider = [&](const AnimatorTransition& t, bool any) {
        int to = layer.FindState(t.to);
        if (to < 0) return false;
        // Without this, an any-state transition whose flag stays true would keep restarting its
        // own target.
        if (any && to == run.current.state && !t.canTransitionToSelf) return false;
        // With neither an exit time nor a condition, nothing says when to leave, so the transition
        // is not taken.
        if (!t.hasExitTime && t.conditions.empty()) return false;
        if (t.hasExitTime) {
            bool reached = norm >= t.exitTime;
            // In a loop an exit time below 1 counts only in the step that passes it, so conditions
            // met later wait for the next loop. Going from 2.7 to 3.1 gives a = 0.7 and b = 1.1:
            // exit time 0.9 is passed in this loop, and 0.05 in the next, since 1.1 >= 1.05.
            if (cur.loop && t.exitTime < 1) {
                float a = prevNorm - std::floor(prevNorm), b = norm - std::floor(prevNorm);
                reached = (a < t.exitTime && b >= t.exitTime) || b >= 1 + t.exitTime;
            }
            if (!reached) return false;
        }
        if (!Conditions(t)) return false;
        // Triggers are used up before StartTransition calls the listeners, so one that a listener
        // sets again is kept.
        ConsumeTriggers(t);
        float seconds = t.fixedDuration ? t.duration : t.duration * cur.length;
        StartTransition(l, to, seconds, 0);
        return true;
    };
    for (auto& t : layer.transitions)
        if ((t.from.empty() || t.from == "Any") && consider(t, true)) return;
    for (auto& t : layer.transitions)
        if (t.from == cur.name && consider(t, false)) return;
}

void Animator::Advance(int l, Playing& p, float dt, bool fireEvents) {
    if (p.state < 0) return;
    const AnimatorState& s = bound_->layers[l].states[p.state];
    float before = Normalized(l, p);
    p.time += dt * s.speed;
    if (!fireEvents || s.events.empty() || s.length <= 0) return;
    float after = Normalized(l, p);
    // Events fire each time their point is passed (once per loop for looping states).
    for (const AnimationEvent& e : s.events) {
        // A looping state tests each loop the step touched. From 0.9 to 1.3 with an event at 0.25,
        // k = 0 gives 0.25, already behind, and k = 1 gives 1.25, which fires.
        float lo = s.loop ? std::floor(before) : 0, hi = s.loop ? std::floor(after) : 0;
        for (float k = lo; k <= hi; ++k) {
            float at = k + e.time;
            // The start is excluded and the end included, so an event landing exactly on a step
            // boundary does not fire twice.
            if (before < at && after >= at) {
                std::vector<net::Value> args;
                if (!e.argument.isNull()) args.push_back(e.argument);
                gameObject()->SendMessage(e.function, args);
            }
        }
    }
}

// Scales time by the animator's speed; Advance then applies each state's own.
void Animator::Step(float dt) {
    if (!EnsureBound()) return;
    dt *= speed;
    // Checked again for each layer because events and listeners run in between; if one reassigned
    // the controller field, the remaining layers wait for the rebuild.
    for (int l = 0; l < layerCount() && bound_ == controller.get(); ++l) {
        LayerRun& run = layers_[l];
        // During a fade both states move but only the target fires events. Transitions are not
        // evaluated, so a trigger set now stays pending until the fade is over.
        if (run.inTransition) {
            Advance(l, run.current, dt, false);
            Advance(l, run.next, dt, true);
            // The absolute value lets a fade finish during backward play; at speed 0 it stands
            // still.
            run.transitionElapsed += std::fabs(dt);
            if (run.transitionElapsed >= run.transitionDuration) {
                int from = run.current.state;
                // The target takes over before listeners are told, so a query from one of them
                // sees the finished switch.
                run.current = run.next;
                run.inTransition = false;
                Notify(exited_, l, from);
            }
            continue;
        }
        // Taken before Advance, so EvaluateTransitions can tell whether this step passed an exit
        // time.
        float prev = run.current.state >= 0 ? Normalized(l, run.current) : 0;
        Advance(l, run.current, dt, true);
        EvaluateTransitions(l, prev);
    }
    // A second loop, so the handlers run after every layer has been handled, each call carrying
    // its layer's index.
    for (int l = 0; l < layerCount() && bound_ == controller.get(); ++l) {
        if (!bound_->layers[l].ikPass) continue;
        net::Value arg(l);
        gameObject()->SendMessage("OnAnimatorIK", std::span<const net::Value>(&arg, 1),
                                  SendMessageOptions::DontRequireReceiver);
    }
}

void Animator::Bind() {
    // Only settings are registered as fields. The bound controller, parameter values and layer
    // positions are left out, since EnsureBound rebuilds them from controller.
    reflect::Register<Animator>("Animator")
        .base<Component>()
        .field("controller", &Animator::controller)
        .field("speed", &Animator::speed)
        .field("applyRootMotion", &Animator::applyRootMotion)
        .method("SetTrigger", &Animator::SetTrigger)
        .method("SetBool", &Animator::SetBool)
        .method("SetFloat", &Animator::SetFloat)
        .method("SetInteger", &Animator::SetInteger)
        .method("Rebind", &Animator::Rebind);
}

}  // namespace orva::engine
