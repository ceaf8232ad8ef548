// TypeInfo.h -- run-time description of a C++ type: fields, methods, factory, base, and Value conversion.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "net/Value.h"

namespace orva::reflect {

using net::Value;

enum class TypeKind : uint8_t {
    Void,
    Bool,
    Byte,
    Int,
    Long,
    Float,
    Double,
    String,
    Enum,
    Math,       // vectors, rotations, colours: converted by their own read/write
    Value,      // a raw net::Value
    List,       // std::vector<T>
    Record,     // a registered class or struct with fields
    Reference,  // a weak reference to an object resolved by the loader
};

struct TypeInfo;

// Turns a reference written in data (e.g. {"$ref": "id"}) into an object of the wanted type.
class ReferenceResolver {
  public:
    virtual ~ReferenceResolver() = default;
    // On success returns a pointer to an object of exactly `target` (already up-cast), or nullptr with
    // `error` filled.
    virtual void* Resolve(const Value& ref, const TypeInfo& target, std::string& error) = 0;
};

// State of one Value -> object conversion: errors collected with the path where they happened.
struct ReadContext {
    ReferenceResolver* resolver = nullptr;
    std::vector<std::string> errors;
    std::vector<std::string> warnings;  // unknown fields: reported, not fatal
    std::string path;

    void Error(std::string_view message);
    void Warn(std::string_view message);
};

struct FieldInfo {
    std::string name;
    const TypeInfo* type = nullptr;
    std::function<void*(void*)> address;  // object pointer (of the declaring type) -> field pointer
};

// Who may call a method from another peer. A method registered without one is local only: the
// receiving side refuses remote calls to it.
enum class RpcAuthority : uint8_t {
    None,           // not remotely callable
    Owner,          // the peer that controls the object (the master for room objects)
    Master,         // the master client only
    OwnerOrMaster,  // either of the two
    Anyone,         // any peer in the room; the method checks the rest itself
};

const char* RpcAuthorityName(RpcAuthority authority);

struct MethodInfo {
    std::string name;
    RpcAuthority remote = RpcAuthority::None;
    std::vector<const TypeInfo*> params;
    const TypeInfo* result = nullptr;
    // Converts args to the parameter types and calls; the result goes to *result as a Value when
    // result is non-null. Returns false with *error filled on an arity or type mismatch.
    std::function<bool(void* self, std::span<const Value> args, Value* result, std::string* error)> call;
    // Same, but writes the C++ return value into resultStorage (an object of the result type).
    std::function<bool(void* self, std::span<const Value> args, void* resultStorage, std::string* error)>
        callRaw;

    bool Invoke(void* self, std::span<const Value> args, Value* result = nullptr,
                std::string* error = nullptr) const {
        return call(self, args, result, error);
    }
};

struct ListOps {
    size_t (*size)(const void* list) = nullptr;
    void (*resize)(void* list, size_t n) = nullptr;
    void* (*at)(void* list, size_t i) = nullptr;
};

struct TypeInfo {
    std::string name;
    TypeKind kind = TypeKind::Void;
    bool registered = false;  // named in the registry (records), or built in

    // Class hierarchy: base type and the pointer conversion to it (correct with any inheritance).
    const TypeInfo* base = nullptr;
    void* (*toBase)(void*) = nullptr;

    // Factory for default-constructible records; destroy deletes what create made.
    void* (*create)() = nullptr;
    void (*destroy)(void*) = nullptr;

    std::vector<FieldInfo> fields;    // declared on this type only
    std::vector<MethodInfo> methods;  // declared on this type only

    const TypeInfo* element = nullptr;  // lists
    ListOps list;
    const TypeInfo* target = nullptr;                         // references
    std::vector<std::pair<std::string, int32_t>> enumValues;  // enums

    bool (*read)(const TypeInfo& self, void* object, const Value& v, ReadContext& ctx) = nullptr;
    Value (*write)(const TypeInfo& self, const void* object) = nullptr;

    // Free slot for the layer that owns a family of types (the engine marks components here).
    uint32_t userFlags = 0;

    bool IsA(const TypeInfo& other) const;
    // Converts a pointer to this type into a pointer to ancestor `to`; nullptr when not an ancestor.
    void* Upcast(void* object, const TypeInfo& to) const;
    // Looks through this type and its bases; object is converted to the declaring type on the way.
    const FieldInfo* FindField(std::string_view fieldName, void** object = nullptr) const;
    const MethodInfo* FindMethod(std::string_view methodName, void** object = nullptr) const;

    // Value <-> object through read/write; ReadContext collects what went wrong.
    bool Read(void* object, const Value& v, ReadContext& ctx) const {
        return read && read(*this, object, v, ctx);
    }
    Value Write(const void* object) const { return write ? write(*this, object) : Value{}; }

    // Enum helpers.
    const std::string* EnumName(int32_t value) const;
    bool EnumValue(std::string_view enumName, int32_t& out) const;
};

}  // namespace orva::reflect
