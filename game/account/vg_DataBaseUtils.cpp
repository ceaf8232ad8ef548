// vg_DataBaseUtils.cpp -- helpers of the web-service client.
#include "game/account/vg_DataBaseUtils.h"

#include <cmath>
#include <cstdio>
#include <random>

#include "engine/assets/SceneManager.h"
#include "net/AccountProtocol.h"
#include "net/AsciiCase.h"

namespace orva::game {

// Returns the sink by reference, so assigning to the result replaces it for later calls. The
// assigned function must not be empty, since ToInt calls it unchecked.
std::function<void(const std::string&)>& vg_DataBaseUtils::LogWarning() {
    static std::function<void(const std::string&)> sink = [](const std::string& m) {
        std::fprintf(stderr, "warning: %s\n", m.c_str());
    };
    return sink;
}

std::string vg_DataBaseUtils::Md5Sum(const std::string& input) {
    return net::AsciiUpper(net::account::RequestHash(input, ""));
}

const std::string& vg_DataBaseUtils::KeyAlphabet() {
    // Kept exactly as shipped: "o", "u" and "w" twice, no "i", "j" or "k".
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghlmnopqrustowuvwxyz";
    return alphabet;
}

std::string vg_DataBaseUtils::GenerateKey(int length) {
    if (length <= 0) return "";
    // Each thread seeds its own generator once and carries on its sequence from call to call, so
    // no lock is needed.
    thread_local std::mt19937 rng{std::random_device{}()};
    const std::string& a = KeyAlphabet();
    // Both bounds are inclusive, hence size - 1. Indexes are equally likely, so a letter listed
    // twice is drawn twice as often.
    std::uniform_int_distribution<size_t> pick(0, a.size() - 1);
    std::string out;
    for (int i = 0; i < length; ++i) out += a[pick(rng)];
    return out;
}

// Leaves `out` untouched when the text does not parse.
bool TryParseInt(const std::string& text, int& out) {
    int32_t v = 0;
    if (!net::account::ParseWireInt(text, v)) return false;
    out = v;
    return true;
}

// The result 0 can mean the text "0" or a failure; callers that must tell them apart use
// TryParseInt.
int vg_DataBaseUtils::ToInt(const std::string& str) {
    int v = 0;
    if (TryParseInt(str, v)) return v;
    LogWarning()("Can't parse this string: " + str);
    return 0;
}

// Seconds are dropped and hours do not wrap at a day: 3725 gives "01h:02m" and 90000 gives
// "25h:00m". Negative input counts as 0.
std::string vg_DataBaseUtils::TimeFormat(float seconds) {
    double total = std::floor(std::max(0.0, static_cast<double>(seconds)));
    long long hours = static_cast<long long>(total / 3600);
    long long minutes = static_cast<long long>(std::fmod(total, 3600) / 60);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%02lldh:%02lldm", hours, minutes);
    return buf;
}

// An empty list gives false, while an empty needle matches every text.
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

// There is always one piece more than there are separators: "a;;b" gives "a", "" and "b", and an
// empty text gives one empty piece.
std::vector<std::string> SplitKeepEmpty(const std::string& text, char separator) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t at = text.find(separator, start);
        out.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return out;
        // After a trailing separator this equals the text's length, which substr accepts, so the
        // last piece is empty.
        start = at + 1;
    }
}

}  // namespace orva::game
