/*
 * Forwards a component's calls to its object, its world and the world's task scheduler, and runs
 * registered methods by name. A lookup by name yields both the method and the self pointer to call
 * it with. Methods that return a Task take their own path: the raw call fills a Task, which is
 * then started with this component as owner. Apart from name() and setEnabled(), the forwarders
 * follow gameObject_ unchecked, so the component must be attached first.
 */
#include "engine/core/Component.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/TaskScheduler.h"
#include "engine/core/World.h"
#include "engine/reflect/Registry.h"

namespace orva::engine {

// The world stops a component's tasks when it is destroyed; this covers one freed some other way, so no
// task is left pointing at it.
Component::~Component() {
    // The scheduler is reached through the task, so this does not depend on gameObject_.
    if (firstTask_) firstTask_->scheduler->StopAll(this);
}

Transform* Component::transform() const {
    return gameObject_->transform();
}

World& Component::world() const {
    return gameObject_->world();
}

const std::string& Component::name() const {
    return gameObject_ ? gameObject_->name() : Object::name();
}

const std::string& Component::tag() const {
    return gameObject_->tag();
}

bool Component::CompareTag(std::string_view t) const {
    return gameObject_->CompareTag(t);
}

void Component::setEnabled(bool on) {
    if (enabled_ == on) return;
    enabled_ = on;
    // Comes before the early return, so a subclass's cached state follows the flag even while the
    // component is unattached or dying.
    OnEnabledOrDyingChanged();
    if (!gameObject_ || destroyed() || dying_) return;
    World::Scope scope(gameObject_->world());
    gameObject_->world().RefreshComponent(this);
}

TaskHandle Component::StartTask(Task task) {
    return world().tasks().Start(std::move(task), this);
}

TaskHandle Component::StartTask(std::string_view method, std::span<const net::Value> args) {
    void* self = nullptr;
    const reflect::MethodInfo* m = FindMethod(method, &self);
    std::string error;
    // A method that exists but returns something else is refused too, because callRaw below writes
    // its result into a Task object.
    if (!m || m->result != &reflect::TypeOf<Task>()) {
        world().log().Error("StartTask: no task method " + std::string(method) + " on " + name());
        return {};
    }
    Task task;
    if (!m->callRaw(self, args, &task, &error)) {
        world().log().Error("StartTask " + std::string(method) + ": " + error);
        return {};
    }
    return StartTask(std::move(task));
}
void Component::StopTask(TaskHandle handle) {
    world().tasks().Stop(handle);
}
void Component::StopAllTasks() {
    world().tasks().StopAll(this);
}
bool Component::IsTaskRunning(TaskHandle handle) const {
    return world().tasks().IsRunning(handle);
}

void Component::Invoke(std::string_view method, float delaySeconds) {
    world().tasks().Invoke(this, method, delaySeconds);
}
void Component::InvokeRepeating(std::string_view method, float delaySeconds, float repeatSeconds) {
    world().tasks().Invoke(this, method, delaySeconds, std::max(0.0f, repeatSeconds));
}
void Component::CancelInvoke() {
    world().tasks().CancelInvoke(this);
}
void Component::CancelInvoke(std::string_view method) {
    if (!method.empty()) world().tasks().CancelInvoke(this, method);
}
bool Component::IsInvoking() const {
    return world().tasks().IsInvoking(this);
}
bool Component::IsInvoking(std::string_view method) const {
    return !method.empty() && world().tasks().IsInvoking(this, method);
}

const reflect::MethodInfo* Component::FindMethod(std::string_view method, void** self) const {
    if (!type_) return nullptr;
    // The cast to void* gives the start of the most derived object, which can differ from the
    // address of its Component part under multiple inheritance. The lookup takes &p so it can
    // adjust the pointer to suit the method it finds.
    void* p = dynamic_cast<void*>(const_cast<Component*>(this));
    const reflect::MethodInfo* m = type_->FindMethod(method, &p);
    if (m && self) *self = p;
    return m;
}

bool Component::CallMethod(std::string_view method, std::span<const net::Value> args, net::Value* result,
                           std::string* error) {
    void* self = nullptr;
    const reflect::MethodInfo* m = FindMethod(method, &self);
    if (!m) {
        if (error) *error = "no method " + std::string(method) + " on " + (type_ ? type_->name : "component");
        return false;
    }
    return CallMethod(*m, self, args, result, error);
}

bool Component::CallMethod(const reflect::MethodInfo& m, void* self, std::span<const net::Value> args,
                           net::Value* result, std::string* error) {
    if (m.result != &reflect::TypeOf<Task>()) return m.Invoke(self, args, result, error);
    Task task;
    if (!m.callRaw(self, args, &task, error)) return false;
    // The task's own handle is dropped, so the caller gets an empty value and true even if the
    // task is still waiting.
    if (result) *result = net::Value{};
    StartTask(std::move(task));
    return true;
}

void Component::Bind() {
    reflect::Register<Component>("Component");
}

}  // namespace orva::engine
