// TextFormat.h -- composite formatting of display texts and keys: "{0}", "{1}" ... replaced by the
// arguments in order; "{0:00}" rounds a number and zero-pads it to the digit count; "{{" and "}}" are
// literal braces. A placeholder without an argument is left as written.
#pragma once

#include <charconv>
#include <cmath>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace orva::game {

// One argument: its text and, when it is a number, its value (for the "00" padding).
struct FormatArg {
    std::string text;
    bool isNumber = false;
    double number = 0;

    FormatArg(std::string_view s) : text(s) {}
    FormatArg(const std::string& s) : text(s) {}
    FormatArg(const char* s) : text(s ? s : "") {}
    FormatArg(bool b) : text(b ? "True" : "False") {}
    template <class N>
    requires(std::is_arithmetic_v<N> && !std::is_same_v<N, bool>) FormatArg(N n)
        : isNumber(true), number(static_cast<double>(n)) {
        char buf[64];
        auto r = std::to_chars(buf, buf + sizeof buf, n);
        text.assign(buf, r.ptr);
    }
};

std::string FormatList(std::string_view format, std::initializer_list<FormatArg> args);

template <class... Args>
std::string Format(std::string_view format, const Args&... args) {
    return FormatList(format, {FormatArg(args)...});
}

}  // namespace orva::game
