// vg_DataBaseUtils.h -- small helpers of the web-service client: digest, keys, numbers, durations.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace orva::game {

class vg_DataBaseUtils {
  public:
    // MD5 of the text reduced to 7-bit ASCII ("?" per character outside it), 32 upper-case hex digits.
    static std::string Md5Sum(const std::string& input);
    // `length` characters drawn by index from the key alphabet; "" for 0 or less.
    static std::string GenerateKey(int length);
    static const std::string& KeyAlphabet();
    // Decimal integer (white space and a sign allowed); 0 with a warning when unparsable.
    static int ToInt(const std::string& str);
    // "HHh:MMm", at least two digits each.
    static std::string TimeFormat(float seconds);
    static bool ContainsAny(const std::string& haystack, const std::vector<std::string>& needles);
    // Replaces the current scene (by name or build index) in the current world.
    static void LoadLevel(const std::string& scene);
    static void LoadLevel(int scene);

    // Where warnings go until the engine's log takes over; defaults to stderr.
    static std::function<void(const std::string&)>& LogWarning();
};

// Strict whole-number parse shared by ToInt and the error-code reader.
bool TryParseInt(const std::string& text, int& out);
// Pieces of `text` split at `separator`, empty pieces kept.
std::vector<std::string> SplitKeepEmpty(const std::string& text, char separator);

}  // namespace orva::game
