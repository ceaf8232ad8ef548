// RoomSecret.cpp -- BLAKE2b (libsodium's generic hash) keyed per use, so one digest never stands in
// for another.
#include "net/RoomSecret.h"

#include <sodium.h>

#include <string_view>

namespace orva::net {

namespace {

// sodium_init returns 1 when the library was already initialised, so only a negative result is a
// failure. The static keeps the first answer.
bool SodiumReady() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

void KeyedHash(unsigned char* out, size_t outSize, const std::string& input, std::string_view key) {
    crypto_generichash(out, outSize, reinterpret_cast<const unsigned char*>(input.data()), input.size(),
                       reinterpret_cast<const unsigned char*>(key.data()), key.size());
}

}  // namespace

// The newline keeps room "ab" with password "c" apart from "a" with "bc". A token is "h1:" plus 64
// hex digits.
std::string RoomPasswordToken(const std::string& roomName, const std::string& password) {
    if (password.empty() || !SodiumReady()) return {};
    unsigned char digest[32];
    KeyedHash(digest, sizeof digest, roomName + '\n' + password, "orva.room.password");
    // Two digits per byte plus the terminating zero that sodium_bin2hex writes.
    char hex[sizeof digest * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return std::string("h1:") + hex;
}

// The raw 32 bytes fit the 1..64 range CheckMessage sets for JoinSecret; an empty result must be
// left out of the message.
Bytes RoomJoinSecret(const std::string& roomName, const std::string& password) {
    if (password.empty() || !SodiumReady()) return {};
    Bytes secret(32);
    KeyedHash(secret.data(), secret.size(), roomName + '\n' + password, "orva.room.join");
    return secret;
}

Bytes RoomSecretDigest(const Bytes& secret) {
    (void)SodiumReady();
    Bytes d(crypto_generichash_BYTES);
    static const char kDomain[] = "orva.relay.join";
    // The length drops the literal's terminating zero from the key.
    crypto_generichash(d.data(), d.size(), secret.data(), secret.size(),
                       reinterpret_cast<const unsigned char*>(kDomain), sizeof kDomain - 1);
    return d;
}

bool SecretsEqual(const void* a, size_t aSize, const void* b, size_t bSize) {
    if (aSize != bSize) return false;
    // Two empty strings are equal without their pointers being read.
    return aSize == 0 || sodium_memcmp(a, b, aSize) == 0;
}

}  // namespace orva::net
