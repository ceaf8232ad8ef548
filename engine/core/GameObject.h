// GameObject.h -- a scene object: name, tag, layer, activation, its Transform and its components.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"
#include "engine/reflect/TypeOf.h"

namespace orva::engine {

class Scene;
class World;

enum class SendMessageOptions { RequireReceiver, DontRequireReceiver };

class GameObject : public Object, public Pooled {
  public:
    ~GameObject() override;
    using Pooled::operator new;
    using Pooled::operator delete;

    World& world() const { return *world_; }
    Transform* transform() const { return transform_; }
    Scene* scene() const;

    const std::string& tag() const { return tag_; }
    void setTag(std::string t) { tag_ = std::move(t); }
    bool CompareTag(std::string_view t) const { return tag_ == t; }
    int layer() const { return layer_; }
    void setLayer(int l) { layer_ = l; }

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    // Activation propagates to the children: their components get OnEnable / OnDisable.
    void SetActive(bool active);

    // ---- components ----
    // Creates T on this object; Awake and OnEnable run at once when the object is active.
    template <class T, class... Args>
    T* AddComponent(Args&&... args);
    // Creates a component of a registered type; nullptr (logged) when the type is unknown or no
    // component.
    Component* AddComponent(const reflect::TypeInfo& type);
    Component* AddComponent(std::string_view typeName);

    template <class T>
    T* GetComponent() const;
    template <class T>
    std::vector<T*> GetComponents() const;
    // This object first, then its children depth-first; inactive objects only when asked.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    // This object first, then its ancestors.
    template <class T>
    T* GetComponentInParent(bool includeInactive = false) const;
    // By registered type name, subtypes included.
    Component* GetComponent(std::string_view typeName) const;

    // Calls the named registered method on every component of this object that has one (nothing when
    // the object is inactive). Returns whether any received it; with RequireReceiver a miss is logged.
    bool SendMessage(std::string_view method, std::span<const net::Value> args = {},
                     SendMessageOptions options = SendMessageOptions::RequireReceiver);
    // The same on this object and all its active descendants / its ancestors.
    bool BroadcastMessage(std::string_view method, std::span<const net::Value> args = {},
                          SendMessageOptions options = SendMessageOptions::RequireReceiver);
    bool SendMessageUpwards(std::string_view method, std::span<const net::Value> args = {},
                            SendMessageOptions options = SendMessageOptions::RequireReceiver);

    // By index, Transform first; a component destroyed this frame stays listed (reading as destroyed)
    // until the end of the frame, so a walk by index never skips a sibling.
    size_t componentCount() const { return components_.size(); }
    Component* componentAt(size_t i) const { return i < components_.size() ? components_[i].get() : nullptr; }

  private:
    friend class World;
    friend class Transform;
    friend class Component;
    friend class ComponentIndex;
    GameObject(World& world, std::string name);
    Component* Attach(std::unique_ptr<Component> c, const reflect::TypeInfo* type, uint8_t tickMask);
    static const reflect::TypeInfo* RegisteredTypeOf(const reflect::TypeInfo& t);

    bool Deliver(std::string_view method, std::span<const net::Value> args);

    template <class T, class Visit>
    bool VisitChildren(bool includeInactive, Visit&& visit) const;

    World* world_;
    Scene* scene_ = nullptr;
    Transform* transform_ = nullptr;
    std::vector<std::unique_ptr<Component>> components_;
    std::string tag_ = "Untagged";
    int layer_ = 0;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = false;
    bool destroyPending_ = false;
    bool dying_ = false;
    uint64_t indexSeq_ = 0;  // creation order in its world, for the type index
};

// ---- templates ----

// The reflected type of a component class (its name is the registered one once registered).
template <class T>
const reflect::TypeInfo* ComponentTypeOf() {
    return &reflect::TypeOf<T>();
}

template <class T>
T* Component::GetComponent() const {
    return gameObject_->GetComponent<T>();
}

template <class T, class... Args>
T* GameObject::AddComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>, "AddComponent needs a Component");
    static_assert(!std::is_base_of_v<Transform, T>, "an object has exactly one Transform");
    auto c = std::unique_ptr<T>(new (BlockPool::Lane{ComponentTypeOf<T>(), sizeof(T)}) T(std::forward<Args>(args)...));
    T* raw = c.get();
    Attach(std::move(c), ComponentTypeOf<T>(), TickMaskOf<T>());
    return raw;
}

template <class T>
T* GameObject::GetComponent() const {
    for (auto& c : components_) {
        if (c->destroyed()) continue;
        if (auto* t = dynamic_cast<T*>(c.get())) return t;
    }
    return nullptr;
}

template <class T>
std::vector<T*> GameObject::GetComponents() const {
    std::vector<T*> out;
    for (auto& c : components_) {
        if (c->destroyed()) continue;
        if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    }
    return out;
}

template <class T, class Visit>
bool GameObject::VisitChildren(bool includeInactive, Visit&& visit) const {
    if (!includeInactive && !activeInHierarchy_) return false;
    if (visit(this)) return true;
    for (Transform* child : transform_->children()) {
        if (child->gameObject()->template VisitChildren<T>(includeInactive, visit)) return true;
    }
    return false;
}

template <class T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
    T* found = nullptr;
    VisitChildren<T>(includeInactive,
                     [&](const GameObject* go) { return (found = go->GetComponent<T>()) != nullptr; });
    return found;
}

template <class T>
std::vector<T*> GameObject::GetComponentsInChildren(bool includeInactive) const {
    std::vector<T*> out;
    VisitChildren<T>(includeInactive, [&](const GameObject* go) {
        for (T* t : go->GetComponents<T>()) out.push_back(t);
        return false;
    });
    return out;
}

template <class T>
T* GameObject::GetComponentInParent(bool includeInactive) const {
    for (const Transform* t = transform_; t; t = t->parent()) {
        const GameObject* go = t->gameObject();
        if (!includeInactive && !go->activeInHierarchy()) continue;
        if (T* c = go->GetComponent<T>()) return c;
    }
    return nullptr;
}

}  // namespace orva::engine
