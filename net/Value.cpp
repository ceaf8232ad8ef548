/*
 * Implements the parts of Value that depend on which type it holds. The variant's index doubles as
 * the ValueType, so the methods here switch on type() and then read with get, which cannot
 * mismatch inside the matching case. The lenient reads build on one another: asBool and asFloat go
 * through asDouble, and asInt goes through asLong, so a change to those two reaches the others.
 * Table lookups and debugString work on nested values without copying them first.
 */
#include "net/Value.h"

#include <cstdio>

namespace orva::net {

const char* ValueTypeName(ValueType t) {
    static const char* names[] = {"null",   "bool",    "byte",       "int",   "long",  "float", "double",
                                  "string", "vector3", "quaternion", "color", "bytes", "array", "table"};
    auto i = static_cast<size_t>(t);
    // The bound guards tags that come from a cast; the names must stay in the enum's order, since
    // the tag is the index.
    return i < sizeof(names) / sizeof(names[0]) ? names[i] : "?";
}

bool Value::isNumber() const {
    switch (type()) {
        case ValueType::Byte:
        case ValueType::Int:
        case ValueType::Long:
        case ValueType::Float:
        case ValueType::Double:
            return true;
        default:
            return false;
    }
}

// A stored bool wins, then a number counts as true when it is not zero: Byte 3 gives true, Double
// 0.0 gives false. A string, even "true", yields the fallback.
bool Value::asBool(bool fallback) const {
    if (auto* b = tryGet<bool>()) return *b;
    if (isNumber()) return asDouble() != 0;
    return fallback;
}

double Value::asDouble(double fallback) const {
    switch (type()) {
        case ValueType::Byte:
            return get<uint8_t>();
        case ValueType::Int:
            return get<int32_t>();
        case ValueType::Long:
            // A double holds whole numbers exactly up to 2^53; larger longs are rounded to a
            // neighbour.
            return static_cast<double>(get<int64_t>());
        case ValueType::Float:
            return get<float>();
        case ValueType::Double:
            return get<double>();
        case ValueType::Bool:
            return get<bool>() ? 1 : 0;
        default:
            return fallback;
    }
}

namespace {
// A fractional number as a whole one; one that no int64 holds (NaN, infinite, too large) is no whole
// number at all, and converting it would be undefined.
int64_t WholeOr(double v, int64_t fallback) {
    constexpr double kLimit = 9223372036854775808.0;  // 2^63
    // The lower bound is inclusive because -2^63 is itself an int64, the upper one exclusive
    // because the largest int64 is 2^63 - 1. NaN fails both comparisons.
    return v >= -kLimit && v < kLimit ? static_cast<int64_t>(v) : fallback;
}
}  // namespace

// Fractions are cut toward zero: 2.9 reads as 2 and -2.9 as -2.
int64_t Value::asLong(int64_t fallback) const {
    switch (type()) {
        case ValueType::Byte:
            return get<uint8_t>();
        case ValueType::Int:
            return get<int32_t>();
        case ValueType::Long:
            return get<int64_t>();
        case ValueType::Float:
            return WholeOr(get<float>(), fallback);
        case ValueType::Double:
            return WholeOr(get<double>(), fallback);
        case ValueType::Bool:
            return get<bool>() ? 1 : 0;
        default:
            return fallback;
    }
}

int32_t Value::asInt(int32_t fallback) const {
    // The fallback is handed on to asLong so that a NaN or infinite float yields it too.
    return isNumber() || is<bool>() ? static_cast<int32_t>(asLong(fallback)) : fallback;
}

float Value::asFloat(float fallback) const {
    return isNumber() || is<bool>() ? static_cast<float>(asDouble()) : fallback;
}

std::string Value::asString(const std::string& fallback) const {
    if (auto* s = tryGet<std::string>()) return *s;
    return fallback;
}

const Value& Value::operator[](const std::string& key) const {
    // One shared null stands in for a missing key or a value that is no table, so lookups can be
    // chained: v["a"]["b"] reads as null when "a" is absent.
    static const Value none;
    if (auto* t = tryGet<ValueTable>()) {
        auto it = t->find(key);
        if (it != t->end()) return it->second;
    }
    return none;
}

// Unlike operator[], this tells a key stored with a null value from a key that is missing.
bool Value::has(const std::string& key) const {
    auto* t = tryGet<ValueTable>();
    return t && t->count(key) > 0;
}

std::string Value::debugString() const {
    char buf[96];
    switch (type()) {
        case ValueType::Null:
            return "null";
        case ValueType::Bool:
            return get<bool>() ? "true" : "false";
        case ValueType::Byte:
            return std::to_string(get<uint8_t>()) + "b";
        case ValueType::Int:
            return std::to_string(get<int32_t>());
        case ValueType::Long:
            return std::to_string(get<int64_t>()) + "L";
        case ValueType::Float:
            std::snprintf(buf, sizeof buf, "%gf", get<float>());
            return buf;
        case ValueType::Double:
            std::snprintf(buf, sizeof buf, "%g", get<double>());
            return buf;
        case ValueType::String:
            return "\"" + get<std::string>() + "\"";
        case ValueType::Vector3: {
            auto v = get<Vec3Value>();
            std::snprintf(buf, sizeof buf, "(%g, %g, %g)", v.x, v.y, v.z);
            return buf;
        }
        case ValueType::Quaternion: {
            auto q = get<QuatValue>();
            std::snprintf(buf, sizeof buf, "q(%g, %g, %g, %g)", q.x, q.y, q.z, q.w);
            return buf;
        }
        case ValueType::Color: {
            auto c = get<ColorValue>();
            std::snprintf(buf, sizeof buf, "rgba(%g, %g, %g, %g)", c.r, c.g, c.b, c.a);
            return buf;
        }
        case ValueType::Bytes:
            return "bytes[" + std::to_string(get<Bytes>().size()) + "]";
        case ValueType::Array: {
            std::string s = "[";
            // A length of 1 means that just the opening bracket is there, so no comma is due yet:
            // Int 1 and Byte 2 give "[1, 2b]".
            for (auto& v : get<ValueArray>()) s += (s.size() > 1 ? ", " : "") + v.debugString();
            return s + "]";
        }
        case ValueType::Table: {
            std::string s = "{";
            for (auto& [k, v] : get<ValueTable>())
                s += (s.size() > 1 ? ", " : "") + k + ": " + v.debugString();
            return s + "}";
        }
    }
    return "?";
}

}  // namespace orva::net
