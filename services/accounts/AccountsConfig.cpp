// AccountsConfig.cpp -- defaults and JSON reading of the account service settings.
#include "services/accounts/AccountsConfig.h"

#include <filesystem>
#include <fstream>

namespace orva::accounts {
namespace {

using net::account::kScripts;

// "http://host:port/a/b/" -> "/a/b/"; keeps whatever follows the authority.
std::string PathOfUrl(const std::string& url) {
    size_t scheme = url.find("://");
    size_t start = scheme == std::string::npos ? 0 : url.find('/', scheme + 3);
    if (start == std::string::npos) return "/";
    return url.substr(start);
}

// Accepts 1 to 64 letters, digits, underscores or hyphens. The name becomes part of a request
// path, so slashes and dots must stay out. The cast is needed because isalnum is undefined for
// negative char values.
bool ValidScriptName(const std::string& s) {
    if (s.empty() || s.size() > 64) return false;
    for (char c : s)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-')) return false;
    return true;
}

}  // namespace

// scriptPath looks names up with at(), which throws on a missing entry, so the map is filled
// before any setting is read.
AccountsConfig::AccountsConfig() {
    for (const auto& f : kScripts) scripts[f.script] = f.defaultName;
}

// Overwrites just the settings the asset holds as strings. A missing or differently typed entry is
// skipped silently and the current value stays, unlike in FromJson, where a wrong type is an
// error.
void AccountsConfig::applyClientAsset(const nlohmann::json& file) {
    // The asset file is {"type": ..., "fields": {...}}; a bare fields object is read the same way.
    const nlohmann::json& asset = file.is_object() && file.contains("fields") ? file["fields"] : file;
    if (!asset.is_object()) return;
    if (asset.contains("PhpHostPath") && asset["PhpHostPath"].is_string())
        basePath = PathOfUrl(asset["PhpHostPath"].get<std::string>());
    if (asset.contains("SecretKey") && asset["SecretKey"].is_string())
        secret = asset["SecretKey"].get<std::string>();
    // Names are taken as they come; FromJson validates them once all sources are merged.
    for (const auto& f : kScripts)
        if (asset.contains(f.assetField) && asset[f.assetField].is_string())
            scripts[f.script] = asset[f.assetField].get<std::string>();
}

// Settings are layered: what `out` already holds, then the client asset, then the section's own
// keys. That order makes the section win, so the asset must be applied first. `error` must not be
// null, since each failure writes to it. On failure `out` may be partly changed and should not be
// used.
bool AccountsConfig::FromJson(const nlohmann::json& s, const std::string& baseDir, AccountsConfig& out,
                              std::string* error) {
    try {
        if (s.contains("clientAsset")) {
            std::filesystem::path p = s.at("clientAsset").get<std::string>();
            if (p.is_relative()) p = std::filesystem::path(baseDir) / p;
            std::ifstream in(p);
            // The comma operator stores the message first and then returns false; the other
            // failures below use the same form.
            if (!in) return *error = "cannot read clientAsset " + p.string(), false;
            out.applyClientAsset(nlohmann::json::parse(in));
        }
        // value() returns the current setting when the key is absent and throws when the type
        // cannot be converted, such as text for a number. The catch below turns that into an error
        // message.
        out.basePath = s.value("basePath", out.basePath);
        out.secret = s.value("secret", out.secret);
        out.publicUrl = s.value("publicUrl", out.publicUrl);
        out.emailVerification = s.value("emailVerification", out.emailVerification);
        out.initialCoins = s.value("initialCoins", out.initialCoins);
        out.minPasswordLength = s.value("minPasswordLength", out.minPasswordLength);
        out.maxPasswordLength = s.value("maxPasswordLength", out.maxPasswordLength);
        if (s.contains("argon2")) {
            const auto& a = s.at("argon2");
            out.argon2.opsLimit = a.value("opsLimit", out.argon2.opsLimit);
            // The file gives KiB while the setting is in bytes: 65536 becomes 67108864. The
            // current value is divided first so that an absent key comes back in bytes, rounded
            // down to a whole KiB.
            out.argon2.memLimitBytes = a.value("memLimitKiB", out.argon2.memLimitBytes / 1024) * 1024;
        }
        out.maxConcurrentHashes = s.value("maxConcurrentHashes", out.maxConcurrentHashes);
        out.maxWaitingHashes = s.value("maxWaitingHashes", out.maxWaitingHashes);
        if (s.contains("limits")) {
            const auto& l = s.at("limits");
            auto& r = out.limits;
            r.signInPerAddressPerMinute = l.value("signInPerAddressPerMinute", r.signInPerAddressPerMinute);
            r.failuresPerAddressPer15Minutes =
                l.value("failuresPerAddressPer15Minutes", r.failuresPerAddressPer15Minutes);
            r.maxKeys = l.value("maxKeys", r.maxKeys);
            r.failuresPerAccountPer15Minutes =
                l.value("failuresPerAccountPer15Minutes", r.failuresPerAccountPer15Minutes);
            r.registrationsPerAddressPerHour =
                l.value("registrationsPerAddressPerHour", r.registrationsPerAddressPerHour);
            r.resetsPerAddressPerHour = l.value("resetsPerAddressPerHour", r.resetsPerAddressPerHour);
            r.resetsPerAccountPerHour = l.value("resetsPerAccountPerHour", r.resetsPerAccountPerHour);
        }
        out.sessionSeconds = s.value("sessionSeconds", out.sessionSeconds);
        out.resetKeySeconds = s.value("resetKeySeconds", out.resetKeySeconds);
        out.resetKeyMaxTries = s.value("resetKeyMaxTries", out.resetKeyMaxTries);
        out.verifySeconds = s.value("verifySeconds", out.verifySeconds);
        out.maxBodyBytes = s.value("maxBodyBytes", out.maxBodyBytes);
        out.httpThreads = s.value("httpThreads", out.httpThreads);
        out.maxConnections = s.value("maxConnections", out.maxConnections);
        out.maxConnectionsPerAddress = s.value("maxConnectionsPerAddress", out.maxConnectionsPerAddress);
        out.requestTimeoutMs = s.value("requestTimeoutMs", out.requestTimeoutMs);
        out.keepAliveSeconds = s.value("keepAliveSeconds", out.keepAliveSeconds);
        // A list given here replaces the current one; entries are not merged.
        out.trustedProxies = s.value("trustedProxies", out.trustedProxies);
        out.fullSync = s.value("fullSync", out.fullSync);
        if (s.contains("smtp")) {
            const auto& m = s.at("smtp");
            out.smtp.url = m.value("url", out.smtp.url);
            out.smtp.from = m.value("from", out.smtp.from);
            out.smtp.user = m.value("user", out.smtp.user);
            out.smtp.password = m.value("password", out.smtp.password);
        }
        // Only catalogue entries are looked up, by asset field name, so an unknown key under
        // "scripts" is ignored.
        if (s.contains("scripts"))
            for (const auto& f : kScripts)
                if (s.at("scripts").contains(f.assetField))
                    out.scripts[f.script] = s.at("scripts").at(f.assetField).get<std::string>();
    } catch (const std::exception& e) {
        // Also reached when the client asset is not valid JSON, because parse throws too.
        return *error = std::string("accounts config: ") + e.what(), false;
    }
    // Paths are built by plain concatenation: "/orva" with a script "login" would give
    // "/orvalogin.php". The empty test comes first because front() and back() are undefined on an
    // empty string. A lone "/" passes.
    if (out.basePath.empty() || out.basePath.front() != '/' || out.basePath.back() != '/')
        return *error = "accounts config: basePath must start and end with /", false;
    for (const auto& [k, v] : out.scripts)
        if (!ValidScriptName(v)) return *error = "accounts config: bad script name " + v, false;
    // The registration form's own flag is never trusted: the operator decides.
    if (out.emailVerification == "client")
        return *error =
                   "accounts config: emailVerification \"client\" is no longer accepted (a client could "
                   "skip verification); use \"always\" or \"never\"",
               false;
    // The comparison is exact, so "Always" or an empty value is refused too.
    if (out.emailVerification != "always" && out.emailVerification != "never")
        return *error = "accounts config: emailVerification must be always or never", false;
    if (out.initialCoins < 0) return *error = "accounts config: initialCoins must not be negative", false;
    return true;
}

}  // namespace orva::accounts
