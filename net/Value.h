// Value.h -- the one dynamic value type shared by the wire, the services and the engine's reflection.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace orva::net {

// Plain geometric payloads; the engine's math types convert to and from these.
struct Vec3Value {
    float x = 0, y = 0, z = 0;
    bool operator==(const Vec3Value&) const = default;
};
struct QuatValue {
    float x = 0, y = 0, z = 0, w = 1;
    bool operator==(const QuatValue&) const = default;
};
struct ColorValue {
    float r = 0, g = 0, b = 0, a = 1;
    bool operator==(const ColorValue&) const = default;
};

class Value;
using ValueArray = std::vector<Value>;
using ValueTable = std::map<std::string, Value>;  // ordered, so encodings are deterministic
using Bytes = std::vector<uint8_t>;

enum class ValueType : uint8_t {
    Null = 0,
    Bool,
    Byte,
    Int,
    Long,
    Float,
    Double,
    String,
    Vector3,
    Quaternion,
    Color,
    Bytes,
    Array,
    Table,
};

const char* ValueTypeName(ValueType t);

class Value {
  public:
    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool v) : data_(v) {}
    Value(uint8_t v) : data_(v) {}
    Value(int32_t v) : data_(v) {}
    Value(int64_t v) : data_(v) {}
    Value(float v) : data_(v) {}
    Value(double v) : data_(v) {}
    Value(const char* v) : data_(std::string(v)) {}
    Value(std::string v) : data_(std::move(v)) {}
    Value(Vec3Value v) : data_(v) {}
    Value(QuatValue v) : data_(v) {}
    Value(ColorValue v) : data_(v) {}
    Value(Bytes v) : data_(std::move(v)) {}
    Value(ValueArray v) : data_(std::move(v)) {}
    Value(ValueTable v) : data_(std::move(v)) {}

    ValueType type() const { return static_cast<ValueType>(data_.index()); }
    bool isNull() const { return type() == ValueType::Null; }
    bool isNumber() const;  // byte, int, long, float or double
    template <class T>
    bool is() const {
        return std::holds_alternative<T>(data_);
    }

    // Exact access; throws std::bad_variant_access on a type mismatch.
    template <class T>
    const T& get() const {
        return std::get<T>(data_);
    }
    template <class T>
    T& get() {
        return std::get<T>(data_);
    }
    template <class T>
    const T* tryGet() const {
        return std::get_if<T>(&data_);
    }

    // Lenient reads: numbers convert between widths, anything else yields the fallback.
    bool asBool(bool fallback = false) const;
    int32_t asInt(int32_t fallback = 0) const;
    int64_t asLong(int64_t fallback = 0) const;
    float asFloat(float fallback = 0) const;
    double asDouble(double fallback = 0) const;
    std::string asString(const std::string& fallback = {}) const;

    // Table helpers; a missing key reads as null.
    const Value& operator[](const std::string& key) const;
    bool has(const std::string& key) const;

    bool operator==(const Value& o) const { return data_ == o.data_; }
    bool operator!=(const Value& o) const { return !(*this == o); }

    std::string debugString() const;  // compact, for logs and test failures

  private:
    using Storage = std::variant<std::monostate, bool, uint8_t, int32_t, int64_t, float, double, std::string,
                                 Vec3Value, QuatValue, ColorValue, Bytes, ValueArray, ValueTable>;
    Storage data_;
};

}  // namespace orva::net
