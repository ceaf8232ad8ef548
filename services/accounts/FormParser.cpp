// FormParser.cpp -- percent-decoding with '+' as space; anything malformed is refused, not guessed.
#include "services/accounts/FormParser.h"

namespace orva::accounts {
namespace {

// Splits a form body at '&' and the first '=', then percent-decodes each side into name and value
// pairs kept in arrival order. ParseForm enforces the limits while it decodes and gives up at the
// first bad field, so a caller sees a whole Form or none. Lookups scan the list in order, which
// makes the first of several equal names win.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool Decode(std::string_view in, size_t maxBytes, std::string& out) {
    out.clear();
    for (size_t i = 0; i < in.size(); ++i) {
        char c = in[i];
        if (c == '+')
            c = ' ';
        else if (c == '%') {
            // Both digits must exist: "%41" passes with i = 0 and size 3, while "%4" is refused.
            if (i + 2 >= in.size()) return false;
            int hi = HexValue(in[i + 1]), lo = HexValue(in[i + 2]);
            if (hi < 0 || lo < 0) return false;
            c = static_cast<char>(hi * 16 + lo);
            i += 2;
        }
        out += c;
        // The limit counts decoded bytes, so "%41" costs one.
        if (out.size() > maxBytes) return false;
    }
    return true;
}

}  // namespace

const std::string& Form::get(std::string_view name) const {
    static const std::string empty;
    for (const auto& [k, v] : fields)
        if (k == name) return v;
    return empty;
}

bool Form::has(std::string_view name) const {
    for (const auto& f : fields)
        if (f.first == name) return true;
    return false;
}

std::optional<Form> ParseForm(std::string_view body, const FormLimits& limits, std::string* error) {
    Form form;
    size_t start = 0;
    while (start <= body.size()) {
        size_t end = body.find('&', start);
        if (end == std::string_view::npos) end = body.size();
        std::string_view pair = body.substr(start, end - start);
        start = end + 1;
        // Empty pairs are skipped and not counted, so "a=1&&b=2&" gives two fields.
        if (pair.empty()) {
            if (end == body.size()) break;
            continue;
        }
        if (form.fields.size() >= limits.maxFields) return *error = "too many form fields", std::nullopt;
        size_t eq = pair.find('=');
        std::string name, value;
        // Without '=', eq is npos: the whole pair becomes the name and the value stays "".
        if (!Decode(pair.substr(0, eq), limits.maxNameBytes, name) ||
            (eq != std::string_view::npos && !Decode(pair.substr(eq + 1), limits.maxValueBytes, value)))
            return *error = "malformed or oversized form field", std::nullopt;
        if (name.empty()) return *error = "form field without a name", std::nullopt;
        form.fields.emplace_back(std::move(name), std::move(value));
        if (end == body.size()) break;
    }
    return form;
}

}  // namespace orva::accounts
