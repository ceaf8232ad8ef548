/*
 * Converts between JSON text and net::Value trees. Reading runs a nesting check, the nlohmann
 * parser and then FromJson; writing runs ToJson and then dump(). A failed read returns false with
 * a message in error and leaves out as it was. The trip is not symmetric: vectors, quaternions,
 * colors and bytes are written as ordinary arrays or objects and read back as those, not as their
 * former types.
 */
#include "engine/assets/Json.h"

#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

namespace orva::engine {

using nlohmann::json;

static net::Value FromJson(const json& j) {
    switch (j.type()) {
        case json::value_t::null:
            return {};
        case json::value_t::boolean:
            return net::Value(j.get<bool>());
        // The parser uses this case for negative numbers. The narrower type is taken when it fits:
        // -5 becomes an Int, -3000000000 a Long.
        case json::value_t::number_integer: {
            auto v = j.get<int64_t>();
            if (v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max()) {
                return net::Value(static_cast<int32_t>(v));
            }
            return net::Value(v);
        }
        case json::value_t::number_unsigned: {
            auto v = j.get<uint64_t>();
            if (v <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
                return net::Value(static_cast<int32_t>(v));
            // For example, 3000000000 is above the int32 maximum of 2147483647 and becomes a Long
            // here.
            if (v <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
                return net::Value(static_cast<int64_t>(v));
            // Past the int64 range only a double is left, which may round the low digits.
            return net::Value(static_cast<double>(v));
        }
        case json::value_t::number_float:
            return net::Value(j.get<double>());
        case json::value_t::string:
            return net::Value(j.get<std::string>());
        case json::value_t::array: {
            net::ValueArray a;
            a.reserve(j.size());
            for (auto& e : j) a.push_back(FromJson(e));
            return a;
        }
        case json::value_t::object: {
            net::ValueTable t;
            for (auto& [k, v] : j.items()) t[k] = FromJson(v);
            return t;
        }
        // Binary and discarded values become null; text that parsed successfully yields neither.
        default:
            return {};
    }
}

static json ToJson(const net::Value& v) {
    using net::ValueType;
    switch (v.type()) {
        case ValueType::Null:
            return nullptr;
        case ValueType::Bool:
            return v.get<bool>();
        case ValueType::Byte:
            return v.get<uint8_t>();
        case ValueType::Int:
            return v.get<int32_t>();
        case ValueType::Long:
            return v.get<int64_t>();
        case ValueType::Float:
            return v.get<float>();
        case ValueType::Double:
            return v.get<double>();
        case ValueType::String:
            return v.get<std::string>();
        case ValueType::Vector3: {
            auto& p = v.get<net::Vec3Value>();
            return json::array({p.x, p.y, p.z});
        }
        case ValueType::Quaternion: {
            auto& q = v.get<net::QuatValue>();
            return json{{"x", q.x}, {"y", q.y}, {"z", q.z}, {"w", q.w}};
        }
        case ValueType::Color: {
            auto& c = v.get<net::ColorValue>();
            return json{{"r", c.r}, {"g", c.g}, {"b", c.b}, {"a", c.a}};
        }
        case ValueType::Bytes:
            // dump() writes this as an object with a list of byte numbers and a subtype, not as a
            // string.
            return json::binary(v.get<net::Bytes>());
        case ValueType::Array: {
            json a = json::array();
            for (auto& e : v.get<net::ValueArray>()) a.push_back(ToJson(e));
            return a;
        }
        case ValueType::Table: {
            json o = json::object();
            for (auto& [k, e] : v.get<net::ValueTable>()) o[k] = ToJson(e);
            return o;
        }
    }
    return nullptr;
}

// Deeper nesting than any of our files needs is refused before parsing, so damaged or hostile text
// cannot exhaust the stack of the recursive conversions.
static bool NestingWithin(std::string_view text, int limit) {
    int depth = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            // The character after a backslash is skipped, so an escaped quote does not end the
            // string and brackets behind it stay uncounted.
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        if (c == '"') inString = true;
        if (c == '[' || c == '{') {
            // With a limit of 2, [[1]] passes and [[[1]]] fails at its third bracket.
            if (++depth > limit) return false;
        }
        // Surplus closing brackets take depth below zero; the parser rejects such text afterwards.
        if (c == ']' || c == '}') --depth;
    }
    return true;
}

bool ParseJson(std::string_view text, net::Value& out, std::string& error) {
    if (!NestingWithin(text, kMaxJsonDepth)) {
        error = "JSON nested too deeply";
        return false;
    }
    // With exceptions off, malformed or empty text yields a discarded value, which is tested next.
    json j = json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (j.is_discarded()) {
        error = "malformed JSON";
        return false;
    }
    out = FromJson(j);
    return true;
}

bool ReadJsonFile(const std::filesystem::path& path, net::Value& out, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path.string();
        return false;
    }
    std::stringstream buffer;
    buffer << in.rdbuf();
    if (!ParseJson(buffer.str(), out, error)) {
        error += " in " + path.string();
        return false;
    }
    return true;
}

std::string WriteJson(const net::Value& v, bool pretty) {
    // An indent of -1 puts everything on one line. dump() throws if a string is not valid UTF-8.
    return ToJson(v).dump(pretty ? 2 : -1);
}

}  // namespace orva::engine
