// TypeOf.h -- TypeOf<T>(): the one TypeInfo of each C++ type, with conversions for built-in kinds.
#pragma once

#include <cmath>
#include <limits>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "engine/reflect/TypeInfo.h"

namespace orva::reflect {

// Customisation point: specialise TypeTraits<T> with `static void Init(TypeInfo&)` to describe a type
// that is neither built in nor a registered record (other layers do this for their math and handle types).
// The primary template describes records: classes that get name, base, fields and methods when registered.
template <class T, class Enable = void>
struct TypeTraits {
    // Stops the build for a pointer or other non-class type without its own specialisation,
    // because the record description needs something it can read by fields and delete.
    static_assert(std::is_class_v<T>, "no TypeTraits for this type");
    static void Init(TypeInfo& t);
};

template <class T>
TypeInfo& MutableTypeOf() {
    // Built on the first call and kept for the life of the program; the language makes other
    // threads wait for that first call. Init must not ask for TypeOf of the same T, which would
    // re-enter this initialiser. The record Init asks for no other type, so a class holding a list
    // of itself does not loop here.
    static TypeInfo info = [] {
        TypeInfo t;
        TypeTraits<T>::Init(t);
        return t;
    }();
    return info;
}

template <class T>
const TypeInfo& TypeOf() {
    // Stripping const and references lets a const std::string& parameter and a std::string field
    // share one description.
    return MutableTypeOf<std::remove_cvref_t<T>>();
}

namespace detail {

bool ReadNumber(const Value& v, double& out);
bool ReadInteger(const Value& v, int64_t& out);  // integral numbers only
std::string Describe(const Value& v);

template <class T>
bool ReadArithmetic(const TypeInfo& self, void* object, const Value& v, ReadContext& ctx) {
    T& out = *static_cast<T*>(object);
    if constexpr (std::is_same_v<T, bool>) {
        // The comma assigns first and then returns true. An integral number is accepted as well: 0
        // gives false, 2 gives true.
        if (auto* b = v.tryGet<bool>()) return out = *b, true;
        int64_t i;
        if (ReadInteger(v, i)) return out = i != 0, true;
    } else if constexpr (std::is_integral_v<T>) {
        int64_t i;
        if (ReadInteger(v, i)) {
            // Compared in 64 bits before narrowing, so 300 for a byte is reported instead of
            // turning into 44, and the object keeps its old value.
            if (i < static_cast<int64_t>(std::numeric_limits<T>::min()) ||
                i > static_cast<int64_t>(std::numeric_limits<T>::max())) {
                ctx.Error("number out of range for " + self.name);
                return false;
            }
            return out = static_cast<T>(i), true;
        }
    } else {
        double d;
        if (ReadNumber(v, d)) return out = static_cast<T>(d), true;
    }
    // Reached when the value has the wrong kind, such as 2.5 for an int; an out-of-range integer
    // has already returned with its own message.
    ctx.Error("expected " + self.name + ", got " + Describe(v));
    return false;
}

template <class T>
Value WriteArithmetic(const TypeInfo&, const void* object) {
    return Value(*static_cast<const T*>(object));
}

bool ReadRecord(const TypeInfo& self, void* object, const Value& v, ReadContext& ctx);
Value WriteRecord(const TypeInfo& self, const void* object);
bool ReadList(const TypeInfo& self, void* object, const Value& v, ReadContext& ctx);
Value WriteList(const TypeInfo& self, const void* object);
bool ReadEnum(const TypeInfo& self, void* object, const Value& v, ReadContext& ctx);
Value WriteEnum(const TypeInfo& self, const void* object);

}  // namespace detail

template <class T>
struct TypeTraits<T, std::enable_if_t<std::is_arithmetic_v<T>>> {
    static void Init(TypeInfo& t) {
        if constexpr (std::is_same_v<T, bool>) {
            t.name = "bool", t.kind = TypeKind::Bool;
        } else if constexpr (std::is_same_v<T, uint8_t>) {
            // Must come before the general integer branch, which would name a uint8_t "int".
            // Through that branch int16_t and int32_t share a name and kind, though each has its
            // own TypeInfo.
            t.name = "byte", t.kind = TypeKind::Byte;
        } else if constexpr (std::is_integral_v<T> && sizeof(T) <= 4) {
            t.name = "int", t.kind = TypeKind::Int;
        } else if constexpr (std::is_integral_v<T>) {
            t.name = "long", t.kind = TypeKind::Long;
        } else if constexpr (std::is_same_v<T, float>) {
            t.name = "float", t.kind = TypeKind::Float;
        } else {
            t.name = "double", t.kind = TypeKind::Double;
        }
        t.registered = true;
        t.read = &detail::ReadArithmetic<T>;
        if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, uint8_t> || std::is_same_v<T, int32_t> ||
                      std::is_same_v<T, int64_t> || std::is_same_v<T, float> || std::is_same_v<T, double>) {
            t.write = &detail::WriteArithmetic<T>;
        } else if constexpr (std::is_integral_v<T> && sizeof(T) <= 4) {
            // Narrower integers go out widened: an int16_t of -5 becomes an int32_t Value of -5.
            t.write = [](const TypeInfo&, const void* o) {
                return Value(static_cast<int32_t>(*static_cast<const T*>(o)));
            };
        } else {
            t.write = [](const TypeInfo&, const void* o) {
                return Value(static_cast<int64_t>(*static_cast<const T*>(o)));
            };
        }
    }
};

template <>
struct TypeTraits<std::string> {
    static void Init(TypeInfo& t);
};

template <>
struct TypeTraits<Value> {
    static void Init(TypeInfo& t);
};

template <>
struct TypeTraits<void> {
    static void Init(TypeInfo& t) { t.name = "void", t.kind = TypeKind::Void, t.registered = true; }
};

template <class E>
struct TypeTraits<E, std::enable_if_t<std::is_enum_v<E>>> {
    static_assert(sizeof(E) <= 4, "enums are stored as 32-bit integers");
    static void Init(TypeInfo& t) {
        t.name = typeid(E).name();
        t.kind = TypeKind::Enum;
        // ReadEnum knows nothing of E and fills a full int32_t, so it gets a local one. Writing
        // straight through o would overrun an enum stored in one byte and overwrite the three
        // bytes after it. The object also stays untouched when the read fails.
        t.read = [](const TypeInfo& self, void* o, const Value& v, ReadContext& ctx) {
            int32_t i = 0;
            if (!detail::ReadEnum(self, &i, v, ctx)) return false;
            *static_cast<E*>(o) = static_cast<E>(i);
            return true;
        };
        t.write = [](const TypeInfo&, const void* o) {
            return Value(static_cast<int32_t>(*static_cast<const E*>(o)));
        };
    }
};

template <class E>
struct TypeTraits<std::vector<E>> {
    // std::vector<bool> packs its elements into bits, which have no address for list.at to return.
    static_assert(!std::is_same_v<E, bool>, "use std::vector<uint8_t> or a record for flags");
    static void Init(TypeInfo& t) {
        // The element type is described first because its name is copied into this one, giving
        // "list<int>" or "list<list<int>>". A later change to the element's name does not reach
        // the copy.
        t.element = &TypeOf<E>();
        t.name = "list<" + t.element->name + ">";
        t.kind = TypeKind::List;
        t.registered = true;
        t.list.size = [](const void* l) { return static_cast<const std::vector<E>*>(l)->size(); };
        t.list.resize = [](void* l, size_t n) { static_cast<std::vector<E>*>(l)->resize(n); };
        // The index is not checked, and the pointer lasts only until the vector reallocates, so
        // fetch it again after a resize.
        t.list.at = [](void* l, size_t i) -> void* { return &(*static_cast<std::vector<E>*>(l))[i]; };
        t.read = &detail::ReadList;
        t.write = &detail::WriteList;
    }
};

template <class T, class Enable>
void TypeTraits<T, Enable>::Init(TypeInfo& t) {
    t.name = typeid(T).name();
    t.kind = TypeKind::Record;
    t.read = &detail::ReadRecord;
    t.write = &detail::WriteRecord;
    // An abstract class, or one without a default constructor, leaves create null, so callers must
    // test it before use.
    if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>) {
        t.create = []() -> void* { return new T(); };
    }
    // p must point to a T made by new, as create does. Since this is set for records that have no
    // create too, every record needs an accessible destructor.
    t.destroy = [](void* p) { delete static_cast<T*>(p); };
}

}  // namespace orva::reflect
