/*
 * Turns marked-up text into plain text and styled runs in one pass from left to right. At each '<'
 * a tag is either consumed whole, updating the stacks of open tags, or refused, and then the '<'
 * is copied like an ordinary character. The stacks are reduced to the one style in force, and a
 * change of that style closes the current run. Run offsets count bytes of the plain output, not of
 * the marked-up input.
 */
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
    {"aqua", "00FFFFFF"},    {"black", "000000FF"},    {"blue", "0000FFFF"},      {"brown", "A52A2AFF"},
    {"cyan", "00FFFFFF"},    {"darkblue", "0000A0FF"}, {"fuchsia", "FF00FFFF"},   {"green", "008000FF"},
    {"grey", "808080FF"},    {"gray", "808080FF"},     {"lightblue", "ADD8E6FF"}, {"lime", "00FF00FF"},
    {"magenta", "FF00FFFF"}, {"maroon", "800000FF"},   {"navy", "000080FF"},      {"olive", "808000FF"},
    {"orange", "FFA500FF"},  {"purple", "800080FF"},   {"red", "FF0000FF"},       {"silver", "C0C0C0FF"},
    {"teal", "008080FF"},    {"white", "FFFFFFFF"},    {"yellow", "FFFF00FF"},
};

// Open tags by kind; only the innermost of each kind decides the style, so closing a tag closes the
// innermost open tag of its own kind and leaves the others alone.
struct OpenTags {
    // A count rather than a flag, so in "<b><b>x</b>y</b>" the y is still bold.
    int bold = 0;
    std::vector<Color> colors;
    std::vector<int> sizes;
};

struct Style {
    bool bold = false;
    std::optional<Color> color{};
    std::optional<int> size{};
    bool operator==(const Style&) const = default;
};

Style StyleOf(const OpenTags& open) {
    Style s;
    s.bold = open.bold > 0;
    if (!open.colors.empty()) s.color = open.colors.back();
    if (!open.sizes.empty()) s.size = open.sizes.back();
    return s;
}

// The whole value must be a number from 1 to 1000: "12px" stops short of the end and is refused,
// as are 0 and 1001.
std::optional<int> ParseSize(std::string_view v) {
    int n = 0;
    auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    if (ec != std::errc() || p != v.data() + v.size() || n <= 0 || n > 1000) return std::nullopt;
    return n;
}

// Recognises one tag at text[0] == '<' and applies it; returns its length, or 0 (nothing changed)
// when it is no valid tag.
size_t MatchTag(std::string_view text, OpenTags& open) {
    // Another '<' before the '>' ends the attempt, so in "a < b <b>c" the first '<' stays text and
    // the later "<b>" is still found.
    size_t close = text.find_first_of("<>", 1);
    if (close == std::string_view::npos || text[close] != '>') return 0;
    std::string_view body = text.substr(1, close - 1);
    size_t n = close + 1;
    if (body == "b") return ++open.bold, n;
    if (body == "/b") return open.bold > 0 ? (--open.bold, n) : 0;
    if (body == "/color") return open.colors.empty() ? 0 : (open.colors.pop_back(), n);
    if (body == "/size") return open.sizes.empty() ? 0 : (open.sizes.pop_back(), n);
    if (body.starts_with("color=")) {
        auto c = ParseRichTextColor(body.substr(6));
        if (!c) return 0;
        open.colors.push_back(*c);
        return n;
    }
    if (body.starts_with("size=")) {
        auto sz = ParseSize(body.substr(5));
        if (!sz) return 0;
        open.sizes.push_back(*sz);
        return n;
    }
    return 0;
}

}  // namespace

std::optional<Color> ParseRichTextColor(std::string_view v) {
    // One matching pair of quotes is dropped, so "red" in quotes equals red without them; the size
    // check keeps a lone quote from counting as both ends.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    if (v.starts_with('#')) {
        std::string_view hex = v.substr(1);
        if (hex.size() == 3 || hex.size() == 4) {
            std::string full;
            // Short forms double each digit: "F00" becomes "FF0000".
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
    OpenTags open;
    Style current;
    size_t runStart = 0;
    // Closes the run written so far under the old style, so it must be called before current
    // changes. With no new text it adds nothing: "<b><color=red>x" gives a single run.
    auto flush = [&] {
        if (out.plain.size() > runStart)
            out.runs.push_back(
                {runStart, out.plain.size() - runStart, current.bold, current.color, current.size});
        runStart = out.plain.size();
    };
    for (size_t i = 0; i < text.size();) {
        if (text[i] == '<') {
            if (size_t n = MatchTag(text.substr(i), open)) {
                Style next = StyleOf(open);
                if (!(next == current)) {
                    flush();
                    current = next;
                }
                i += n;
                continue;
            }
        }
        out.plain += text[i++];
    }
    // The last run has no style change after it to close it.
    flush();
    return out;
}

}  // namespace orva::engine::ui
