// Value conversions of the math types and registration of the engine's own component types.
#include "engine/core/CoreTypes.h"

#include "engine/core/Color.h"
#include "engine/core/Component.h"
#include "engine/core/DataAsset.h"
#include "engine/core/Quaternion.h"
#include "engine/core/Transform.h"
#include "engine/core/Vector2.h"
#include "engine/core/Vector3.h"
#include "engine/reflect/Registry.h"

namespace orva::reflect {

namespace {

using net::ValueArray;
using net::ValueTable;

// Reads n floats from an array of numbers or a table with the given channel names.
bool ReadChannels(const Value& v, float* out, size_t n, const char* const* names, size_t minCount,
                  ReadContext& ctx, const char* what) {
    // An array fills the channels by position. Any size from minCount to n is accepted, and a
    // shorter one leaves the remaining entries of out as the caller set them.
    if (auto* a = v.tryGet<ValueArray>()) {
        if (a->size() < minCount || a->size() > n) {
            ctx.Error(std::string("wrong number of channels for ") + what);
            return false;
        }
        for (size_t i = 0; i < a->size(); ++i) {
            // A failure here can leave earlier channels already written. The callers pass a local
            // array and drop it on false, so the target object keeps its old value.
            if (!(*a)[i].isNumber()) {
                ctx.Error(std::string("non-number channel in ") + what);
                return false;
            }
            out[i] = (*a)[i].asFloat();
        }
        return true;
    }
    if (auto* t = v.tryGet<ValueTable>()) {
        // Goes by the expected names and not by the table's keys, so an unknown key is ignored and
        // minCount plays no part: {"y": 5} read as a Vector3 changes only y.
        for (size_t i = 0; i < n; ++i) {
            auto it = t->find(names[i]);
            if (it == t->end()) continue;  // missing channels keep their default
            if (!it->second.isNumber()) {
                ctx.Error(std::string("non-number channel ") + names[i] + " in " + what);
                return false;
            }
            out[i] = it->second.asFloat();
        }
        return true;
    }
    ctx.Error(std::string("expected ") + what + ", got " + detail::Describe(v));
    return false;
}

}  // namespace

void TypeTraits<engine::Vector2>::Init(TypeInfo& t) {
    t.name = "Vector2", t.kind = TypeKind::Math, t.registered = true;
    t.read = [](const TypeInfo&, void* o, const Value& v, ReadContext& ctx) {
        auto& out = *static_cast<engine::Vector2*>(o);
        // Starts from the current value, so a table that names only x keeps the present y. An
        // array must give both, since minCount is 2.
        float c[2] = {out.x, out.y};
        static const char* const names[] = {"x", "y"};
        if (!ReadChannels(v, c, 2, names, 2, ctx, "Vector2")) return false;
        out = {c[0], c[1]};
        return true;
    };
    t.write = [](const TypeInfo&, const void* o) {
        auto& p = *static_cast<const engine::Vector2*>(o);
        return Value(ValueArray{Value(p.x), Value(p.y)});
    };
}

void TypeTraits<engine::Vector3>::Init(TypeInfo& t) {
    t.name = "Vector3", t.kind = TypeKind::Math, t.registered = true;
    t.read = [](const TypeInfo&, void* o, const Value& v, ReadContext& ctx) {
        auto& out = *static_cast<engine::Vector3*>(o);
        // A value that already holds a vector is copied whole; the comma expression assigns first
        // and then returns true.
        if (auto* p = v.tryGet<net::Vec3Value>()) return out = *p, true;
        float c[3] = {out.x, out.y, out.z};
        static const char* const names[] = {"x", "y", "z"};
        if (!ReadChannels(v, c, 3, names, 3, ctx, "Vector3")) return false;
        out = {c[0], c[1], c[2]};
        return true;
    };
    t.write = [](const TypeInfo&, const void* o) {
        return Value(static_cast<const engine::Vector3*>(o)->toValue());
    };
}

void TypeTraits<engine::Quaternion>::Init(TypeInfo& t) {
    t.name = "Quaternion", t.kind = TypeKind::Math, t.registered = true;
    // A table {"x","y","z"} without "w" or a 3-array reads as Euler angles in degrees.
    t.read = [](const TypeInfo&, void* o, const Value& v, ReadContext& ctx) {
        auto& out = *static_cast<engine::Quaternion*>(o);
        // Copied as it stands, without the normalizing that the four-channel form gets below.
        if (auto* p = v.tryGet<net::QuatValue>()) return out = *p, true;
        if (auto* p = v.tryGet<net::Vec3Value>())
            return out = engine::Quaternion::Euler(p->x, p->y, p->z), true;
        // The form must be settled before reading, as it decides how many channels are asked for.
        // {"y": 90} has no "w" and becomes Euler(0, 90, 0), while [0, 0, 0, 1] has four numbers
        // and is read as a quaternion.
        bool euler = false;
        if (auto* a = v.tryGet<ValueArray>()) euler = a->size() == 3;
        if (auto* tb = v.tryGet<ValueTable>()) euler = !tb->count("w");
        // Starts from fixed values instead of the current rotation, whose x, y and z would be
        // wrong as degrees; an angle missing from a table is therefore 0.
        float c[4] = {0, 0, 0, 1};
        static const char* const names[] = {"x", "y", "z", "w"};
        if (!ReadChannels(v, c, euler ? 3 : 4, names, euler ? 3 : 4, ctx, "Quaternion")) return false;
        out = euler ? engine::Quaternion::Euler(c[0], c[1], c[2])
                    : engine::Quaternion{c[0], c[1], c[2], c[3]}.normalized();
        return true;
    };
    t.write = [](const TypeInfo&, const void* o) {
        return Value(static_cast<const engine::Quaternion*>(o)->toValue());
    };
}

void TypeTraits<engine::Color>::Init(TypeInfo& t) {
    t.name = "Color", t.kind = TypeKind::Math, t.registered = true;
    // Also accepts "RRGGBB" / "RRGGBBAA" text.
    t.read = [](const TypeInfo&, void* o, const Value& v, ReadContext& ctx) {
        auto& out = *static_cast<engine::Color*>(o);
        if (auto* p = v.tryGet<net::ColorValue>()) return out = *p, true;
        if (auto* s = v.tryGet<std::string>()) {
            auto c = engine::Color::FromHex(*s);
            if (!c) {
                ctx.Error("malformed colour " + *s);
                return false;
            }
            return out = *c, true;
        }
        float c[4] = {out.r, out.g, out.b, out.a};
        static const char* const names[] = {"r", "g", "b", "a"};
        if (!ReadChannels(v, c, 4, names, 3, ctx, "Color")) return false;
        out = {c[0], c[1], c[2], c[3]};
        // After a three-number array c[3] still holds the old alpha, so it is made opaque here. A
        // table without "a" is left alone: over a colour with alpha 0.2, [1, 0, 0] gives alpha 1
        // but {"r": 1} keeps 0.2.
        if (auto* a = v.tryGet<ValueArray>(); a && a->size() == 3) out.a = 1;
        return true;
    };
    // Writes a ColorValue, which the reader above accepts by its first test, so the channels are
    // not rounded to bytes as hex text would do.
    t.write = [](const TypeInfo&, const void* o) {
        return Value(static_cast<const engine::Color*>(o)->toValue());
    };
}

}  // namespace orva::reflect

namespace orva::engine {

void RegisterCoreTypes() {
    // The first call runs the initializer and later calls skip it; a thread that arrives meanwhile
    // waits until the three types are bound.
    static const bool once = [] {
        Component::Bind();
        Transform::Bind();
        DataAsset::Bind();
        return true;
    }();
    (void)once;
}

}  // namespace orva::engine
