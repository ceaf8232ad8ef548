/*
 * Carries out the calls that scene data attaches to a widget event. InvokePersistent resolves the
 * target handle, picks the arguments, then either sets the object's activation itself or searches
 * its components for the named method. A call that cannot be made is logged through Fail and
 * reported as false.
 */
#include "engine/ui/UiEvent.h"

#include "engine/core/World.h"

namespace orva::engine::ui {

namespace {
void Fail(const PersistentCall& call, const std::string& why) {
    // With the target gone there is no world to ask, so the current log is used.
    Logger& log = call.target ? call.target->world().log() : Log::Current();
    log.Error("UI listener " + call.method + " not called: " + why);
}
}  // namespace

bool InvokePersistent(const PersistentCall& call, std::span<const net::Value> eventArgs) {
    GameObject* go = call.target.get();
    if (!go) {
        Fail(call, "its target object is missing or destroyed");
        return false;
    }
    std::vector<net::Value> args;
    // The dynamic flag wins over a fixed argument.
    if (call.dynamic)
        args.assign(eventArgs.begin(), eventArgs.end());
    else if (!call.argument.isNull())
        args.push_back(call.argument);

    // The object's own activation is a common target of buttons.
    if (call.method == "SetActive" && call.component.empty()) {
        const bool* on = args.size() == 1 ? args[0].tryGet<bool>() : nullptr;
        if (!on) {
            Fail(call, "SetActive takes one bool");
            return false;
        }
        go->SetActive(*on);
        return true;
    }
    for (size_t i = 0; i < go->componentCount(); ++i) {
        Component* c = go->componentAt(i);
        if (!c || c->destroyed()) continue;
        // A type name also matches components derived from it: "Selectable" finds a Toggle, which
        // registers Selectable as its base.
        if (!call.component.empty() && !(c->reflectType() && c->reflectType()->name == call.component)) {
            if (!c->reflectType()) continue;
            const reflect::TypeInfo* want = reflect::FindType(call.component);
            if (!want || !c->reflectType()->IsA(*want)) continue;
        }
        void* self = nullptr;
        // Components without the method are skipped; the first that has it decides the result,
        // even when its call fails.
        if (!c->FindMethod(call.method, &self)) continue;
        std::string error;
        if (!c->CallMethod(call.method, args, nullptr, &error)) {
            Fail(call, error + " (on " + go->name() + ")");
            return false;
        }
        return true;
    }
    Fail(call, "no component of " + go->name() + " has it");
    return false;
}

}  // namespace orva::engine::ui
