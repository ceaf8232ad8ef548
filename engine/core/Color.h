// Color.h -- RGBA colour with float channels in [0, 1] and "RRGGBBAA" hex text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/reflect/TypeOf.h"
#include "net/Value.h"

namespace orva::engine {

struct Color {
    float r = 0, g = 0, b = 0, a = 1;

    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_ = 1) : r(r_), g(g_), b(b_), a(a_) {}
    constexpr Color(net::ColorValue c) : r(c.r), g(c.g), b(c.b), a(c.a) {}
    constexpr net::ColorValue toValue() const { return {r, g, b, a}; }
    constexpr operator net::ColorValue() const { return toValue(); }

    static constexpr Color white() { return {1, 1, 1, 1}; }
    static constexpr Color black() { return {0, 0, 0, 1}; }
    static constexpr Color red() { return {1, 0, 0, 1}; }
    static constexpr Color green() { return {0, 1, 0, 1}; }
    static constexpr Color blue() { return {0, 0, 1, 1}; }
    static constexpr Color yellow() { return {1, 0.92f, 0.016f, 1}; }
    static constexpr Color clear() { return {0, 0, 0, 0}; }
    static constexpr Color gray() { return {0.5f, 0.5f, 0.5f, 1}; }

    // Upper-case "RRGGBBAA" (no '#'), channels rounded to bytes.
    std::string ToHexRGBA() const;
    std::string ToHexRGB() const;
    // Accepts "RRGGBB" or "RRGGBBAA", with or without a leading '#'; nothing on malformed text.
    static std::optional<Color> FromHex(std::string_view text);

    static Color Lerp(Color a, Color b, float t);
    bool operator==(const Color&) const = default;
};

}  // namespace orva::engine

// Read from the matching Value, an array of numbers or a table of named channels.
namespace orva::reflect {
template <>
struct TypeTraits<engine::Color> {
    static void Init(TypeInfo& t);
};
}  // namespace orva::reflect
