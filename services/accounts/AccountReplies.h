// AccountReplies.h -- the answers and field checks the account scripts share (internal to the service).
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

#include "net/AccountProtocol.h"
#include "services/accounts/AccountService.h"

namespace orva::accounts::reply {

namespace proto = net::account;
namespace fld = net::account::field;
namespace mark = net::account::marker;
using proto::LoginErrorCode;

enum Status : int64_t { NormalUser = 0, Admin = 1, Moderator = 2, Banned = 3 };

inline constexpr size_t kMaxNameBytes = 64;
inline constexpr size_t kMaxShortTextBytes = 256;
inline constexpr size_t kMaxLongTextBytes = 4000;
inline constexpr int64_t kMaxCounter = 2147483647;  // the client keeps these in 32-bit ints

// Whether a form's code field holds that code.
template <typename E>
bool Is(const std::string& value, E code) {
    return value == std::to_string(static_cast<int64_t>(code));
}

inline std::string Code(LoginErrorCode c) {
    return proto::ErrorAnswer(c);
}

inline std::string N(int64_t v) {
    return std::to_string(v);
}

inline int64_t Now() {
    return static_cast<int64_t>(std::time(nullptr));
}

inline ServiceReply Answer(std::string body, std::string outcome) {
    return {200, std::move(body), "", std::move(outcome), ""};
}
inline ServiceReply Refuse(int status, std::string body, std::string outcome) {
    return {status, std::move(body), "", std::move(outcome), ""};
}
inline ServiceReply BadField(const char* name) {
    return Refuse(400, std::string("bad field ") + name, "bad-request");
}
inline ServiceReply BadHash() {
    return Refuse(403, "invalid request hash", "bad-hash");
}
inline ServiceReply NoSession() {
    return Refuse(403, "sign in to this account first", "no-session");
}
inline ServiceReply Busy() {
    return Refuse(503, "server busy, try again", "busy");
}
inline ServiceReply TooMany() {
    return Refuse(429, "too many attempts, try again later", "rate-limited");
}
inline ServiceReply BannedAccount() {
    return Refuse(403, "this account is banned", "banned");
}

// Text that ends up inside "|" records and line-based answers: no separators, no control bytes.
bool CleanText(const std::string& s, size_t maxBytes, bool allowEmpty = true);
// Whole decimal number in [0, max]; the client sends counters as decimal text.
std::optional<int64_t> Counter(const std::string& s, int64_t max = kMaxCounter);
// A status exactly as the wire carries it ("01", "+1", " 1" would otherwise read as Admin past a
// check that compares text).
std::optional<int64_t> StatusValue(const std::string& s);
bool PlausibleEmail(const std::string& e);
// A new password's length within the configured bounds, or the answer that says it is not.
std::optional<ServiceReply> PasswordLengthRefused(const std::string& password, const AccountsConfig& config);

}  // namespace orva::accounts::reply
