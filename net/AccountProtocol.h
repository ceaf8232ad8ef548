// AccountProtocol.h -- the account web service's wire contract: script names, form fields in their
// order, "typ" codes, answer markers and record layouts. The game writes requests and reads answers
// with it; the service reads requests and writes answers with it, so the two cannot drift apart.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orva::net::account {

// A URL-encoded form body, fields in the order they are sent.
using Form = std::vector<std::pair<std::string, std::string>>;

// The request-hash secret the shipped client and a default server share. It ships in the client, so it
// is public: a server still using it warns at start-up, and a deployment sets its own on both sides.
inline constexpr const char* kPublicDefaultSecret = "oII4mBPf38YmjCvUYSGPfJYmWJYqcfH3";

// Cookie set at sign-in; the requests that change an account need it.
inline constexpr const char* kSessionCookie = "orva_session";

// The scripts the game posts to, in the order of the client asset's URLType.
enum class Script : int32_t {
    Login = 0,
    Register,
    DataBase,
    Ranking,
    GetIP,
    BanList,
    Ban,
    ResetPassword,
    ChangePassword,
    RequestUser,
    Support,
};

struct ScriptInfo {
    Script script;
    const char* assetField;   // the client asset's field that names it
    const char* defaultName;  // script name without ".php"
};
inline constexpr ScriptInfo kScripts[] = {
    {Script::Login, "LoginPhp", "vg_Login"},
    {Script::Register, "RegisterPhp", "vg_Register"},
    {Script::DataBase, "DataBasePhp", "vg_DataBase"},
    {Script::Ranking, "RankingPhp", "vg_Ranking"},
    {Script::GetIP, "GetIpPhp", "vg_GetIP"},
    {Script::BanList, "BanListPhp", "vg_BanList"},
    {Script::Ban, "BanPhp", "vg_Ban"},
    {Script::ResetPassword, "ResetPassword", "vg_ResetPassword"},
    {Script::ChangePassword, "ChangePassword", "vg_ChangePassword"},
    {Script::RequestUser, "RequestUser", "vg_RequestUser"},
    {Script::Support, "SupportPhp", "vg_Support"},
};
const ScriptInfo& InfoOf(Script s);

// Form field names.
namespace field {
inline constexpr const char* Name = "name";
inline constexpr const char* Nick = "nick";
inline constexpr const char* Password = "password";
inline constexpr const char* NewPassword = "newpassword";
inline constexpr const char* Kills = "kills";
inline constexpr const char* Deaths = "deaths";
inline constexpr const char* Score = "score";
inline constexpr const char* Coins = "coins";
inline constexpr const char* Email = "email";
inline constexpr const char* MultiEmail = "multiemail";
inline constexpr const char* EmailVerification = "emailVerification";
inline constexpr const char* UserIp = "uIP";
inline constexpr const char* Hash = "hash";
inline constexpr const char* Key = "key";
inline constexpr const char* Step = "step";
inline constexpr const char* Id = "id";
inline constexpr const char* Typ = "typ";    // DataBase, BanList, and RequestUser's ban check
inline constexpr const char* Type = "type";  // RequestUser, Ban, Support
inline constexpr const char* PlayTime = "playTime";
inline constexpr const char* FriendList = "flist";
inline constexpr const char* Top = "top";
inline constexpr const char* Reason = "reason";
inline constexpr const char* BannedIp = "myIP";
inline constexpr const char* BannedBy = "mBy";
inline constexpr const char* Status = "status";
inline constexpr const char* Title = "title";
inline constexpr const char* Content = "content";
inline constexpr const char* Reply = "reply";
// The signed-in account acting in staff requests and the self-ban.
inline constexpr const char* ActingName = "adminName";
inline constexpr const char* ActingPassword = "adminPass";
}  // namespace field

// "typ" of the DataBase script.
enum class DataBaseTyp : int32_t { Statistics = 1, PlayTime = 3, NickChange = 4, FriendList = 5, Coins = 6 };
// "typ" of the BanList script.
enum class BanListTyp : int32_t { List = 0, Status = 1 };
// RequestUser: "type" 2 and 3; "typ" 2 (a different field) is the signed-in account's ban check.
enum class RequestUserType : int32_t { Search = 2, Summary = 3 };
inline constexpr int32_t kRequestUserBanCheckTyp = 2;
// "type" of the Ban script.
enum class BanType : int32_t { Ban = 1, Unban = 2, StatusChange = 3 };
// "type" of the Support script.
enum class SupportType : int32_t { Submit = 1, Check = 2, List = 3, Reply = 4, Close = 5 };
// "step" of the ResetPassword script.
enum class ResetStep : int32_t { Key = 1, Reset = 2 };
// The name the staff ticket requests carry (and hash).
inline constexpr const char* kStaffTicketName = "dev";
// What staff requests send as "mBy"; the service records the acting account instead.
inline constexpr const char* kBannedByText = "Admin";

// Account roles; on the wire the decimal number.
enum class Status : int32_t { NormalUser = 0, Admin = 1, Moderator = 2, Banned = 3 };
// Exactly one of the four digits; "01", "+1" or " 1" are not a status.
std::optional<Status> ParseStatus(std::string_view text);

// Bare-number error answers of sign-in, registration, reset and password change.
enum class LoginErrorCode : int32_t {
    UserNotExist = 1,
    PasswordIncorrect = 2,
    UserAlreadyRegister = 3,
    InvalidEmail = 4,
    EmailExist = 5,
    EmailNotSend = 6,
    NotActive = 7,
    UserNotFound = 8,
    UserAndEmailNotFound = 9,
    NoUserInRanking = 10,
};
std::string ErrorAnswer(LoginErrorCode code);

// Success markers, searched in the body (or its first "|"-field where the layout says so).
namespace marker {
inline constexpr const char* Success = "success";
inline constexpr const char* PlayTimeSaved = "successpt";
inline constexpr const char* NickChanged = "successcn";
inline constexpr const char* Saved = "save";
inline constexpr const char* Banned = "yes";
inline constexpr const char* NotBanned = "no";
inline constexpr const char* BanListHeader = "result";
inline constexpr const char* BanListEmpty = "empty";
inline constexpr const char* NoAccounts = "009";
inline constexpr const char* Summary = "info";
inline constexpr const char* TicketReply = "reply";
inline constexpr const char* StatusUpdated = "update";
// In the reset script's refusal of a key that is wrong, expired or used.
inline constexpr const char* BadResetKey = "reset key";
}  // namespace marker

// Lower-case MD5 of the ASCII-folded `source` followed by the secret: the "hash" field.
std::string RequestHash(std::string_view source, std::string_view secret);

// Whole decimal number as the client reads one (white space around it and a sign allowed, 32-bit).
bool ParseWireInt(std::string_view text, int32_t& out);

// --- requests ------------------------------------------------------------------------------

struct Acting {
    std::string loginName, password;
};

namespace request {
Form SignIn(const std::string& name, const std::string& password);
// `email` "" travels as "none".
Form Registration(const std::string& secret, const std::string& name, const std::string& nick,
                  const std::string& password, int32_t initialCoins, const std::string& email,
                  bool canShareEmail, bool activeAtOnce, const std::string& publicAddress);
Form ResetKey(const std::string& secret, const std::string& name, const std::string& email,
              const std::string& key);
Form PasswordReset(const std::string& secret, const std::string& name, const std::string& password,
                   const std::string& key);
Form PasswordChange(const std::string& secret, int64_t id, const std::string& password,
                    const std::string& newPassword);
Form StatisticsSave(const std::string& secret, const std::string& loginName, int64_t kills, int64_t deaths,
                    int64_t score);
Form PlayTime(const std::string& secret, const std::string& loginName, int64_t seconds);
Form NickChange(const std::string& secret, const std::string& loginName, const std::string& nick,
                const std::string& password);
Form FriendList(const std::string& secret, const std::string& loginName, const std::string& friends);
// "name" carries the numeric id while the hash is made from the login name.
Form Coins(const std::string& secret, const std::string& loginName, int64_t id, int64_t newBalance);
Form BanStatus(const std::string& loginName);
Form BanList();
Form Ranking(int32_t top);
Form UserSearch(const std::string& loginName, const Acting& staff);
Form StatisticsSummary();
// RequestUser "typ" 2: is the signed-in account banned ("yes" when it is).
Form BanCheck(const std::string& loginName);
Form Ban(const std::string& secret, const std::string& loginName, const std::string& reason,
         const std::string& address, const Acting& acting);
Form Unban(const std::string& secret, const std::string& loginName, const Acting& staff);
Form StatusChange(const std::string& secret, const std::string& loginName, Status status,
                  const Acting& staff);
Form TicketSubmit(const std::string& secret, const std::string& nick, const std::string& title,
                  const std::string& content);
Form TicketCheck(const std::string& secret, const std::string& nick);
Form TicketList(const std::string& secret, const Acting& staff);
Form TicketReply(const std::string& secret, int64_t ticketId, const std::string& reply, const Acting& staff);
Form TicketClose(const std::string& secret, const std::string& nick, int64_t ticketId);
}  // namespace request

// --- answers -------------------------------------------------------------------------------

// Fields joined by "|".
std::string Record(const std::vector<std::string>& fields);
// Records at "\n" (empty ones skipped), fields at "|" (empty ones kept).
std::vector<std::vector<std::string>> Records(std::string_view body);
std::vector<std::string> Split(std::string_view text, char separator);
bool Contains(std::string_view body, std::string_view marker);
bool FirstFieldContains(std::string_view body, std::string_view marker);

// Where a record holds a number that does not parse, the number reads 0 and the text is appended
// to `unparsed` (the game logs each).
using Unparsed = std::vector<std::string>;

// "success"|login|nick|kills|deaths|score|playTime|status|id|friends|coins|savedIp
struct SignInRecord {
    std::string loginName, nick;
    int64_t kills = 0, deaths = 0, score = 0, playTime = 0;
    int32_t status = 0;
    int64_t id = 0;
    std::string friends;  // joined by "/"
    int64_t coins = 0;
    std::string savedIp;
};
std::string FormatSignIn(const SignInRecord& r);
// All twelve fields with whole numbers, or nullopt (the client treats it as a failed request).
std::optional<SignInRecord> ParseSignIn(std::string_view body);

// "success"|login|kills|deaths|score|ip|status|playTime|nick
struct UserSearchRecord {
    std::string loginName;
    int64_t kills = 0, deaths = 0, score = 0;
    std::string ip;
    int32_t status = 0;
    int64_t playTime = 0;
    std::string nick;
};
std::string FormatUserSearch(const UserSearchRecord& r);
std::optional<UserSearchRecord> ParseUserSearch(std::string_view body, Unparsed* unparsed = nullptr);

// "info"|players|players of the last day|banned players|total play time (seconds)
struct SummaryRecord {
    std::string players, lastPlayers, bannedPlayers;  // shown as they arrive
    int64_t totalPlayTime = 0;
};
std::string FormatSummary(const SummaryRecord& r);
std::optional<SummaryRecord> ParseSummary(std::string_view body, Unparsed* unparsed = nullptr);

// "result" header, then login|reason|address|banned by per ban; "empty" without bans.
struct BanRecord {
    std::string loginName, reason, ip, bannedBy;
};
std::string FormatBanList(const std::vector<BanRecord>& bans);
// nullopt unless the body holds the "result" header; a missing "banned by" reads "None".
std::optional<std::vector<BanRecord>> ParseBanList(std::string_view body);

// login|nick|kills|deaths|score|status per account, best first; "009" when there is none.
struct RankingRecord {
    std::string loginName, nick;
    int64_t kills = 0, deaths = 0, score = 0;
    int32_t status = 0;
};
// One line, with its "\n".
std::string FormatRankingRow(const RankingRecord& r);
struct RankingAnswer {
    bool noAccounts = false;  // "009" anywhere in the body
    std::vector<RankingRecord> rows;
};
// Short records are skipped; the rest of the list stays.
RankingAnswer ParseRanking(std::string_view body, Unparsed* unparsed = nullptr);

// "reply"|message|reply (empty while unanswered)|ticket id
struct TicketCheckRecord {
    std::string message, reply;
    int64_t id = 0;
};
std::string FormatTicketCheck(const TicketCheckRecord& r);
std::optional<TicketCheckRecord> ParseTicketCheck(std::string_view body, Unparsed* unparsed = nullptr);

// title|message|reply|ticket id|author per ticket; records of two characters or fewer are skipped.
struct TicketRecord {
    std::string title, message, reply;
    int64_t id = 0;
    std::string author;
};
std::string FormatTicketList(const std::vector<TicketRecord>& tickets);
std::vector<TicketRecord> ParseTicketList(std::string_view body, Unparsed* unparsed = nullptr);

}  // namespace orva::net::account
