// Crypto.h -- digests, random tokens and comparisons the account service needs (OpenSSL MD5, libsodium).
#pragma once

#include <string>
#include <string_view>

namespace orva::accounts {

// Lower-case hexadecimal MD5 of the bytes as given.
std::string Md5Hex(std::string_view bytes);
// Compares two strings without an early exit on the first differing byte.
bool ConstantTimeEquals(std::string_view a, std::string_view b);
// `bytes` random bytes from the system generator, as lower-case hex.
std::string RandomHex(size_t bytes);
// `length` characters drawn uniformly from A-Z, a-z, 0-9.
std::string RandomAlnum(size_t length);
// Keyless digest used to store tokens (sessions, reset keys) so a leaked table reveals none.
std::string TokenDigest(std::string_view token);
// Calls sodium_init once; false when libsodium cannot start.
bool InitCrypto();

}  // namespace orva::accounts
