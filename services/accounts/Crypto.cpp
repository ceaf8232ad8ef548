// Crypto.cpp -- thin wrappers over OpenSSL's EVP MD5 and libsodium.
#include "services/accounts/Crypto.h"

#include <openssl/evp.h>
#include <sodium.h>

namespace orva::accounts {
namespace {

// Provides the service's digests, random strings and constant-time comparison. Digests and
// RandomHex pass raw bytes through Hex, which writes two lower-case digits per byte, high half
// first: 0xA7 becomes "a7". The random generators call InitCrypto themselves.
std::string Hex(const unsigned char* p, size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string out(n * 2, '0');
    for (size_t i = 0; i < n; ++i) {
        out[2 * i] = digits[p[i] >> 4];
        out[2 * i + 1] = digits[p[i] & 15];
    }
    return out;
}

}  // namespace

bool InitCrypto() {
    // The static runs sodium_init once, even with several threads; it returns 1 if already
    // initialised, hence >= 0.
    static const bool ok = sodium_init() >= 0;
    return ok;
}

std::string Md5Hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &len, EVP_md5(), nullptr);
    return Hex(digest, len);
}

bool ConstantTimeEquals(std::string_view a, std::string_view b) {
    // Both sides are hashes of public length, so only the content must not leak through timing.
    if (a.size() != b.size()) return false;
    return a.empty() || sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string RandomHex(size_t bytes) {
    InitCrypto();
    std::string raw(bytes, '\0');
    // 16 bytes yield 32 characters.
    randombytes_buf(raw.data(), raw.size());
    return Hex(reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
}

std::string RandomAlnum(size_t length) {
    InitCrypto();
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string out(length, 'A');
    // Subtracting 1 leaves out the terminating null; randombytes_uniform avoids modulo bias.
    for (auto& c : out) c = alphabet[randombytes_uniform(sizeof(alphabet) - 1)];
    return out;
}

std::string TokenDigest(std::string_view token) {
    unsigned char out[32];
    // Unkeyed, so a token always gives the same 64 characters and can be looked up by digest.
    crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char*>(token.data()), token.size(),
                       nullptr, 0);
    return Hex(out, sizeof out);
}

}  // namespace orva::accounts
