// AsciiCase.h -- ASCII-only case folding for keys, hex digests and display labels; bytes outside
// ASCII pass through unchanged (no locale, so both ends of a protocol agree).
#pragma once

#include <string>

namespace orva::net {

inline std::string AsciiLower(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

inline std::string AsciiUpper(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return s;
}

}  // namespace orva::net
