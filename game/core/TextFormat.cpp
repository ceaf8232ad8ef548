// TextFormat.cpp -- the placeholder scanner.
#include "game/core/TextFormat.h"

#include <cstdio>

namespace orva::game {

namespace {
// Pads only when the pattern is made of zeros alone and the argument is a number; otherwise the
// text comes back unchanged. With "00", 7.6 rounds to 8 and gives "08".
std::string Padded(const FormatArg& arg, std::string_view pattern) {
    bool zeros = !pattern.empty();
    for (char c : pattern) zeros = zeros && c == '0';
    if (!zeros || !arg.isNumber) return arg.text;
    const double rounded = std::round(arg.number);
    // The sign is taken off first so that the zeros go between the minus and the digits: -3 with
    // "00" gives "-03".
    std::string digits = std::to_string(static_cast<long long>(std::fabs(rounded)));
    if (digits.size() < pattern.size()) digits.insert(0, pattern.size() - digits.size(), '0');
    return rounded < 0 ? "-" + digits : digits;
}
}  // namespace

std::string FormatList(std::string_view format, std::initializer_list<FormatArg> args) {
    std::string out;
    out.reserve(format.size() + 16);
    for (size_t i = 0; i < format.size(); ++i) {
        char c = format[i];
        // Doubled braces are handled before placeholders, so "{{0}}" comes out as "{0}" and no
        // argument is used.
        if ((c == '{' || c == '}') && i + 1 < format.size() && format[i + 1] == c) {
            out += c;
            ++i;
            continue;
        }
        if (c != '{') {
            out += c;
            continue;
        }
        size_t close = format.find('}', i);
        if (close == std::string_view::npos) {
            out.append(format.substr(i));
            break;
        }
        std::string_view inner = format.substr(i + 1, close - i - 1);
        std::string_view pattern;
        if (size_t colon = inner.find(':'); colon != std::string_view::npos) {
            pattern = inner.substr(colon + 1);
            inner = inner.substr(0, colon);
        }
        size_t index = 0;
        auto r = std::from_chars(inner.data(), inner.data() + inner.size(), index);
        // The index must fill the whole text before any colon, so "{0x}" is copied as written,
        // braces included.
        if (inner.empty() || r.ec != std::errc() || r.ptr != inner.data() + inner.size() ||
            index >= args.size()) {
            out.append(format.substr(i, close - i + 1));
        } else {
            out += Padded(*(args.begin() + index), pattern);
        }
        // Scanning resumes after the closing brace, so braces inside an inserted argument are
        // never expanded.
        i = close;
    }
    return out;
}

}  // namespace orva::game
