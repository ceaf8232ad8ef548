/*
 * Walks the bytes once, copying ASCII and replacing everything else with question marks.
 */
#include "net/AsciiFold.h"

namespace orva::net {

std::string AsciiFold(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        bool valid = len > 1 && i + len <= s.size();
        for (size_t k = 1; valid && k < len; ++k)
            valid = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
        if (!valid) len = 1;
        out += (valid && len == 4) ? "??" : "?";
        i += len;
    }
    return out;
}

}  // namespace orva::net
