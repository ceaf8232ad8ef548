// AsciiFold.h -- the 7-bit view of text that account request hashes are computed over, on both ends.
#pragma once

#include <string>

namespace orva::net {

// Folds UTF-8 to the hashing client's view: one "?" per UTF-16 code unit outside ASCII, so a character
// beyond the BMP (two code units) becomes "??" and a malformed byte one "?".
std::string AsciiFold(const std::string& utf8);

}  // namespace orva::net
