/*
 * Converts colours to and from hex text and blends them; writing rounds each clamped channel to a
 * byte and reading divides the byte by 255, so digits that were parsed come back unchanged when
 * written.
 */
#include "engine/core/Color.h"

#include <cmath>

#include "engine/core/Mathf.h"

namespace orva::engine {

// Clamping first keeps the result in 0 to 255, which two hex digits can hold; 0.5 gives 127.5,
// which lround takes up to 128.
static int ToByte(float c) {
    return static_cast<int>(std::lround(Mathf::Clamp01(c) * 255.0f));
}

static void AppendHexByte(std::string& out, int v) {
    static const char digits[] = "0123456789ABCDEF";
    out.push_back(digits[(v >> 4) & 15]);
    out.push_back(digits[v & 15]);
}

std::string Color::ToHexRGB() const {
    std::string s;
    AppendHexByte(s, ToByte(r));
    AppendHexByte(s, ToByte(g));
    AppendHexByte(s, ToByte(b));
    return s;
}

std::string Color::ToHexRGBA() const {
    std::string s = ToHexRGB();
    AppendHexByte(s, ToByte(a));
    return s;
}

static int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<Color> Color::FromHex(std::string_view text) {
    if (!text.empty() && text[0] == '#') text.remove_prefix(1);
    if (text.size() != 6 && text.size() != 8) return std::nullopt;
    // Alpha starts at 1, so six-digit text, which fills only three channels, comes out opaque.
    float ch[4] = {0, 0, 0, 1};
    for (size_t i = 0; i < text.size() / 2; ++i) {
        int hi = HexDigit(text[2 * i]), lo = HexDigit(text[2 * i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        ch[i] = static_cast<float>(hi * 16 + lo) / 255.0f;
    }
    return Color{ch[0], ch[1], ch[2], ch[3]};
}

Color Color::Lerp(Color x, Color y, float t) {
    t = Mathf::Clamp01(t);
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}

}  // namespace orva::engine
