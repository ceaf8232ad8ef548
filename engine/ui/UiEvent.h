// UiEvent.h -- widget events: run-time listeners plus persistent calls wired in scene data by name.
//
// A persistent call names a target object and a method registered on one of its components (or the
// object's own "SetActive"). It passes the event's arguments when `dynamic` is set, its fixed
// `argument` when one is given, and nothing otherwise.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "net/Value.h"

namespace orva::engine::ui {

struct PersistentCall {
    Handle<GameObject> target;
    std::string component;  // optional registered type name, when several components share a method
    std::string method;
    net::Value argument;  // fixed argument; null for none
    bool dynamic = false;
};

// Calls one persistent call; failures (missing target or method, wrong arguments) are logged.
bool InvokePersistent(const PersistentCall& call, std::span<const net::Value> eventArgs);

using ListenerId = uint32_t;

template <class... Args>
class UiEvent {
  public:
    using Fn = std::function<void(Args...)>;

    ListenerId AddListener(Fn fn) {
        listeners_.push_back({++nextId_, std::move(fn)});
        return nextId_;
    }
    void RemoveListener(ListenerId id) {
        for (auto& l : listeners_)
            if (l.id == id) l.fn = nullptr;
    }
    // Run-time listeners only; persistent calls stay, as they belong to the scene.
    void RemoveAllListeners() {
        for (auto& l : listeners_) l.fn = nullptr;
    }
    size_t listenerCount() const {
        size_t n = 0;
        for (auto& l : listeners_) n += l.fn != nullptr;
        return n;
    }

    std::vector<PersistentCall>& persistentCalls() { return persistent_; }
    const std::vector<PersistentCall>& persistentCalls() const { return persistent_; }
    void AddPersistentCall(PersistentCall call) { persistent_.push_back(std::move(call)); }

    // Persistent calls first, then run-time listeners in the order added. A listener added during
    // the call waits for the next one; a removed one is skipped.
    void Invoke(Args... args) {
        if (!persistent_.empty()) {
            std::vector<net::Value> values{ToValue(args)...};
            auto calls = persistent_;
            for (auto& c : calls) InvokePersistent(c, values);
        }
        size_t n = listeners_.size();
        for (size_t i = 0; i < n; ++i) {
            if (!listeners_[i].fn) continue;
            auto fn = listeners_[i].fn;
            fn(args...);
        }
        std::erase_if(listeners_, [](const Listener& l) { return !l.fn; });
    }

  private:
    struct Listener {
        ListenerId id;
        Fn fn;
    };
    template <class A>
    static net::Value ToValue(const A& a) {
        if constexpr (std::is_same_v<A, float>)
            return net::Value(a);
        else if constexpr (std::is_integral_v<A> && !std::is_same_v<A, bool>)
            return net::Value(static_cast<int32_t>(a));
        else
            return net::Value(a);
    }
    std::vector<PersistentCall> persistent_;
    std::vector<Listener> listeners_;
    ListenerId nextId_ = 0;
};

}  // namespace orva::engine::ui

namespace orva::reflect {
// Scene data writes an event as the list of its persistent calls.
template <class... Args>
struct TypeTraits<engine::ui::UiEvent<Args...>> {
    static void Init(TypeInfo& t) {
        t.name = "UiEvent";
        t.kind = TypeKind::List;
        t.registered = true;
        t.element = &TypeOf<engine::ui::PersistentCall>();
        t.read = [](const TypeInfo&, void* o, const Value& v, ReadContext& ctx) {
            auto& e = *static_cast<engine::ui::UiEvent<Args...>*>(o);
            return TypeOf<std::vector<engine::ui::PersistentCall>>().Read(&e.persistentCalls(), v, ctx);
        };
        t.write = [](const TypeInfo&, const void* o) {
            auto& e = *static_cast<const engine::ui::UiEvent<Args...>*>(o);
            return TypeOf<std::vector<engine::ui::PersistentCall>>().Write(&e.persistentCalls());
        };
    }
};
}  // namespace orva::reflect
