// Registry.h -- the process-wide type registry and the builder any layer uses to register its types.
//
//   orva::reflect::Register<Probe>("Probe")
//       .base<orva::engine::Component>()
//       .field("Speed", &Probe::Speed)
//       .method("Jump", &Probe::Jump);
//
// Registration is usually done from a static initialiser in the class's own .cpp (ORVA_REGISTER)
// or from a layer's explicit Register...Types() function; nothing in the engine knows the names.
#pragma once

#include <cstdio>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/reflect/TypeOf.h"

namespace orva::reflect {

class TypeRegistry {
  public:
    static TypeRegistry& Instance();

    // Adds a named type; a second, different type under the same name is refused (returns false).
    bool Add(TypeInfo& type);
    const TypeInfo* Find(std::string_view name) const;
    std::vector<const TypeInfo*> All() const;

  private:
    std::unordered_map<std::string, TypeInfo*> byName_;
};

inline const TypeInfo* FindType(std::string_view name) {
    return TypeRegistry::Instance().Find(name);
}

namespace detail {

template <class A>
using ArgStorage = std::remove_cvref_t<A>;

// Converts each argument and calls fn; the tuple of arguments lives on the stack.
template <class C, class R, class Fn, class... A, size_t... I>
bool CallWithValues(Fn fn, void* self, std::span<const Value> args, R* result, std::string* error,
                    std::index_sequence<I...>) {
    if (args.size() != sizeof...(A)) {
        if (error)
            *error =
                "expected " + std::to_string(sizeof...(A)) + " arguments, got " + std::to_string(args.size());
        return false;
    }
    std::tuple<ArgStorage<A>...> converted;
    ReadContext ctx;
    bool ok = true;
    ((ok = ok && TypeOf<A>().Read(&std::get<I>(converted), args[I], ctx)), ...);
    if (!ok) {
        if (error) *error = ctx.errors.empty() ? "argument conversion failed" : ctx.errors.front();
        return false;
    }
    C* obj = static_cast<C*>(self);
    if constexpr (std::is_void_v<R>) {
        (obj->*fn)(std::get<I>(converted)...);
    } else if (result) {
        *result = (obj->*fn)(std::get<I>(converted)...);
    } else {
        (void)(obj->*fn)(std::get<I>(converted)...);
    }
    return true;
}

template <class C, class R, class Fn, class... A>
void FillMethod(MethodInfo& m, Fn fn) {
    m.params = {&TypeOf<A>()...};
    m.result = &TypeOf<R>();
    m.callRaw = [fn](void* self, std::span<const Value> args, void* storage, std::string* error) {
        return CallWithValues<C, R, Fn, A...>(
            fn, self, args, static_cast<std::conditional_t<std::is_void_v<R>, void, R>*>(storage), error,
            std::index_sequence_for<A...>{});
    };
    m.call = [fn](void* self, std::span<const Value> args, Value* result, std::string* error) {
        if constexpr (std::is_void_v<R>) {
            if (result) *result = Value{};
            return CallWithValues<C, void, Fn, A...>(fn, self, args, nullptr, error,
                                                     std::index_sequence_for<A...>{});
        } else if constexpr (std::is_copy_constructible_v<R> && std::is_default_constructible_v<R>) {
            if (!result)
                return CallWithValues<C, R, Fn, A...>(fn, self, args, nullptr, error,
                                                      std::index_sequence_for<A...>{});
            R r{};
            if (!CallWithValues<C, R, Fn, A...>(fn, self, args, &r, error, std::index_sequence_for<A...>{}))
                return false;
            *result = TypeOf<R>().Write(&r);
            return true;
        } else {
            // Results that are no values (e.g. a task) are only reachable through callRaw.
            R* none = nullptr;
            (void)result;
            return CallWithValues<C, R, Fn, A...>(fn, self, args, none, error,
                                                  std::index_sequence_for<A...>{});
        }
    };
}

}  // namespace detail

// Lets the layer that owns a family of classes mark them when they are registered.
template <class T, class Enable = void>
struct RegistrationHook {
    static void Apply(TypeInfo&) {}
};

template <class T>
class TypeBuilder {
  public:
    explicit TypeBuilder(std::string name) : type_(MutableTypeOf<T>()) {
        type_.name = std::move(name);
        type_.registered = true;
        RegistrationHook<T>::Apply(type_);
        TypeRegistry::Instance().Add(type_);
    }

    template <class B>
    TypeBuilder& base() {
        static_assert(std::is_base_of_v<B, T> && !std::is_same_v<B, T>, "base must be a base class");
        type_.base = &MutableTypeOf<B>();
        type_.toBase = [](void* p) -> void* { return static_cast<B*>(static_cast<T*>(p)); };
        return *this;
    }

    // A serialisable field; member may be declared on T or one of its bases.
    template <class F, class C>
    TypeBuilder& field(std::string name, F C::*member) {
        static_assert(std::is_base_of_v<C, T>, "field must belong to the type");
        FieldInfo f;
        f.name = std::move(name);
        f.type = &TypeOf<F>();
        f.address = [member](void* o) -> void* { return &(static_cast<C*>(static_cast<T*>(o))->*member); };
        Replace(type_.fields, std::move(f));
        return *this;
    }

    // A method callable by name with Value arguments.
    template <class R, class C, class... A>
    TypeBuilder& method(std::string name, R (C::*fn)(A...)) {
        return AddMethod<R, C, A...>(std::move(name), fn);
    }
    template <class R, class C, class... A>
    TypeBuilder& method(std::string name, R (C::*fn)(A...) const) {
        return AddMethod<R, C, A...>(std::move(name), fn);
    }

    // A method other peers may call through a network view, and who may send it.
    template <class R, class C, class... A>
    TypeBuilder& rpc(std::string name, R (C::*fn)(A...), RpcAuthority authority) {
        AddMethod<R, C, A...>(name, fn);
        MarkRemote(name, authority);
        return *this;
    }
    template <class R, class C, class... A>
    TypeBuilder& rpc(std::string name, R (C::*fn)(A...) const, RpcAuthority authority) {
        AddMethod<R, C, A...>(name, fn);
        MarkRemote(name, authority);
        return *this;
    }

    // Names of an enum's values, for data written by name.
    TypeBuilder& values(
        std::initializer_list<std::pair<const char*, int32_t>> list) requires std::is_enum_v<T> {
        for (auto& [n, v] : list) type_.enumValues.emplace_back(n, v);
        return *this;
    }

    TypeBuilder& flags(uint32_t f) {
        type_.userFlags |= f;
        return *this;
    }

    TypeInfo& info() { return type_; }

  private:
    template <class R, class C, class... A, class Fn>
    TypeBuilder& AddMethod(std::string name, Fn fn) {
        static_assert(std::is_base_of_v<C, T>, "method must belong to the type");
        MethodInfo m;
        m.name = std::move(name);
        // The stored self is always a T*; convert it to the declaring class first.
        detail::FillMethod<T, R, Fn, A...>(m, fn);
        Replace(type_.methods, std::move(m));
        return *this;
    }

    void MarkRemote(const std::string& name, RpcAuthority authority) {
        for (auto& m : type_.methods)
            if (m.name == name) m.remote = authority;
    }

    template <class Item>
    static void Replace(std::vector<Item>& items, Item item) {
        for (auto& existing : items) {
            if (existing.name == item.name) {
                existing = std::move(item);
                return;
            }
        }
        items.push_back(std::move(item));
    }

    TypeInfo& type_;
};

template <class T>
TypeBuilder<T> Register(std::string name) {
    return TypeBuilder<T>(std::move(name));
}

}  // namespace orva::reflect

#define ORVA_REFLECT_CONCAT_(a, b) a##b
#define ORVA_REFLECT_CONCAT(a, b) ORVA_REFLECT_CONCAT_(a, b)
// Runs a registration block at start-up: ORVA_REGISTER { orva::reflect::Register<X>("X").field(...); }
// The block must live in a translation unit that the program links (e.g. the class's own .cpp).
#define ORVA_REGISTER                                                                   \
    static void ORVA_REFLECT_CONCAT(orvaRegister_, __LINE__)();                         \
    [[maybe_unused]] static const bool ORVA_REFLECT_CONCAT(orvaRegistered_, __LINE__) = \
        (ORVA_REFLECT_CONCAT(orvaRegister_, __LINE__)(), true);                         \
    static void ORVA_REFLECT_CONCAT(orvaRegister_, __LINE__)()
