// vg_DataBaseUtils.cpp -- helpers of the web-service client.
#include "game/account/vg_DataBaseUtils.h"

#include <openssl/evp.h>

#include <cmath>
#include <cstdio>
#include <random>

#include "engine/assets/SceneManager.h"
#include "net/AsciiFold.h"

namespace orva::game {

std::function<void(const std::string&)>& vg_DataBaseUtils::LogWarning() {
    static std::function<void(const std::string&)> sink = [](const std::string& m) {
        std::fprintf(stderr, "warning: %s\n", m.c_str());
    };
    return sink;
}

std::string vg_DataBaseUtils::Md5Sum(const std::string& input) {
    std::string ascii = net::AsciiFold(input);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(ascii.data(), ascii.size(), digest, &len, EVP_md5(), nullptr);
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned int i = 0; i < len; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

const std::string& vg_DataBaseUtils::KeyAlphabet() {
    // Kept exactly as shipped: "o", "u" and "w" twice, no "i", "j" or "k".
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghlmnopqrustowuvwxyz";
    return alphabet;
}

std::string vg_DataBaseUtils::GenerateKey(int length) {
    if (length <= 0) return "";
    thread_local std::mt19937 rng{std::random_device{}()};
    const std::string& a = KeyAlphabet();
    std::uniform_int_distribution<size_t> pick(0, a.size() - 1);
    std::string out;
    for (int i = 0; i < length; ++i) out += a[pick(rng)];
    return out;
}

bool TryParseInt(const std::string& text, int& out) {
    size_t b = 0, e = text.size();
    auto space = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    };
    while (b < e && space(text[b])) ++b;
    while (e > b && space(text[e - 1])) --e;
    bool negative = false;
    if (b < e && (text[b] == '+' || text[b] == '-')) negative = text[b++] == '-';
    if (b == e) return false;
    long long v = 0;
    for (size_t i = b; i < e; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        v = v * 10 + (text[i] - '0');
        if (v > 2147483648LL) return false;
    }
    if (negative) v = -v;
    if (v > 2147483647LL || v < -2147483648LL) return false;
    out = static_cast<int>(v);
    return true;
}

int vg_DataBaseUtils::ToInt(const std::string& str) {
    int v = 0;
    if (TryParseInt(str, v)) return v;
    LogWarning()("Can't parse this string: " + str);
    return 0;
}

std::string vg_DataBaseUtils::TimeFormat(float seconds) {
    double total = std::floor(std::max(0.0, static_cast<double>(seconds)));
    long long hours = static_cast<long long>(total / 3600);
    long long minutes = static_cast<long long>(std::fmod(total, 3600) / 60);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%02lldh:%02lldm", hours, minutes);
    return buf;
}

bool vg_DataBaseUtils::ContainsAny(const std::string& haystack, const std::vector<std::string>& needles) {
    for (const auto& n : needles)
        if (haystack.find(n) != std::string::npos) return true;
    return false;
}

void vg_DataBaseUtils::LoadLevel(const std::string& scene) {
    engine::SceneManager::LoadScene(scene);
}

void vg_DataBaseUtils::LoadLevel(int scene) {
    engine::SceneManager::LoadScene(scene);
}

std::vector<std::string> SplitKeepEmpty(const std::string& text, char separator) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t at = text.find(separator, start);
        out.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return out;
        start = at + 1;
    }
}

}  // namespace orva::game
