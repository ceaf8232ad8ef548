/*
 * Signs an (app, user) pair with a keyed MAC written as hex; checking recomputes the token and
 * compares, so none is stored.
 */
#include "services/chat/ChatToken.h"

#include <sodium.h>

#include <vector>

namespace orva::services::chat {

namespace {

std::vector<unsigned char> Mac(const std::string& secret, const std::string& app, const std::string& user) {
    // Only a negative result is failure: repeated calls return 1.
    if (sodium_init() < 0) return {};
    unsigned char key[crypto_auth_KEYBYTES];
    static_assert(crypto_auth_KEYBYTES == crypto_hash_sha256_BYTES);
    // Fits a secret of any length to the fixed key size.
    crypto_hash_sha256(key, reinterpret_cast<const unsigned char*>(secret.data()), secret.size());
    // The separator cannot occur in either part: app ids and user ids have no control characters.
    std::string text = app + '\n' + user;
    std::vector<unsigned char> mac(crypto_auth_BYTES);
    crypto_auth(mac.data(), reinterpret_cast<const unsigned char*>(text.data()), text.size(), key);
    sodium_memzero(key, sizeof key);
    return mac;
}

}  // namespace

std::string MakeChatToken(const std::string& secret, const std::string& app, const std::string& user) {
    auto mac = Mac(secret, app, user);
    if (mac.empty()) return {};
    // One extra for the zero sodium_bin2hex writes: 32 MAC bytes need 65, then pop_back leaves 64.
    std::string hex(mac.size() * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), mac.data(), mac.size());
    hex.pop_back();
    return hex;
}

bool CheckChatToken(const std::string& secret, const std::string& app, const std::string& user,
                    const std::string& token) {
    auto expected = MakeChatToken(secret, app, user);
    // Without the empty test, a failed sodium_init would let an empty token match; sodium_memcmp
    // needs equal lengths.
    if (expected.empty() || token.size() != expected.size()) return false;
    return sodium_memcmp(expected.data(), token.data(), token.size()) == 0;
}

}  // namespace orva::services::chat
