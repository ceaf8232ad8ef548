// RoomSecret.h -- the keyed digests behind a room password, shared by the lobby that sets and checks
// it and the relay that admits joins.
#pragma once

#include <string>

#include "net/Value.h"

namespace orva::net {

// What a room publishes for its password: "" for none, otherwise a keyed digest of the room name
// and the password, so the listing never carries the password itself.
std::string RoomPasswordToken(const std::string& roomName, const std::string& password);
// What a client sends at join time; a different key from the listed token, so the listing never
// proves knowledge of the password. Empty for no password.
Bytes RoomJoinSecret(const std::string& roomName, const std::string& password);
// What the relay keeps of a join secret: it never holds the secret itself.
Bytes RoomSecretDigest(const Bytes& secret);
// Constant-time equality of two byte strings (a short-cut on the first differing byte would leak it).
bool SecretsEqual(const void* a, size_t aSize, const void* b, size_t bSize);

}  // namespace orva::net
