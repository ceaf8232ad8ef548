// AccountRequests.h -- the forms the game posts to the web service and readers for every answer
// layout, in the game's own types; the wire format itself is net/AccountProtocol.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "game/account/LoginUserInfo.h"
#include "game/account/vg_LoginProDataBase.h"
#include "net/AccountProtocol.h"
#include "services/http/HttpClient.h"

namespace orva::game {

// Form fields that carry the signed-in staff account in staff requests and the self-ban.
inline constexpr const char* kActingNameField = net::account::field::ActingName;
inline constexpr const char* kActingPasswordField = net::account::field::ActingPassword;

struct ActingAccount {
    std::string LoginName;
    std::string Password;
};

namespace AccountRequests {

// Lower-case MD5 of `source` followed by the secret.
std::string RequestHash(const vg_LoginProDataBase& db, const std::string& source);

http::HttpForm SignIn(const std::string& name, const std::string& password);
http::HttpForm Registration(const vg_LoginProDataBase& db, const std::string& name, const std::string& nick,
                            const std::string& password, int initialCoins, const std::string& email,
                            const std::string& publicAddress);
http::HttpForm ResetKey(const vg_LoginProDataBase& db, const std::string& name, const std::string& email,
                        const std::string& key);
http::HttpForm PasswordReset(const vg_LoginProDataBase& db, const std::string& name,
                             const std::string& password, const std::string& key);
http::HttpForm PasswordChange(const vg_LoginProDataBase& db, int id, const std::string& password,
                              const std::string& newPassword);
http::HttpForm StatisticsSave(const vg_LoginProDataBase& db, const LoginUserInfo& user);
http::HttpForm PlayTime(const vg_LoginProDataBase& db, const std::string& loginName, int seconds);
http::HttpForm NickChange(const vg_LoginProDataBase& db, const std::string& loginName,
                          const std::string& nick, const std::string& password);
http::HttpForm FriendList(const vg_LoginProDataBase& db, const std::string& loginName,
                          const std::string& friends);
http::HttpForm Coins(const vg_LoginProDataBase& db, const LoginUserInfo& user, int newBalance);
http::HttpForm BanStatus(const std::string& loginName);
http::HttpForm BanList();
http::HttpForm Ranking(int top);
http::HttpForm UserSearch(const std::string& loginName, const ActingAccount& staff);
http::HttpForm StatisticsSummary();
// RequestUser "typ" 2 for the signed-in account: "yes" in the answer means banned.
http::HttpForm BanCheck(const std::string& loginName);
http::HttpForm Ban(const vg_LoginProDataBase& db, const std::string& loginName, const std::string& reason,
                   const std::string& address, const ActingAccount& acting);
http::HttpForm Unban(const vg_LoginProDataBase& db, const std::string& loginName, const ActingAccount& staff);
http::HttpForm StatusChange(const vg_LoginProDataBase& db, const std::string& loginName,
                            LoginUserInfo::Status status, const ActingAccount& staff);
http::HttpForm TicketSubmit(const vg_LoginProDataBase& db, const std::string& nick, const std::string& title,
                            const std::string& content);
http::HttpForm TicketCheck(const vg_LoginProDataBase& db, const std::string& nick);
http::HttpForm TicketList(const vg_LoginProDataBase& db, const ActingAccount& staff);
http::HttpForm TicketReply(const vg_LoginProDataBase& db, int ticketId, const std::string& reply,
                           const ActingAccount& staff);
http::HttpForm TicketClose(const vg_LoginProDataBase& db, const std::string& nick, int ticketId);

}  // namespace AccountRequests

struct BanUserInfo {
    std::string User, Reason, IP, BannedBy = "None";
};

struct StatisticsSummaryInfo {
    std::string Players, LastPlayers, BannedPlayers;
    int TotalPlayTime = 0;
};

struct TicketCheckInfo {
    std::string Message, Reply;
    int ID = 0;
};

struct Ticket {
    std::string Title, Message, Reply;
    bool isClose = false;
    std::string User;
    int ID = 0;
};

struct RankingAnswer {
    bool noAccounts = false;  // "009" anywhere in the body
    std::vector<LoginUserInfo> rows;
};

namespace AccountAnswers {

// Records at "\n" (empty ones skipped), fields at "|" (empty ones kept).
std::vector<std::vector<std::string>> Records(const std::string& body);
// The whole body contains the marker.
bool Contains(const std::string& body, const std::string& marker);
// The first "|"-field contains the marker.
bool FirstFieldContains(const std::string& body, const std::string& marker);

// Sign-in success with all twelve fields and whole numbers; nullopt otherwise (a failed request).
std::optional<LoginUserInfo> SignIn(const std::string& body, const std::string& currentIp);
// User search success with nine fields (damaged numbers read as 0).
std::optional<LoginUserInfo> UserSearch(const std::string& body);
std::optional<StatisticsSummaryInfo> StatisticsSummary(const std::string& body);
// nullopt unless the body holds the "result" header.
std::optional<std::vector<BanUserInfo>> BanList(const std::string& body);
RankingAnswer Ranking(const std::string& body);
std::optional<TicketCheckInfo> TicketCheck(const std::string& body);
std::vector<Ticket> TicketList(const std::string& body);

}  // namespace AccountAnswers
}  // namespace orva::game
