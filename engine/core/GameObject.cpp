/*
 * Manages one object's components and delivers messages to them by method name. Both AddComponent
 * overloads here end in Attach, which takes ownership, links and indexes the component, then lets
 * the world refresh its state. The message calls differ only in how they choose targets: each goes
 * through Deliver, which tests activation and looks the method up on each component, and then
 * reports a miss. Methods called this way may change the hierarchy or destroy objects, so the
 * wider sends work from a list of weak handles built beforehand.
 */
#include "engine/core/GameObject.h"

#include "engine/core/World.h"
#include "engine/reflect/Registry.h"

namespace orva::engine {

GameObject::GameObject(World& world, std::string name) : world_(&world) {
    setName(std::move(name));
}

GameObject::~GameObject() = default;

// Climbs to the root and reads scene_ there, so a child's own scene_ is not consulted and the cost
// grows with depth. transform_ must already be set.
Scene* GameObject::scene() const {
    const Transform* t = transform_;
    while (t->parent()) t = t->parent();
    return t->gameObject()->scene_;
}

void GameObject::SetActive(bool active) {
    if (activeSelf_ == active || destroyed()) return;
    // The flag changes before the refresh, which must work from the new value.
    activeSelf_ = active;
    World::Scope scope(*world_);
    world_->RefreshHierarchy(this);
}

Component* GameObject::Attach(std::unique_ptr<Component> c, const reflect::TypeInfo* type, uint8_t tickMask) {
    // The raw pointer stays valid after the move below, because only ownership passes to
    // components_.
    Component* raw = c.get();
    raw->gameObject_ = this;
    raw->type_ = type;
    raw->tickMask_ = tickMask;
    // Taking the next number from the world's counter keeps creation order comparable across all
    // its objects.
    raw->indexSeq_ = world_->nextIndexSeq_++;
    components_.push_back(std::move(c));
    if (!destroyed()) world_->index_.Add(raw);
    // The component is still owned and returned here, but not refreshed. With dying_ set and the
    // object not yet destroyed, it has already been indexed above.
    if (dying_ || destroyed()) {
        world_->log().Warning("component added to an object being destroyed: " + name());
        return raw;
    }
    World::Scope scope(*world_);
    world_->RefreshComponent(raw);
    return raw;
}

Component* GameObject::AddComponent(const reflect::TypeInfo& type) {
    if (!(type.userFlags & kComponentTypeFlag) || !type.create) {
        world_->log().Error("not a creatable component type: " + type.name);
        return nullptr;
    }
    if (type.IsA(reflect::TypeOf<Transform>())) {
        world_->log().Error("an object has exactly one Transform: " + type.name);
        return nullptr;
    }
    void* made = type.create();
    // create() returns an untyped pointer to the concrete type, so Upcast has to find the
    // Component base inside it; a plain cast from void* would not adjust the address.
    auto* c = static_cast<Component*>(type.Upcast(made, reflect::TypeOf<Component>()));
    if (!c) {
        // Without a Component pointer there is nothing for a unique_ptr to own, so the type itself
        // must free the instance.
        type.destroy(made);
        world_->log().Error("component type does not name Component as a base: " + type.name);
        return nullptr;
    }
    // The low three bits of userFlags are the tick mask: flags of 13 (binary 1101) give 5.
    return Attach(std::unique_ptr<Component>(c), &type, static_cast<uint8_t>(type.userFlags & 7));
}

Component* GameObject::AddComponent(std::string_view typeName) {
    const reflect::TypeInfo* t = reflect::FindType(typeName);
    if (!t) {
        world_->log().Error("unknown component type: " + std::string(typeName));
        return nullptr;
    }
    return AddComponent(*t);
}

// The first match in attach order wins. An unknown type name gives nullptr without logging, unlike
// AddComponent.
Component* GameObject::GetComponent(std::string_view typeName) const {
    const reflect::TypeInfo* t = reflect::FindType(typeName);
    if (!t) return nullptr;
    for (auto& c : components_) {
        if (!c->destroyed() && c->type_ && c->type_->IsA(*t)) return c.get();
    }
    return nullptr;
}

bool GameObject::Deliver(std::string_view method, std::span<const net::Value> args) {
    if (destroyed() || !activeInHierarchy_) return false;
    bool received = false;
    // A called method may destroy this object; the handle then reads as none and ends the loop.
    Handle<GameObject> self(this);
    // Walking by index survives a called method adding a component, which may reallocate the
    // vector. The size is read again each round, so the newcomer is visited too.
    for (size_t i = 0; i < components_.size() && self; ++i) {
        Component* c = components_[i].get();
        void* target = nullptr;
        const reflect::MethodInfo* m = c->destroyed() ? nullptr : c->FindMethod(method, &target);
        if (!m) continue;
        // Set before the call, so a method that fails still counts as a receiver and logs its own
        // error instead of a miss.
        received = true;
        std::string error;
        if (!c->CallMethod(*m, target, args, nullptr, &error)) {
            world_->log().Error("SendMessage " + std::string(method) + " to " + name() + ": " + error);
        }
    }
    return received;
}

static void ReportMiss(World& w, std::string_view method, const std::string& who, SendMessageOptions options,
                       bool received) {
    if (!received && options == SendMessageOptions::RequireReceiver) {
        w.log().Error("SendMessage " + std::string(method) + " has no receiver on " + who);
    }
}

bool GameObject::SendMessage(std::string_view method, std::span<const net::Value> args,
                             SendMessageOptions options) {
    World::Scope scope(*world_);
    bool received = Deliver(method, args);
    ReportMiss(*world_, method, name(), options, received);
    return received;
}

bool GameObject::BroadcastMessage(std::string_view method, std::span<const net::Value> args,
                                  SendMessageOptions options) {
    World::Scope scope(*world_);
    std::vector<Handle<GameObject>> targets;
    // Returning false keeps the walk going. If this object is inactive the walk yields no targets,
    // which counts as a miss.
    VisitChildren<GameObject>(false, [&](const GameObject* go) {
        targets.emplace_back(const_cast<GameObject*>(go));
        return false;
    });
    bool received = false;
    for (auto& t : targets) {
        // Deliver checks activation again, since an earlier target may have deactivated this one.
        // The |= does not short-circuit, so later targets are still called after a success.
        if (t) received |= t->Deliver(method, args);
    }
    ReportMiss(*world_, method, name(), options, received);
    return received;
}

bool GameObject::SendMessageUpwards(std::string_view method, std::span<const net::Value> args,
                                    SendMessageOptions options) {
    World::Scope scope(*world_);
    std::vector<Handle<GameObject>> targets;
    // Inactive objects are listed too; Deliver skips them, and active ancestors above them still
    // receive the message.
    for (Transform* t = transform_; t; t = t->parent()) targets.emplace_back(t->gameObject());
    bool received = false;
    for (auto& t : targets) {
        if (t) received |= t->Deliver(method, args);
    }
    ReportMiss(*world_, method, name(), options, received);
    return received;
}

}  // namespace orva::engine
