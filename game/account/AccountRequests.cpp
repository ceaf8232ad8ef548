// AccountRequests.cpp -- request forms and answer readers of the web-service client.
#include "game/account/AccountRequests.h"

#include <algorithm>
#include <cctype>

#include "game/account/vg_DataBaseUtils.h"
#include "net/AsciiCase.h"

namespace orva::game {
namespace {

std::string S(int v) {
    return std::to_string(v);
}

void AddActing(http::HttpForm& f, const ActingAccount& a) {
    f.emplace_back(kActingNameField, a.LoginName);
    f.emplace_back(kActingPasswordField, a.Password);
}

}  // namespace

namespace AccountRequests {

std::string RequestHash(const vg_LoginProDataBase& db, const std::string& source) {
    return net::AsciiLower(vg_DataBaseUtils::Md5Sum(source + db.SecretKey));
}

http::HttpForm SignIn(const std::string& name, const std::string& password) {
    return {{"name", name}, {"password", password}};
}

http::HttpForm Registration(const vg_LoginProDataBase& db, const std::string& name, const std::string& nick,
                            const std::string& password, int initialCoins, const std::string& email,
                            const std::string& publicAddress) {
    std::string mail = db.RequiredEmailVerification && !email.empty() ? email : "none";
    return {{"name", name},
            {"nick", nick},
            {"password", password},
            {"kills", "0"},
            {"deaths", "0"},
            {"score", "0"},
            {"coins", S(initialCoins)},
            {"email", mail},
            {"multiemail", S(db.CanRegisterSameEmailInt())},
            {"emailVerification", S(db.RequiereVerification())},
            {"uIP", publicAddress},
            {"hash", RequestHash(db, name + password)}};
}

http::HttpForm ResetKey(const vg_LoginProDataBase& db, const std::string& name, const std::string& email,
                        const std::string& key) {
    return {{"name", name}, {"email", email}, {"key", key}, {"step", "1"}, {"hash", RequestHash(db, email)}};
}

http::HttpForm PasswordReset(const vg_LoginProDataBase& db, const std::string& name,
                             const std::string& password, const std::string& key) {
    return {
        {"name", name}, {"password", password}, {"step", "2"}, {"key", key}, {"hash", RequestHash(db, name)}};
}

http::HttpForm PasswordChange(const vg_LoginProDataBase& db, int id, const std::string& password,
                              const std::string& newPassword) {
    return {{"id", S(id)},
            {"password", password},
            {"newpassword", newPassword},
            {"hash", RequestHash(db, S(id))}};
}

http::HttpForm StatisticsSave(const vg_LoginProDataBase& db, const LoginUserInfo& user) {
    http::HttpForm f;
    user.AddData(f);
    f.emplace_back("name", user.LoginName);
    f.emplace_back("typ", "1");
    f.emplace_back("hash", RequestHash(db, user.LoginName));
    return f;
}

http::HttpForm PlayTime(const vg_LoginProDataBase& db, const std::string& loginName, int seconds) {
    return {
        {"playTime", S(seconds)}, {"name", loginName}, {"typ", "3"}, {"hash", RequestHash(db, loginName)}};
}

http::HttpForm NickChange(const vg_LoginProDataBase& db, const std::string& loginName,
                          const std::string& nick, const std::string& password) {
    return {{"name", loginName},
            {"nick", nick},
            {"password", password},
            {"typ", "4"},
            {"hash", RequestHash(db, loginName)}};
}

http::HttpForm FriendList(const vg_LoginProDataBase& db, const std::string& loginName,
                          const std::string& friends) {
    return {{"name", loginName}, {"flist", friends}, {"typ", "5"}, {"hash", RequestHash(db, loginName)}};
}

http::HttpForm Coins(const vg_LoginProDataBase& db, const LoginUserInfo& user, int newBalance) {
    // "name" carries the numeric id while the hash is made from the login name.
    return {{"coins", S(newBalance)},
            {"name", S(user.ID)},
            {"typ", "6"},
            {"hash", RequestHash(db, user.LoginName)}};
}

http::HttpForm BanStatus(const std::string& loginName) {
    return {{"typ", "1"}, {"name", loginName}};
}

http::HttpForm BanList() {
    return {{"typ", "0"}};
}

http::HttpForm Ranking(int top) {
    return {{"top", S(top)}};
}

http::HttpForm UserSearch(const std::string& loginName, const ActingAccount& staff) {
    http::HttpForm f{{"name", loginName}, {"type", "2"}};
    AddActing(f, staff);
    return f;
}

http::HttpForm StatisticsSummary() {
    return {{"type", "3"}};
}

http::HttpForm Ban(const vg_LoginProDataBase& db, const std::string& loginName, const std::string& reason,
                   const std::string& address, const ActingAccount& acting) {
    http::HttpForm f{{"name", loginName}, {"reason", reason}, {"myIP", address},
                     {"mBy", "Admin"},    {"type", "1"},      {"hash", RequestHash(db, loginName)}};
    AddActing(f, acting);
    return f;
}

http::HttpForm Unban(const vg_LoginProDataBase& db, const std::string& loginName,
                     const ActingAccount& staff) {
    http::HttpForm f{
        {"name", loginName}, {"mBy", "Admin"}, {"type", "2"}, {"hash", RequestHash(db, loginName)}};
    AddActing(f, staff);
    return f;
}

http::HttpForm StatusChange(const vg_LoginProDataBase& db, const std::string& loginName,
                            LoginUserInfo::Status status, const ActingAccount& staff) {
    http::HttpForm f{{"name", loginName},
                     {"status", S(static_cast<int>(status))},
                     {"type", "3"},
                     {"hash", RequestHash(db, loginName)}};
    AddActing(f, staff);
    return f;
}

http::HttpForm TicketSubmit(const vg_LoginProDataBase& db, const std::string& nick, const std::string& title,
                            const std::string& content) {
    return {{"hash", RequestHash(db, nick)},
            {"name", nick},
            {"title", title},
            {"content", content},
            {"type", "1"}};
}

http::HttpForm TicketCheck(const vg_LoginProDataBase& db, const std::string& nick) {
    return {{"hash", RequestHash(db, nick)}, {"name", nick}, {"type", "2"}};
}

http::HttpForm TicketList(const vg_LoginProDataBase& db, const ActingAccount& staff) {
    http::HttpForm f{{"hash", RequestHash(db, "dev")}, {"name", "dev"}, {"type", "3"}};
    AddActing(f, staff);
    return f;
}

http::HttpForm TicketReply(const vg_LoginProDataBase& db, int ticketId, const std::string& reply,
                           const ActingAccount& staff) {
    http::HttpForm f{{"hash", RequestHash(db, "dev")},
                     {"name", "dev"},
                     {"id", S(ticketId)},
                     {"reply", reply},
                     {"type", "4"}};
    AddActing(f, staff);
    return f;
}

http::HttpForm TicketClose(const vg_LoginProDataBase& db, const std::string& nick, int ticketId) {
    return {{"hash", RequestHash(db, nick)}, {"name", nick}, {"id", S(ticketId)}, {"type", "5"}};
}

}  // namespace AccountRequests

namespace AccountAnswers {

std::vector<std::vector<std::string>> Records(const std::string& body) {
    std::vector<std::vector<std::string>> out;
    for (const auto& line : SplitKeepEmpty(body, '\n'))
        if (!line.empty()) out.push_back(SplitKeepEmpty(line, '|'));
    return out;
}

bool Contains(const std::string& body, const std::string& marker) {
    return body.find(marker) != std::string::npos;
}

bool FirstFieldContains(const std::string& body, const std::string& marker) {
    return body.substr(0, body.find('|')).find(marker) != std::string::npos;
}

std::optional<LoginUserInfo> SignIn(const std::string& body, const std::string& currentIp) {
    auto f = SplitKeepEmpty(body, '|');
    if (f.empty() || f[0].find("success") == std::string::npos || f.size() < 12) return std::nullopt;
    int n[7];
    const size_t at[7] = {3, 4, 5, 6, 7, 8, 10};
    for (int i = 0; i < 7; ++i)
        if (!TryParseInt(f[at[i]], n[i])) return std::nullopt;
    LoginUserInfo u;
    u.LoginName = f[1];
    u.NickName = f[2];
    u.Kills = n[0];
    u.Deaths = n[1];
    u.Score = n[2];
    u.PlayTime = n[3];
    u.UserStatus = static_cast<LoginUserInfo::Status>(n[4]);
    u.ID = n[5];
    u.SetFriends(f[9]);
    u.Coins = n[6];
    u.SavedIP = f[11];
    u.IP = currentIp;
    return u;
}

std::optional<LoginUserInfo> UserSearch(const std::string& body) {
    auto f = SplitKeepEmpty(body, '|');
    if (f.empty() || f[0].find("success") == std::string::npos || f.size() < 9) return std::nullopt;
    LoginUserInfo u;
    u.LoginName = f[1];
    u.Kills = vg_DataBaseUtils::ToInt(f[2]);
    u.Deaths = vg_DataBaseUtils::ToInt(f[3]);
    u.Score = vg_DataBaseUtils::ToInt(f[4]);
    u.IP = f[5];
    u.UserStatus = static_cast<LoginUserInfo::Status>(vg_DataBaseUtils::ToInt(f[6]));
    u.PlayTime = vg_DataBaseUtils::ToInt(f[7]);
    u.NickName = f[8];
    return u;
}

std::optional<StatisticsSummaryInfo> StatisticsSummary(const std::string& body) {
    auto f = SplitKeepEmpty(body, '|');
    if (f.empty() || f[0].find("info") == std::string::npos || f.size() < 5) return std::nullopt;
    return StatisticsSummaryInfo{f[1], f[2], f[3], vg_DataBaseUtils::ToInt(f[4])};
}

std::optional<std::vector<BanUserInfo>> BanList(const std::string& body) {
    if (!Contains(body, "result")) return std::nullopt;
    std::vector<BanUserInfo> out;
    for (const auto& line : SplitKeepEmpty(body, '\n')) {
        if (line.empty() || Contains(line, "result")) continue;
        auto f = SplitKeepEmpty(line, '|');
        BanUserInfo b;
        b.User = f[0];
        if (f.size() > 1) b.Reason = f[1];
        if (f.size() > 2) b.IP = f[2];
        if (f.size() > 3) b.BannedBy = f[3];
        out.push_back(std::move(b));
    }
    return out;
}

RankingAnswer Ranking(const std::string& body) {
    RankingAnswer out;
    if (Contains(body, "009")) {
        out.noAccounts = true;
        return out;
    }
    for (const auto& f : Records(body)) {
        if (f.size() < 6) continue;  // a short record is skipped; the rest of the list stays
        LoginUserInfo u;
        u.LoginName = f[0];
        u.NickName = f[1];
        u.Kills = vg_DataBaseUtils::ToInt(f[2]);
        u.Deaths = vg_DataBaseUtils::ToInt(f[3]);
        u.Score = vg_DataBaseUtils::ToInt(f[4]);
        u.UserStatus = static_cast<LoginUserInfo::Status>(vg_DataBaseUtils::ToInt(f[5]));
        out.rows.push_back(std::move(u));
    }
    return out;
}

std::optional<TicketCheckInfo> TicketCheck(const std::string& body) {
    auto f = SplitKeepEmpty(body, '|');
    if (f.empty() || f[0].find("reply") == std::string::npos || f.size() < 4) return std::nullopt;
    return TicketCheckInfo{f[1], f[2], vg_DataBaseUtils::ToInt(f[3])};
}

std::vector<Ticket> TicketList(const std::string& body) {
    std::vector<Ticket> out;
    for (const auto& line : SplitKeepEmpty(body, '\n')) {
        if (line.size() <= 2) continue;
        auto f = SplitKeepEmpty(line, '|');
        if (f.size() < 5) continue;
        Ticket t;
        t.Title = f[0];
        t.Message = f[1];
        t.Reply = f[2];
        t.ID = vg_DataBaseUtils::ToInt(f[3]);
        t.User = f[4];
        out.push_back(std::move(t));
    }
    return out;
}

}  // namespace AccountAnswers
}  // namespace orva::game
