// AccountsConfig.h -- everything the account service is configured with (the "accounts" config section).
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "net/AccountProtocol.h"
#include "services/accounts/PasswordHasher.h"

namespace orva::accounts {

// The scripts of the request catalogue; their default names are the client asset's.
using Script = net::account::Script;

inline constexpr const char* kActingNameField = net::account::field::ActingName;
inline constexpr const char* kActingPasswordField = net::account::field::ActingPassword;
inline constexpr const char* kSessionCookie = net::account::kSessionCookie;

struct RateLimits {
    int signInPerAddressPerMinute = 60;  // every password check counts, sign-in or staff request
    // Wrong passwords and unknown names per address; the address is refused every password check
    // and name look-up past it.
    int failuresPerAddressPer15Minutes = 30;
    // Wrong passwords per account: past it, only addresses that have failed are refused, so an
    // owner signing in from a clean address still gets in while others guess.
    int failuresPerAccountPer15Minutes = 10;
    int registrationsPerAddressPerHour = 20;
    int resetsPerAddressPerHour = 20;
    int resetsPerAccountPerHour = 5;
    size_t maxKeys = 100000;  // per limiter; bounds memory against a spray of addresses
};

struct SmtpSettings {
    std::string url;  // "smtp://host:25" or "smtps://..."; empty: mails stay in the outbox
    std::string from = "no-reply@orva.invalid";
    std::string user, password;
};

struct AccountsConfig {
    std::string basePath = "/orva/";          // path part of the client's PhpHostPath
    std::map<Script, std::string> scripts;    // filled with the catalogue defaults
    std::string secret;                       // request-hash secret shared with the client; required
    std::string publicUrl;                    // base of links in mails; empty: http://<bind>:<port><basePath>
    std::string emailVerification = "never";  // "always": new accounts wait for the mailed link; "never"
    int initialCoins = 1000;                  // coins of a new account (the game's InitialCoins)
    int minPasswordLength = 5;
    int maxPasswordLength = 128;
    PasswordCost argon2;
    int maxConcurrentHashes = 4;
    int maxWaitingHashes = 64;
    RateLimits limits;
    int sessionSeconds = 7 * 24 * 3600;
    int resetKeySeconds = 30 * 60;
    int resetKeyMaxTries = 5;
    int verifySeconds = 2 * 24 * 3600;
    size_t maxBodyBytes = 16 * 1024;
    int httpThreads = 32;  // request workers; connections themselves hold no thread
    int maxConnections = 4096;
    int maxConnectionsPerAddress = 64;
    int requestTimeoutMs = 10000;  // a whole request, from its first byte to its last
    int keepAliveSeconds = 5;      // idle keep-alive connections are closed after this
    // Addresses of TLS or load-balancing proxies in front of the service; for a request from one of
    // them the client address is taken from X-Forwarded-For.
    std::vector<std::string> trustedProxies;
    // SQLite synchronous=FULL: commits also survive a power cut or an OS crash. Off (NORMAL, WAL),
    // an answered write survives the process being killed; the last commits before a power cut may go.
    bool fullSync = false;
    SmtpSettings smtp;

    AccountsConfig();
    // Reads the "accounts" section. Relative paths (clientAsset) are taken from `baseDir`.
    // A "clientAsset" (the client's LoginDataBasePro file) supplies base path, script names and
    // secret, so client and service cannot drift apart; keys in the section itself win.
    // Returns false with `error` set on a malformed value.
    static bool FromJson(const nlohmann::json& section, const std::string& baseDir, AccountsConfig& out,
                         std::string* error);
    // Takes base path, script names and secret from a parsed client configuration asset.
    void applyClientAsset(const nlohmann::json& asset);

    std::string scriptPath(Script s) const { return basePath + scripts.at(s) + ".php"; }
    std::string verifyPath() const { return basePath + "verify"; }
};

}  // namespace orva::accounts
