#include "engine/ui/RichText.h"

#include <charconv>
#include <utility>

namespace orva::engine::ui {

namespace {

struct NamedColor {
    const char* name;
    const char* hex;
};
constexpr NamedColor kNamed[] = {
    {"aqua", "00FFFFFF"},      {"black", "000000FF"},  {"blue", "0000FFFF"},   {"brown", "A52A2AFF"},
    {"cyan", "00FFFFFF"},      {"darkblue", "0000A0FF"}, {"fuchsia", "FF00FFFF"}, {"green", "008000FF"},
    {"grey", "808080FF"},      {"gray", "808080FF"},   {"lightblue", "ADD8E6FF"}, {"lime", "00FF00FF"},
    {"magenta", "FF00FFFF"},   {"maroon", "800000FF"}, {"navy", "000080FF"},   {"olive", "808000FF"},
    {"orange", "FFA500FF"},    {"purple", "800080FF"}, {"red", "FF0000FF"},    {"silver", "C0C0C0FF"},
    {"teal", "008080FF"},      {"white", "FFFFFFFF"},  {"yellow", "FFFF00FF"},
};

enum class TagKind { Bold, Color, Size };

struct Open {
    TagKind kind;
    std::optional<Color> color{};
    int size = 0;
};

struct Style {
    bool bold = false;
    std::optional<Color> color;
    std::optional<int> size;
    bool operator==(const Style&) const = default;
};

Style StyleOf(const std::vector<Open>& stack) {
    Style s;
    for (auto& o : stack) {
        if (o.kind == TagKind::Bold) s.bold = true;
        if (o.kind == TagKind::Color) s.color = o.color;
        if (o.kind == TagKind::Size) s.size = o.size;
    }
    return s;
}

std::optional<int> ParseSize(std::string_view v) {
    int n = 0;
    auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    if (ec != std::errc() || p != v.data() + v.size() || n <= 0 || n > 1000) return std::nullopt;
    return n;
}

// Recognises one tag at text[0] == '<'; returns its length, or 0 when it is no valid tag.
size_t MatchTag(std::string_view text, std::vector<Open>& stack) {
    size_t close = text.find('>');
    if (close == std::string_view::npos) return 0;
    std::string_view body = text.substr(1, close - 1);
    if (body.find('<') != std::string_view::npos) return 0;
    auto closeKind = [&](TagKind k) -> size_t {
        for (size_t i = stack.size(); i-- > 0;) {
            if (stack[i].kind == k) {
                stack.erase(stack.begin() + static_cast<long>(i));
                return close + 1;
            }
        }
        return 0;
    };
    if (body == "b") return stack.push_back({TagKind::Bold}), close + 1;
    if (body == "/b") return closeKind(TagKind::Bold);
    if (body == "/color") return closeKind(TagKind::Color);
    if (body == "/size") return closeKind(TagKind::Size);
    if (body.starts_with("color=")) {
        auto c = ParseRichTextColor(body.substr(6));
        if (!c) return 0;
        stack.push_back({TagKind::Color, c});
        return close + 1;
    }
    if (body.starts_with("size=")) {
        auto n = ParseSize(body.substr(5));
        if (!n) return 0;
        stack.push_back({TagKind::Size, std::nullopt, *n});
        return close + 1;
    }
    return 0;
}

}  // namespace

std::optional<Color> ParseRichTextColor(std::string_view v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    if (v.starts_with('#')) {
        std::string_view hex = v.substr(1);
        if (hex.size() == 3 || hex.size() == 4) {
            std::string full;
            for (char ch : hex) full += std::string(2, ch);
            return Color::FromHex(full);
        }
        if (hex.size() == 6 || hex.size() == 8) return Color::FromHex(hex);
        return std::nullopt;
    }
    for (auto& n : kNamed)
        if (v == n.name) return Color::FromHex(n.hex);
    return std::nullopt;
}

RichTextResult ParseRichText(std::string_view text) {
    RichTextResult out;
    std::vector<Open> stack;
    Style current;
    size_t runStart = 0;
    auto flush = [&] {
        if (out.plain.size() > runStart)
            out.runs.push_back({runStart, out.plain.size() - runStart, current.bold, current.color, current.size});
        runStart = out.plain.size();
    };
    for (size_t i = 0; i < text.size();) {
        if (text[i] == '<') {
            std::vector<Open> trial = stack;
            if (size_t n = MatchTag(text.substr(i), trial)) {
                Style next = StyleOf(trial);
                if (!(next == current)) {
                    flush();
                    current = next;
                }
                stack = std::move(trial);
                i += n;
                continue;
            }
        }
        out.plain += text[i++];
    }
    flush();
    return out;
}

}  // namespace orva::engine::ui
