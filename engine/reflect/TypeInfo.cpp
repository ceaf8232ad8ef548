/*
 * Walks type descriptions, keeps the registry of types by name, and converts between Value and C++
 * objects. Conversion recurses through TypeInfo: a record hands each field, and a list each
 * element, to the Read or Write of that item's own type. One ReadContext goes down with the reads
 * and gathers messages under a path such as "items[2].radius". A bad entry makes the whole read
 * return false, but its siblings are still read, so a failed read can leave the object partly
 * updated.
 */
#include "engine/reflect/TypeInfo.h"

#include <cmath>

#include "engine/reflect/Registry.h"
#include "engine/reflect/TypeOf.h"

namespace orva::reflect {

const char* RpcAuthorityName(RpcAuthority authority) {
    switch (authority) {
        case RpcAuthority::None:
            return "none";
        case RpcAuthority::Owner:
            return "owner";
        case RpcAuthority::Master:
            return "master";
        case RpcAuthority::OwnerOrMaster:
            return "owner or master";
        case RpcAuthority::Anyone:
            return "anyone";
    }
    return "none";
}

void ReadContext::Error(std::string_view message) {
    errors.push_back(path.empty() ? std::string(message) : path + ": " + std::string(message));
}

void ReadContext::Warn(std::string_view message) {
    warnings.push_back(path.empty() ? std::string(message) : path + ": " + std::string(message));
}

bool TypeInfo::IsA(const TypeInfo& other) const {
    for (const TypeInfo* t = this; t; t = t->base) {
        if (t == &other) return true;
    }
    return false;
}

// Each toBase step may change the address, because a base subobject need not start where the
// derived object does. The pointer is therefore converted one link at a time, and null comes back
// if the chain ends or lacks a converter before reaching the target.
void* TypeInfo::Upcast(void* object, const TypeInfo& to) const {
    for (const TypeInfo* t = this; t; t = t->base) {
        if (t == &to) return object;
        if (!t->base || !t->toBase) return nullptr;
        object = t->toBase(object);
    }
    return nullptr;
}

// Searches from the derived type towards the root, so a derived field hides a base field of the
// same name. When object is given, it is moved along with the walk and ends as the address that
// the found field's accessor expects. After a miss it may already point at a base subobject, so
// callers should pass a copy.
const FieldInfo* TypeInfo::FindField(std::string_view fieldName, void** object) const {
    for (const TypeInfo* t = this; t; t = t->base) {
        for (auto& f : t->fields) {
            if (f.name == fieldName) return &f;
        }
        if (!t->base) break;
        if (object && *object) *object = t->toBase(*object);
    }
    return nullptr;
}

// Same walk as FindField. The adjusted object matters here because the stored callable casts self
// straight to the type that registered the method.
const MethodInfo* TypeInfo::FindMethod(std::string_view methodName, void** object) const {
    for (const TypeInfo* t = this; t; t = t->base) {
        for (auto& m : t->methods) {
            if (m.name == methodName) return &m;
        }
        if (!t->base) break;
        if (object && *object) *object = t->toBase(*object);
    }
    return nullptr;
}

// If several names share a value, the one listed first wins.
const std::string* TypeInfo::EnumName(int32_t value) const {
    for (auto& [n, v] : enumValues) {
        if (v == value) return &n;
    }
    return nullptr;
}

// Leaves out untouched when the name is unknown, so ReadEnum can pass the field itself.
bool TypeInfo::EnumValue(std::string_view enumName, int32_t& out) const {
    for (auto& [n, v] : enumValues) {
        if (n == enumName) return out = v, true;
    }
    return false;
}

// ---- registry ----

TypeRegistry& TypeRegistry::Instance() {
    // Built on first use, so static initialisers in other source files can register types whatever
    // order they run in.
    static TypeRegistry registry;
    return registry;
}

bool TypeRegistry::Add(TypeInfo& type) {
    // emplace keeps an existing entry, so adding the same TypeInfo again succeeds. Only the
    // address is stored, so the type must outlive its use through the registry.
    auto [it, inserted] = byName_.emplace(type.name, &type);
    if (!inserted && it->second != &type) {
        std::fprintf(stderr, "[error] reflect: type name registered twice: %s\n", type.name.c_str());
        return false;
    }
    return true;
}

const TypeInfo* TypeRegistry::Find(std::string_view name) const {
    auto it = byName_.find(std::string(name));
    return it == byName_.end() ? nullptr : it->second;
}

std::vector<const TypeInfo*> TypeRegistry::All() const {
    std::vector<const TypeInfo*> out;
    // Hash map order is unspecified; sort the result if the order matters.
    for (auto& [n, t] : byName_) out.push_back(t);
    return out;
}

// ---- built-in conversions ----

void TypeTraits<std::string>::Init(TypeInfo& t) {
    t.name = "string";
    t.kind = TypeKind::String;
    t.registered = true;
    t.read = [](const TypeInfo&, void* o, const Value& v, ReadContext& ctx) {
        if (auto* s = v.tryGet<std::string>()) return *static_cast<std::string*>(o) = *s, true;
        ctx.Error("expected string, got " + detail::Describe(v));
        return false;
    };
    t.write = [](const TypeInfo&, const void* o) { return Value(*static_cast<const std::string*>(o)); };
}

void TypeTraits<Value>::Init(TypeInfo& t) {
    t.name = "value";
    t.kind = TypeKind::Value;
    t.registered = true;
    t.read = [](const TypeInfo&, void* o, const Value& v, ReadContext&) {
        return *static_cast<Value*>(o) = v, true;
    };
    t.write = [](const TypeInfo&, const void* o) { return *static_cast<const Value*>(o); };
}

namespace detail {

bool ReadNumber(const Value& v, double& out) {
    if (!v.isNumber()) return false;
    out = v.asDouble();
    return true;
}

bool ReadInteger(const Value& v, int64_t& out) {
    switch (v.type()) {
        case net::ValueType::Byte:
        case net::ValueType::Int:
        case net::ValueType::Long:
            out = v.asLong();
            return true;
        case net::ValueType::Float:
        case net::ValueType::Double: {
            double d = v.asDouble();
            // Only whole numbers pass: 3.0 gives 3, while 3.5, NaN and infinity are refused. The
            // bound stays below 2^63 (about 9.22e18), which keeps the cast defined.
            if (!std::isfinite(d) || d != std::trunc(d) || std::fabs(d) > 9.0e18) return false;
            out = static_cast<int64_t>(d);
            return true;
        }
        default:
            return false;
    }
}

std::string Describe(const Value& v) {
    std::string s = v.debugString();
    // Cuts long text to 57 characters plus three dots, 60 in all.
    if (s.size() > 60) s = s.substr(0, 57) + "...";
    return std::string(net::ValueTypeName(v.type())) + " " + s;
}

// Records are tables keyed by field name; absent keys keep the field's current (default) value.
bool ReadRecord(const TypeInfo& self, void* object, const Value& v, ReadContext& ctx) {
    auto* table = v.tryGet<net::ValueTable>();
    if (!table) {
        ctx.Error("expected a table for " + self.name + ", got " + Describe(v));
        return false;
    }
    bool ok = true;
    std::string saved = ctx.path;
    for (auto& [key, value] : *table) {
        if (!key.empty() && key[0] == '$') continue;  // loader metadata such as "$type"
        // FindField moves this copy to the subobject that declares the field; object must stay put
        // for the next key.
        void* owner = object;
        const FieldInfo* f = self.FindField(key, &owner);
        if (!f) {
            // An unknown key is only a warning and does not make the read fail.
            ctx.Warn("unknown field " + key + " of " + self.name);
            continue;
        }
        ctx.path = saved.empty() ? key : saved + "." + key;
        if (!f->type->Read(f->address(owner), value, ctx)) ok = false;
        ctx.path = saved;
    }
    return ok;
}

Value WriteRecord(const TypeInfo& self, const void* object) {
    net::ValueTable table;
    void* o = const_cast<void*>(object);
    for (const TypeInfo* t = &self; t; t = t->base) {
        for (auto& f : t->fields) {
            // Derived fields are written first, so the count check stops a base field of the same
            // name from replacing one, matching what FindField picks on reading.
            if (!table.count(f.name)) table[f.name] = f.type->Write(f.address(o));
        }
        if (!t->base) break;
        o = t->toBase(o);
    }
    return table;
}

bool ReadList(const TypeInfo& self, void* object, const Value& v, ReadContext& ctx) {
    auto* array = v.tryGet<net::ValueArray>();
    if (!array) {
        ctx.Error("expected an array for " + self.name + ", got " + Describe(v));
        return false;
    }
    // The list must have its final size before the loop, since elements are read in place through
    // at().
    self.list.resize(object, array->size());
    bool ok = true;
    std::string saved = ctx.path;
    for (size_t i = 0; i < array->size(); ++i) {
        ctx.path = saved + "[" + std::to_string(i) + "]";
        if (!self.element->Read(self.list.at(object, i), (*array)[i], ctx)) ok = false;
    }
    ctx.path = saved;
    return ok;
}

Value WriteList(const TypeInfo& self, const void* object) {
    net::ValueArray out;
    void* l = const_cast<void*>(object);
    size_t n = self.list.size(l);
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) out.push_back(self.element->Write(self.list.at(l, i)));
    return out;
}

bool ReadEnum(const TypeInfo& self, void* object, const Value& v, ReadContext& ctx) {
    // The value is stored as 32 bits, so the storage behind object must be that wide.
    int32_t& out = *static_cast<int32_t*>(object);
    int64_t i;
    // Numbers are not checked against the named values: with only 1 and 4 named, 5 is still
    // accepted.
    if (ReadInteger(v, i) && i >= INT32_MIN && i <= INT32_MAX) return out = static_cast<int32_t>(i), true;
    if (auto* s = v.tryGet<std::string>()) {
        if (self.EnumValue(*s, out)) return true;
        ctx.Error("unknown value " + *s + " of " + self.name);
        return false;
    }
    ctx.Error("expected " + self.name + ", got " + Describe(v));
    return false;
}

}  // namespace detail
}  // namespace orva::reflect
