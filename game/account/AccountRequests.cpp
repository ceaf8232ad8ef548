// AccountRequests.cpp -- request forms and answer readers of the web-service client.
#include "game/account/AccountRequests.h"

#include "game/account/vg_DataBaseUtils.h"
#include "net/AccountProtocol.h"

namespace orva::game {
namespace {

namespace proto = net::account;

// Staff requests carry the acting account's name and password in the protocol's own type, so the
// protocol code needs no game types.
proto::Acting Acting(const ActingAccount& a) {
    return {a.LoginName, a.Password};
}

// Numbers the service sent that do not parse read 0, with the client's usual warning.
void Warn(const proto::Unparsed& texts) {
    // Logs one line per text and nothing for an empty list. The readers call this before testing
    // their result, so bad numbers are reported even when the answer as a whole is rejected.
    for (const auto& t : texts) vg_DataBaseUtils::LogWarning()("Can't parse this string: " + t);
}

}  // namespace

namespace AccountRequests {

// The protocol takes the source text first and the key second, the reverse of the order here. Both
// are strings, so the compiler would not catch a swap.
std::string RequestHash(const vg_LoginProDataBase& db, const std::string& source) {
    return proto::RequestHash(source, db.SecretKey);
}

// Takes no database settings: this form is built from the name and password alone, without the
// secret key.
http::HttpForm SignIn(const std::string& name, const std::string& password) {
    return proto::request::SignIn(name, password);
}

http::HttpForm Registration(const vg_LoginProDataBase& db, const std::string& name, const std::string& nick,
                            const std::string& password, int initialCoins, const std::string& email,
                            const std::string& publicAddress) {
    // The email is passed on only when verification is required; otherwise an empty string goes
    // out, whatever the caller supplied. The two integer settings count as true only at exactly 1,
    // so a 2 would read as false.
    return proto::request::Registration(db.SecretKey, name, nick, password, initialCoins,
                                        db.RequiredEmailVerification ? email : std::string(),
                                        db.CanRegisterSameEmailInt() == 1, db.RequiereVerification() == 1,
                                        publicAddress);
}

http::HttpForm ResetKey(const vg_LoginProDataBase& db, const std::string& name, const std::string& email,
                        const std::string& key) {
    // The caller's key is a separate value from db.SecretKey, and both are sent to the form
    // builder. Keep the argument order, as all of these are plain strings.
    return proto::request::ResetKey(db.SecretKey, name, email, key);
}

http::HttpForm PasswordReset(const vg_LoginProDataBase& db, const std::string& name,
                             const std::string& password, const std::string& key) {
    return proto::request::PasswordReset(db.SecretKey, name, password, key);
}

// Identifies the account by its number, where PasswordReset goes by login name and a key.
http::HttpForm PasswordChange(const vg_LoginProDataBase& db, int id, const std::string& password,
                              const std::string& newPassword) {
    return proto::request::PasswordChange(db.SecretKey, id, password, newPassword);
}

// Passes the counts exactly as user holds them, with no difference worked out here, so they must
// be up to date before the call. Play time is not included; it has its own request.
http::HttpForm StatisticsSave(const vg_LoginProDataBase& db, const LoginUserInfo& user) {
    return proto::request::StatisticsSave(db.SecretKey, user.LoginName, user.Kills, user.Deaths, user.Score);
}

http::HttpForm PlayTime(const vg_LoginProDataBase& db, const std::string& loginName, int seconds) {
    return proto::request::PlayTime(db.SecretKey, loginName, seconds);
}

http::HttpForm NickChange(const vg_LoginProDataBase& db, const std::string& loginName,
                          const std::string& nick, const std::string& password) {
    // The nick comes before the password, both as strings, so a swapped call would still compile.
    return proto::request::NickChange(db.SecretKey, loginName, nick, password);
}

// The friends arrive already joined into one string; nothing here formats or checks them.
http::HttpForm FriendList(const vg_LoginProDataBase& db, const std::string& loginName,
                          const std::string& friends) {
    return proto::request::FriendList(db.SecretKey, loginName, friends);
}

// Only the login name and ID are read from user, not its Coins, and user is left unchanged. The
// caller works out the balance first: 100 held less 30 spent is passed as 70.
http::HttpForm Coins(const vg_LoginProDataBase& db, const LoginUserInfo& user, int newBalance) {
    return proto::request::Coins(db.SecretKey, user.LoginName, user.ID, newBalance);
}

http::HttpForm BanStatus(const std::string& loginName) {
    return proto::request::BanStatus(loginName);
}

http::HttpForm BanList() {
    return proto::request::BanList();
}

http::HttpForm Ranking(int top) {
    return proto::request::Ranking(top);
}

// Relies on the staff member's credentials without the secret key, whereas Ban, Unban and
// StatusChange pass both.
http::HttpForm UserSearch(const std::string& loginName, const ActingAccount& staff) {
    return proto::request::UserSearch(loginName, Acting(staff));
}

http::HttpForm StatisticsSummary() {
    return proto::request::StatisticsSummary();
}

http::HttpForm BanCheck(const std::string& loginName) {
    return proto::request::BanCheck(loginName);
}

http::HttpForm Ban(const vg_LoginProDataBase& db, const std::string& loginName, const std::string& reason,
                   const std::string& address, const ActingAccount& acting) {
    return proto::request::Ban(db.SecretKey, loginName, reason, address, Acting(acting));
}

http::HttpForm Unban(const vg_LoginProDataBase& db, const std::string& loginName,
                     const ActingAccount& staff) {
    return proto::request::Unban(db.SecretKey, loginName, Acting(staff));
}

http::HttpForm StatusChange(const vg_LoginProDataBase& db, const std::string& loginName,
                            LoginUserInfo::Status status, const ActingAccount& staff) {
    // The status is converted by number, not by name, so both enums must give each state the same
    // value. Reordering one alone would send a different status.
    return proto::request::StatusChange(db.SecretKey, loginName, static_cast<proto::Status>(status),
                                        Acting(staff));
}

// Players' ticket requests go by nick, not by login name as most account requests do.
http::HttpForm TicketSubmit(const vg_LoginProDataBase& db, const std::string& nick, const std::string& title,
                            const std::string& content) {
    return proto::request::TicketSubmit(db.SecretKey, nick, title, content);
}

http::HttpForm TicketCheck(const vg_LoginProDataBase& db, const std::string& nick) {
    return proto::request::TicketCheck(db.SecretKey, nick);
}

http::HttpForm TicketList(const vg_LoginProDataBase& db, const ActingAccount& staff) {
    return proto::request::TicketList(db.SecretKey, Acting(staff));
}

http::HttpForm TicketReply(const vg_LoginProDataBase& db, int ticketId, const std::string& reply,
                           const ActingAccount& staff) {
    return proto::request::TicketReply(db.SecretKey, ticketId, reply, Acting(staff));
}

// Needs the nick but no staff credentials, unlike TicketReply, which takes credentials and no
// nick.
http::HttpForm TicketClose(const vg_LoginProDataBase& db, const std::string& nick, int ticketId) {
    return proto::request::TicketClose(db.SecretKey, nick, ticketId);
}

}  // namespace AccountRequests

namespace AccountAnswers {

std::vector<std::vector<std::string>> Records(const std::string& body) {
    return proto::Records(body);
}

bool Contains(const std::string& body, const std::string& marker) {
    return proto::Contains(body, marker);
}

bool FirstFieldContains(const std::string& body, const std::string& marker) {
    return proto::FirstFieldContains(body, marker);
}

// Gives nothing when the body does not parse as a sign-in. Unlike the search, summary, ranking and
// ticket readers, it collects no unparsed numbers and so logs no warnings.
std::optional<LoginUserInfo> SignIn(const std::string& body, const std::string& currentIp) {
    auto r = proto::ParseSignIn(body);
    if (!r) return std::nullopt;
    LoginUserInfo u;
    u.LoginName = r->loginName;
    u.NickName = r->nick;
    u.Kills = static_cast<int>(r->kills);
    u.Deaths = static_cast<int>(r->deaths);
    u.Score = static_cast<int>(r->score);
    u.PlayTime = static_cast<int>(r->playTime);
    u.UserStatus = static_cast<LoginUserInfo::Status>(r->status);
    u.ID = static_cast<int>(r->id);
    // The friends field goes through the setter as received, so splitting it is left to
    // LoginUserInfo.
    u.SetFriends(r->friends);
    u.Coins = static_cast<int>(r->coins);
    u.SavedIP = r->savedIp;
    // The current address comes from the caller, while SavedIP above comes from the service;
    // keeping both lets them be compared.
    u.IP = currentIp;
    return u;
}

// Fills only part of the record: ID, Coins, SavedIP and the friends keep their defaults, so the
// result must not be taken for a signed-in user's full data. IP here comes from the answer, not
// from the caller.
std::optional<LoginUserInfo> UserSearch(const std::string& body) {
    proto::Unparsed bad;
    auto r = proto::ParseUserSearch(body, &bad);
    Warn(bad);
    if (!r) return std::nullopt;
    LoginUserInfo u;
    u.LoginName = r->loginName;
    u.Kills = static_cast<int>(r->kills);
    u.Deaths = static_cast<int>(r->deaths);
    u.Score = static_cast<int>(r->score);
    u.IP = r->ip;
    u.UserStatus = static_cast<LoginUserInfo::Status>(r->status);
    u.PlayTime = static_cast<int>(r->playTime);
    u.NickName = r->nick;
    return u;
}

std::optional<StatisticsSummaryInfo> StatisticsSummary(const std::string& body) {
    proto::Unparsed bad;
    auto r = proto::ParseSummary(body, &bad);
    Warn(bad);
    if (!r) return std::nullopt;
    // The braces fill the members by position, so this order must match the declaration of
    // StatisticsSummaryInfo.
    return StatisticsSummaryInfo{r->players, r->lastPlayers, r->bannedPlayers, static_cast<int>(r->totalPlayTime)};
}

// An answer that does not parse gives no value, while one that parses with no bans gives an empty
// list; callers can tell the two apart.
std::optional<std::vector<BanUserInfo>> BanList(const std::string& body) {
    auto bans = proto::ParseBanList(body);
    if (!bans) return std::nullopt;
    std::vector<BanUserInfo> out;
    // Filled by position: name, reason, address, then who banned. All are text, so a reordered
    // struct could mix them up without a compile error.
    for (auto& b : *bans) out.push_back({b.loginName, b.reason, b.ip, b.bannedBy});
    return out;
}

// Has no failure value: the noAccounts flag is handed on beside the rows, so an empty table can be
// told from a service without accounts. Rows keep the order in which they were parsed.
RankingAnswer Ranking(const std::string& body) {
    proto::Unparsed bad;
    auto r = proto::ParseRanking(body, &bad);
    Warn(bad);
    RankingAnswer out;
    out.noAccounts = r.noAccounts;
    for (const auto& row : r.rows) {
        // ID, Coins, PlayTime and both addresses stay at their defaults in a ranking row.
        LoginUserInfo u;
        u.LoginName = row.loginName;
        u.NickName = row.nick;
        u.Kills = static_cast<int>(row.kills);
        u.Deaths = static_cast<int>(row.deaths);
        u.Score = static_cast<int>(row.score);
        u.UserStatus = static_cast<LoginUserInfo::Status>(row.status);
        out.rows.push_back(std::move(u));
    }
    return out;
}

std::optional<TicketCheckInfo> TicketCheck(const std::string& body) {
    proto::Unparsed bad;
    auto r = proto::ParseTicketCheck(body, &bad);
    Warn(bad);
    if (!r) return std::nullopt;
    // Also filled by position, with the message before the reply; exchanging the two would compile
    // and show the wrong text.
    return TicketCheckInfo{r->message, r->reply, static_cast<int>(r->id)};
}

// Returns an empty list when the parser yields no tickets, with no separate sign of failure.
// Tickets with unreadable numbers that the parser keeps are still listed, after the warnings.
std::vector<Ticket> TicketList(const std::string& body) {
    proto::Unparsed bad;
    auto list = proto::ParseTicketList(body, &bad);
    Warn(bad);
    std::vector<Ticket> out;
    for (auto& t : list) {
        Ticket x;
        x.Title = t.title;
        x.Message = t.message;
        x.Reply = t.reply;
        x.ID = static_cast<int>(t.id);
        x.User = t.author;
        out.push_back(std::move(x));
    }
    return out;
}

}  // namespace AccountAnswers
}  // namespace orva::game
