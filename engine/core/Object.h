// Object.h -- base of everything the engine owns (objects, components, data assets) and weak handles.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

#include "engine/reflect/TypeOf.h"

namespace orva::engine {

class Object;

// Shared between an object and every handle to it; cleared when the object is destroyed.
struct LifeToken {
    Object* object = nullptr;
};

class Object {
  public:
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object();

    virtual const std::string& name() const { return name_; }
    void setName(std::string n) { name_ = std::move(n); }
    // Unique per process, never reused.
    uint64_t instanceId() const { return id_; }
    // True once the object has been destroyed (immediately, or at the end of the frame for Destroy).
    bool destroyed() const { return !token_->object; }
    const std::shared_ptr<LifeToken>& lifeToken() const { return token_; }

  protected:
    Object();
    void MarkDestroyed() { token_->object = nullptr; }

  private:
    std::string name_;
    std::shared_ptr<LifeToken> token_;
    uint64_t id_;
};

// A weak reference: reads as none once the object is destroyed, and never dangles.
template <class T>
class Handle {
  public:
    Handle() = default;
    Handle(std::nullptr_t) {}
    Handle(T* p) : ptr_(p) {
        if (p) token_ = static_cast<const Object*>(p)->lifeToken();
    }
    template <class U>
    requires std::is_convertible_v<U*, T*> Handle(const Handle<U>& o) : Handle(static_cast<T*>(o.get())) {}

    T* get() const { return token_ && token_->object ? ptr_ : nullptr; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    void reset() { *this = Handle(); }

    // A destroyed object equals none, and two handles to destroyed objects are equal.
    template <class U>
    bool operator==(const Handle<U>& o) const {
        return get() == o.get();
    }
    bool operator==(std::nullptr_t) const { return get() == nullptr; }
    bool operator==(const T* p) const { return get() == p; }

  private:
    std::shared_ptr<LifeToken> token_;
    T* ptr_ = nullptr;
};

// True when p is none or destroyed (for raw pointers that may outlive their object in a frame).
inline bool IsAlive(const Object* p) {
    return p && !p->destroyed();
}

}  // namespace orva::engine

namespace orva::reflect {
// A Handle field is a reference: data names its target and the loader's resolver finds it.
template <class T>
struct TypeTraits<engine::Handle<T>> {
    static void Init(TypeInfo& t) {
        t.kind = TypeKind::Reference;
        t.target = &TypeOf<T>();
        t.name = "ref";
        t.registered = true;
        t.read = [](const TypeInfo& self, void* o, const Value& v, ReadContext& ctx) {
            auto& h = *static_cast<engine::Handle<T>*>(o);
            if (v.isNull()) return h.reset(), true;
            if (!ctx.resolver) {
                ctx.Error("reference outside a loader");
                return false;
            }
            std::string error;
            void* p = ctx.resolver->Resolve(v, *self.target, error);
            if (!p) {
                ctx.Error(error.empty() ? "unresolved reference" : error);
                return false;
            }
            h = engine::Handle<T>(static_cast<T*>(p));
            return true;
        };
        // Written as the target's instance id; only meaningful inside one process (cloning).
        t.write = [](const TypeInfo&, const void* o) -> Value {
            auto* p = static_cast<const engine::Handle<T>*>(o)->get();
            if (!p) return Value();
            return Value(net::ValueTable{{"$id", Value(static_cast<int64_t>(p->instanceId()))}});
        };
    }
};
}  // namespace orva::reflect
