// AccountService.cpp -- what each script checks, stores and answers.
#include "services/accounts/AccountService.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <ctime>

#include "net/AccountProtocol.h"
#include "net/AsciiCase.h"
#include "services/accounts/Crypto.h"
#include "services/accounts/Outbox.h"

namespace orva::accounts {

struct AccountService::Account {
    int64_t id = 0;
    std::string loginName, nick, passwordHash, email;
    int64_t kills = 0, deaths = 0, score = 0, coins = 0, playTime = 0, status = 0;
    bool active = true;
    std::string friends, savedIp, lastIp;
};

namespace {

namespace proto = net::account;
namespace fld = net::account::field;
namespace mark = net::account::marker;
using proto::LoginErrorCode;

enum Status : int64_t { NormalUser = 0, Admin = 1, Moderator = 2, Banned = 3 };

// Whether a form's code field holds that code.
template <typename E>
bool Is(const std::string& value, E code) {
    return value == std::to_string(static_cast<int64_t>(code));
}

std::string Code(LoginErrorCode c) {
    return proto::ErrorAnswer(c);
}

constexpr size_t kMaxNameBytes = 64;
constexpr size_t kMaxShortTextBytes = 256;
constexpr size_t kMaxLongTextBytes = 4000;
constexpr int64_t kMaxCounter = 2147483647;  // the client keeps these in 32-bit ints

const char* kAccountColumns =
    "id, login_name, nick, password_hash, email, kills, deaths, score, coins, play_time, status, active, "
    "friends, "
    "saved_ip, last_ip";

int64_t Now() {
    return static_cast<int64_t>(std::time(nullptr));
}

ServiceReply Answer(std::string body, std::string outcome) {
    return {200, std::move(body), "", std::move(outcome), ""};
}
ServiceReply Refuse(int status, std::string body, std::string outcome) {
    return {status, std::move(body), "", std::move(outcome), ""};
}
ServiceReply BadField(const char* name) {
    return Refuse(400, std::string("bad field ") + name, "bad-request");
}
ServiceReply BadHash() {
    return Refuse(403, "invalid request hash", "bad-hash");
}
ServiceReply NoSession() {
    return Refuse(403, "sign in to this account first", "no-session");
}
ServiceReply Busy() {
    return Refuse(503, "server busy, try again", "busy");
}
ServiceReply TooMany() {
    return Refuse(429, "too many attempts, try again later", "rate-limited");
}

// Text that ends up inside "|" records and line-based answers: no separators, no control bytes.
bool CleanText(const std::string& s, size_t maxBytes, bool allowEmpty = true) {
    if (s.size() > maxBytes || (!allowEmpty && s.empty())) return false;
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7f || c == '|') return false;
    return true;
}

// Whole decimal number in [0, max]; the client sends counters as decimal text.
std::optional<int64_t> Counter(const std::string& s, int64_t max = kMaxCounter) {
    if (s.empty() || s.size() > 12) return std::nullopt;
    size_t i = s[0] == '+' ? 1 : 0;
    if (i == s.size()) return std::nullopt;
    int64_t v = 0;
    for (; i < s.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) return std::nullopt;
        v = v * 10 + (s[i] - '0');
    }
    if (v > max) return std::nullopt;
    return v;
}

// A Status as the wire carries it: exactly one of the Part's decimal values, nothing else
// ("01", "+1", " 1" would otherwise read as Admin past a check that compares text).
std::optional<int64_t> StatusValue(const std::string& s) {
    auto status = proto::ParseStatus(s);
    if (!status) return std::nullopt;
    return static_cast<int64_t>(*status);
}

bool PlausibleEmail(const std::string& e) {
    if (e.size() < 3 || e.size() > 254) return false;
    size_t at = e.find('@');
    if (at == std::string::npos || at == 0 || e.find('@', at + 1) != std::string::npos) return false;
    std::string domain = e.substr(at + 1);
    if (domain.size() < 3 || domain.find('.') == std::string::npos || domain.front() == '.' ||
        domain.back() == '.')
        return false;
    for (unsigned char c : e)
        if (c <= ' ' || c >= 0x7f || c == '|' || c == '<' || c == '>' || c == ',' || c == ';' || c == '"')
            return false;
    return true;
}

std::string N(int64_t v) {
    return std::to_string(v);
}

}  // namespace

AccountService::AccountService(Database& db, AccountsConfig config)
    : db_(db),
      config_(std::move(config)),
      hasher_(config_.argon2, config_.maxConcurrentHashes, config_.maxWaitingHashes),
      signInByAddress_(config_.limits.signInPerAddressPerMinute, 60, config_.limits.maxKeys),
      failuresByAddress_(config_.limits.failuresPerAddressPer15Minutes, 15 * 60, config_.limits.maxKeys),
      failuresByAccount_(config_.limits.failuresPerAccountPer15Minutes, 15 * 60, config_.limits.maxKeys),
      failuresByAccountAddress_(config_.limits.failuresPerAccountPer15Minutes, 15 * 60,
                                config_.limits.maxKeys),
      registerByAddress_(config_.limits.registrationsPerAddressPerHour, 3600, config_.limits.maxKeys),
      resetByAddress_(config_.limits.resetsPerAddressPerHour, 3600, config_.limits.maxKeys),
      resetByAccount_(config_.limits.resetsPerAccountPerHour, 3600, config_.limits.maxKeys) {
    InitCrypto();
    dummyHash_ = hasher_.hash(RandomAlnum(24)).value_or("");
}

ServiceReply AccountService::handle(const ServiceRequest& r) {
    try {
        switch (r.script) {
            case Script::Login:
                return login(r);
            case Script::Register:
                return registerAccount(r);
            case Script::DataBase:
                return dataBase(r);
            case Script::Ranking:
                return ranking(r);
            case Script::GetIP:
                return Answer(r.remoteAddress, "ok");
            case Script::BanList:
                return banList(r);
            case Script::Ban:
                return ban(r);
            case Script::ResetPassword:
                return resetPassword(r);
            case Script::ChangePassword:
                return changePassword(r);
            case Script::RequestUser:
                return requestUser(r);
            case Script::Support:
                return support(r);
        }
    } catch (const DatabaseError&) {
        return Refuse(500, "storage error", "storage-error");
    }
    return Refuse(404, "unknown script", "unknown-script");
}

bool AccountService::MayHashPassword(const ServiceRequest& r) {
    const Form& f = r.form;
    switch (r.script) {
        case Script::Login:
        case Script::Register:
        case Script::ChangePassword:
        case Script::Ban:
            return true;
        case Script::ResetPassword:
            return Is(f.get(fld::Step), proto::ResetStep::Reset);
        case Script::DataBase:
            return Is(f.get(fld::Typ), proto::DataBaseTyp::NickChange);
        case Script::RequestUser:
            return Is(f.get(fld::Type), proto::RequestUserType::Search);
        case Script::Support:
            return Is(f.get(fld::Type), proto::SupportType::List) ||
                   Is(f.get(fld::Type), proto::SupportType::Reply);
        default:
            return false;
    }
}

bool AccountService::hashMatches(const std::string& source, const std::string& given) const {
    return ConstantTimeEquals(proto::RequestHash(source, config_.secret), net::AsciiLower(given));
}

namespace {
std::optional<AccountService::Account> AccountFromRows(const SqlRows& rows);
}

std::optional<AccountService::Account> AccountService::findByName(Transaction& tx,
                                                                  const std::string& loginName) {
    return AccountFromRows(tx.query(
        std::string("SELECT ") + kAccountColumns + " FROM accounts WHERE login_name = ?", {loginName}));
}

std::optional<AccountService::Account> AccountService::findById(Transaction& tx, int64_t id) {
    return AccountFromRows(
        tx.query(std::string("SELECT ") + kAccountColumns + " FROM accounts WHERE id = ?", {id}));
}

std::optional<int64_t> AccountService::sessionAccount(Transaction& tx, const std::string& token) {
    if (token.empty() || token.size() > 128) return std::nullopt;
    auto rows = tx.query("SELECT account_id FROM sessions WHERE token_hash = ? AND expires_at > ?",
                         {TokenDigest(token), Now()});
    if (rows.empty()) return std::nullopt;
    return rows[0].integer(0);
}

std::optional<AccountService::Account> AccountService::findByName(const std::string& loginName) {
    auto tx = db_.begin();
    auto a = findByName(*tx, loginName);
    tx->commit();
    return a;
}

std::optional<AccountService::Account> AccountService::findById(int64_t id) {
    auto tx = db_.begin();
    auto a = findById(*tx, id);
    tx->commit();
    return a;
}

std::optional<int64_t> AccountService::sessionAccount(const std::string& token) {
    auto tx = db_.begin();
    auto id = sessionAccount(*tx, token);
    tx->commit();
    return id;
}

namespace {
std::optional<AccountService::Account> AccountFromRows(const SqlRows& rows) {
    if (rows.empty()) return std::nullopt;
    const auto& w = rows[0];
    AccountService::Account a;
    a.id = w.integer(0);
    a.loginName = w.text(1);
    a.nick = w.text(2);
    a.passwordHash = w.text(3);
    a.email = w.text(4);
    a.kills = w.integer(5);
    a.deaths = w.integer(6);
    a.score = w.integer(7);
    a.coins = w.integer(8);
    a.playTime = w.integer(9);
    a.status = w.integer(10);
    a.active = w.integer(11) != 0;
    a.friends = w.text(12);
    a.savedIp = w.text(13);
    a.lastIp = w.text(14);
    return a;
}
}  // namespace

std::string AccountService::newSession(Transaction& tx, int64_t accountId) {
    std::string token = RandomHex(32);
    tx.query("DELETE FROM sessions WHERE account_id = ? AND expires_at <= ?", {accountId, Now()});
    tx.query("INSERT INTO sessions (token_hash, account_id, expires_at) VALUES (?, ?, ?)",
             {TokenDigest(token), accountId, Now() + config_.sessionSeconds});
    return token;
}

std::optional<ServiceReply> AccountService::checkPassword(const std::optional<Account>& a,
                                                          const std::string& name,
                                                          const std::string& password,
                                                          const std::string& address,
                                                          const char* wrongAnswer) {
    if (!signInByAddress_.take(address) || failuresByAddress_.blocked(address)) return TooMany();
    const std::string pair = name + '\n' + address;
    if (failuresByAccountAddress_.blocked(pair)) return TooMany();
    // Under attack from elsewhere, the account still lets in an address that has never failed.
    if (failuresByAccount_.blocked(name) && failuresByAddress_.seen(address)) return TooMany();
    if (password.size() > static_cast<size_t>(config_.maxPasswordLength)) {
        countFailure(a ? name : "", address);
        return Answer(wrongAnswer, "wrong-password");
    }
    switch (hasher_.verify(a ? a->passwordHash : dummyHash_, password)) {
        case PasswordHasher::Verdict::Match:
            if (a) {
                failuresByAccountAddress_.clear(pair);
                return std::nullopt;
            }
            break;
        case PasswordHasher::Verdict::Busy:
            return Busy();
        case PasswordHasher::Verdict::Mismatch:
            break;
    }
    countFailure(a ? name : "", address);
    return Answer(wrongAnswer, a ? "wrong-password" : "no-user");
}

void AccountService::countFailure(const std::string& account, const std::string& address) {
    failuresByAddress_.hit(address);
    if (account.empty()) return;
    failuresByAccount_.hit(account);
    failuresByAccountAddress_.hit(account + '\n' + address);
}

std::optional<ServiceReply> AccountService::lookupGate(const std::string& address) {
    if (failuresByAddress_.blocked(address)) return TooMany();
    return std::nullopt;
}

bool AccountService::nickTaken(Transaction& tx, const std::string& nick, int64_t ownId) {
    return !tx.query(
                  "SELECT 1 FROM accounts WHERE id <> ? AND (LOWER(nick) = LOWER(?) OR "
                  "(status IN (?, ?) AND LOWER(login_name) = LOWER(?)))",
                  {ownId, nick, int64_t(Admin), int64_t(Moderator), nick})
                .empty();
}

void AccountService::notifyMail() {
    if (mailQueued_) mailQueued_();
}

// --- sign-in ---------------------------------------------------------------------------------

ServiceReply AccountService::login(const ServiceRequest& r) {
    const std::string& name = r.form.get(fld::Name);
    auto a = findByName(name);
    if (auto refused = checkPassword(a, name, r.form.get(fld::Password), r.remoteAddress,
                                     Code(LoginErrorCode::PasswordIncorrect).c_str())) {
        if (refused->outcome == "no-user") refused->body = Code(LoginErrorCode::UserNotExist);
        return *refused;
    }
    if (!a->active) return Answer(Code(LoginErrorCode::NotActive), "not-active");
    // A session lost in a power cut only means signing in again; it need not wait for the disk.
    auto tx = db_.begin(Durability::Relaxed);
    std::string token = newSession(*tx, a->id);
    tx->query("UPDATE accounts SET last_login_at = ?, last_ip = ? WHERE id = ?",
              {Now(), r.remoteAddress, a->id});
    tx->commit();
    ServiceReply reply =
        Answer(proto::FormatSignIn({a->loginName, a->nick, a->kills, a->deaths, a->score, a->playTime,
                                    static_cast<int32_t>(a->status), a->id, a->friends, a->coins, a->savedIp}),
               "success");
    reply.newSessionToken = token;
    return reply;
}

// --- registration ----------------------------------------------------------------------------

ServiceReply AccountService::registerAccount(const ServiceRequest& r) {
    const Form& f = r.form;
    const std::string &name = f.get(fld::Name), &nick = f.get(fld::Nick), &password = f.get(fld::Password);
    std::string email = f.get(fld::Email);
    if (!registerByAddress_.take(r.remoteAddress)) return TooMany();
    if (!hashMatches(name + password, f.get(fld::Hash))) return BadHash();
    if (!CleanText(name, kMaxNameBytes, false)) return BadField("name");
    if (!CleanText(nick, kMaxNameBytes, false)) return BadField("nick");
    if (password.size() < static_cast<size_t>(config_.minPasswordLength) ||
        password.size() > static_cast<size_t>(config_.maxPasswordLength))
        return Answer("password must be " + N(config_.minPasswordLength) + " to " +
                          N(config_.maxPasswordLength) + " characters",
                      "bad-password");
    // The form's starting kills, score and coins and its "emailVerification" are the client's
    // word only: every account starts at the game's defaults, and the operator decides verification.
    bool verify = config_.emailVerification == "always";
    bool noEmail = email.empty() || email == "none";
    if (noEmail) email = "none";
    if ((noEmail && verify) || (!noEmail && !PlausibleEmail(email))) return Answer(Code(LoginErrorCode::InvalidEmail), "invalid-email");
    bool sharedEmailAllowed = f.get(fld::MultiEmail) == "1";

    auto duplicate = [&](Transaction& tx) -> std::optional<ServiceReply> {
        if (!tx.query("SELECT 1 FROM accounts WHERE login_name = ?", {name}).empty() ||
            nickTaken(tx, nick, 0))
            return Answer(Code(LoginErrorCode::UserAlreadyRegister), "name-taken");
        if (!noEmail && !sharedEmailAllowed &&
            !tx.query("SELECT 1 FROM accounts WHERE LOWER(email) = LOWER(?)", {email}).empty())
            return Answer(Code(LoginErrorCode::EmailExist), "email-taken");
        return std::nullopt;
    };
    {
        auto tx = db_.begin();
        if (auto d = duplicate(*tx)) return *d;
        tx->commit();
    }
    auto hash = hasher_.hash(password);
    if (!hash) return Busy();

    try {
        return insertAccount(r, name, nick, email, *hash, {0, 0, 0, config_.initialCoins}, verify, duplicate);
    } catch (const DatabaseError&) {
        // Two registrations of one name or nick at once: the store's unique keys refused the second.
        auto tx = db_.begin();
        if (auto d = duplicate(*tx)) return *d;
        throw;
    }
}

ServiceReply AccountService::insertAccount(
    const ServiceRequest& r, const std::string& name, const std::string& nick, const std::string& email,
    const std::string& passwordHash, const std::array<int64_t, 4>& counters, bool verify,
    const std::function<std::optional<ServiceReply>(Transaction&)>& duplicate) {
    const Form& f = r.form;
    auto tx = db_.begin();
    if (auto d = duplicate(*tx)) return *d;  // someone took it while the hash was computed
    auto ids = tx->query(
        "INSERT INTO accounts (login_name, nick, password_hash, email, kills, deaths, score, coins, active, "
        "saved_ip, "
        "last_ip, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING id",
        {name, nick, passwordHash, email, counters[0], counters[1], counters[2], counters[3],
         int64_t(verify ? 0 : 1), CleanText(f.get(fld::UserIp), 64) ? f.get(fld::UserIp) : std::string(), r.remoteAddress,
         Now()});
    if (verify) {
        std::string token = RandomHex(24);
        tx->query("INSERT INTO verify_tokens (token_hash, account_id, expires_at) VALUES (?, ?, ?)",
                  {TokenDigest(token), ids.at(0).integer(0), Now() + config_.verifySeconds});
        std::string link = config_.publicUrl + "verify?key=" + token;
        try {
            QueueMail(*tx, email, "Activate your Orva account",
                      "Hello " + nick + ",\n\nopen this link to activate the account " + name + ":\n" + link +
                          "\n\nThe link expires in " + N(config_.verifySeconds / 3600) + " hours.\n");
        } catch (const MailError&) {
            return Answer(Code(LoginErrorCode::EmailNotSend), "mail-not-queued");  // the transaction rolls back: no half-made account
        }
    }
    tx->commit();
    rankingChanged();
    if (verify) notifyMail();
    return Answer(mark::Success, "success");
}

ServiceReply AccountService::verifyEmail(const std::string& token) {
    try {
        if (token.empty() || token.size() > 128)
            return Refuse(400, "This link is not valid or has expired.", "bad-link");
        auto tx = db_.begin();
        auto rows = tx->query("SELECT account_id FROM verify_tokens WHERE token_hash = ? AND expires_at > ?",
                              {TokenDigest(token), Now()});
        if (rows.empty()) return Refuse(400, "This link is not valid or has expired.", "bad-link");
        tx->query("UPDATE accounts SET active = 1 WHERE id = ?", {rows[0].integer(0)});
        tx->query("DELETE FROM verify_tokens WHERE account_id = ?", {rows[0].integer(0)});
        tx->commit();
        rankingChanged();
        return Answer("Your account is active now. You can sign in.", "verified");
    } catch (const DatabaseError&) {
        return Refuse(500, "storage error", "storage-error");
    }
}

// --- statistics, play time, nick, friends, coins ---------------------------------------------

ServiceReply AccountService::dataBase(const ServiceRequest& r) {
    const Form& f = r.form;
    const std::string& typ = f.get(fld::Typ);
    // Look-up, session check and write share one transaction; only the nick change, which must
    // check a password, leaves the store between them.
    if (auto refused = lookupGate(r.remoteAddress)) return *refused;
    auto tx = db_.begin();
    std::optional<Account> a;
    if (Is(typ, proto::DataBaseTyp::Coins)) {  // "name" carries the account id, the hash its login name
        auto id = Counter(f.get(fld::Name), INT64_MAX / 2);
        if (!id) return BadField("name");
        a = findById(*tx, *id);
    } else {
        a = findByName(*tx, f.get(fld::Name));
    }
    if (!a) {
        countFailure("", r.remoteAddress);
        return Refuse(200, "user not found", "no-user");
    }
    if (!hashMatches(a->loginName, f.get(fld::Hash))) return BadHash();
    if (sessionAccount(*tx, r.sessionToken) != a->id) return NoSession();
    if (a->status == Banned) return Refuse(403, "this account is banned", "banned");

    auto update = [&](const std::string& sql, std::initializer_list<SqlValue> values, const char* answer) {
        std::vector<SqlValue> params;
        params.reserve(values.size() + 1);
        for (const auto& v : values) params.push_back(v);
        params.emplace_back(std::in_place_type<int64_t>, a->id);
        if (!tx) tx = db_.begin();
        tx->query(sql, params);
        tx->commit();
        return Answer(answer, answer);
    };
    if (Is(typ, proto::DataBaseTyp::Statistics)) {
        auto kills = Counter(f.get(fld::Kills)), deaths = Counter(f.get(fld::Deaths)),
             score = Counter(f.get(fld::Score));
        if (!kills || !deaths || !score) return BadField("kills, deaths or score");
        auto done = update("UPDATE accounts SET kills = ?, deaths = ?, score = ? WHERE id = ?",
                           {*kills, *deaths, *score}, mark::Success);
        rankingChanged();
        return done;
    }
    if (Is(typ, proto::DataBaseTyp::PlayTime)) {
        auto seconds = Counter(f.get(fld::PlayTime));
        if (!seconds) return BadField("playTime");
        return update("UPDATE accounts SET play_time = play_time + ? WHERE id = ?", {*seconds}, mark::PlayTimeSaved);
    }
    if (Is(typ, proto::DataBaseTyp::NickChange)) {
        const std::string& nick = f.get(fld::Nick);
        if (!CleanText(nick, kMaxNameBytes, false)) return BadField("nick");
        tx->commit();
        tx.reset();
        if (auto refused =
                checkPassword(a, a->loginName, f.get(fld::Password), r.remoteAddress, "wrong password"))
            return *refused;
        tx = db_.begin();
        if (nickTaken(*tx, nick, a->id)) return Answer("this nick name is taken", "nick-taken");
        try {
            auto done = update("UPDATE accounts SET nick = ? WHERE id = ?", {nick}, mark::NickChanged);
            rankingChanged();
            return done;
        } catch (const DatabaseError&) {
            return Answer("this nick name is taken", "nick-taken");  // taken at the same moment
        }
    }
    if (Is(typ, proto::DataBaseTyp::FriendList)) {
        const std::string& list = f.get(fld::FriendList);
        if (!CleanText(list, kMaxLongTextBytes)) return BadField("flist");
        return update("UPDATE accounts SET friends = ? WHERE id = ?", {list}, mark::Saved);
    }
    if (Is(typ, proto::DataBaseTyp::Coins)) {
        auto coins = Counter(f.get(fld::Coins));
        if (!coins) return BadField("coins");
        return update("UPDATE accounts SET coins = ? WHERE id = ?", {*coins}, mark::Saved);
    }
    return BadField("typ");
}

// --- ranking, ban list, user search, summary -------------------------------------------------

ServiceReply AccountService::ranking(const ServiceRequest& r) {
    auto top = Counter(r.form.get(fld::Top), 100000);
    if (!top) return BadField("top");
    constexpr int64_t kMaxRows = 1000;
    size_t rows = static_cast<size_t>(std::clamp<int64_t>(*top, 1, kMaxRows));
    std::lock_guard<std::mutex> lock(rankingMutex_);
    uint64_t version = rankingVersion_.load();  // read before the rows, so a write meanwhile is not missed
    auto now = std::chrono::steady_clock::now();
    if (rankingCachedVersion_ != version || now - rankingCachedAt_ > std::chrono::seconds(1)) {
        auto tx = db_.begin();
        auto list = tx->query(
            "SELECT login_name, nick, kills, deaths, score, status FROM accounts WHERE active = 1 "
            "ORDER BY score DESC, kills DESC, id ASC LIMIT ?",
            {kMaxRows});
        tx->commit();
        rankingRecords_.clear();
        for (const auto& w : list)
            rankingRecords_.push_back(proto::FormatRankingRow({w.text(0), w.text(1), w.integer(2), w.integer(3),
                                                               w.integer(4), static_cast<int32_t>(w.integer(5))}));
        rankingCachedVersion_ = version;
        rankingCachedAt_ = now;
    }
    if (rankingRecords_.empty()) return Answer(mark::NoAccounts, "empty");
    std::string body;
    for (size_t i = 0; i < rows && i < rankingRecords_.size(); ++i) body += rankingRecords_[i];
    return Answer(body, "ok");
}

ServiceReply AccountService::banList(const ServiceRequest& r) {
    const std::string& typ = r.form.get(fld::Typ);
    auto tx = db_.begin();
    if (Is(typ, proto::BanListTyp::Status)) {
        tx->commit();
        return banCheck(r);
    }
    if (!Is(typ, proto::BanListTyp::List)) return BadField("typ");
    auto rows = tx->query("SELECT login_name, reason, ip, banned_by FROM bans ORDER BY id");
    tx->commit();
    std::vector<proto::BanRecord> bans;
    for (const auto& b : rows) bans.push_back({b.text(0), b.text(1), b.text(2), b.text(3)});
    return Answer(proto::FormatBanList(bans), bans.empty() ? "empty" : "ok");
}

// The ban-status request and the user-request script's "typ" 2 ask the same: "yes" when banned.
// An unknown name reads "no", like an account in good standing, so neither tells names apart.
ServiceReply AccountService::banCheck(const ServiceRequest& r) {
    const std::string& name = r.form.get(fld::Name);
    auto tx = db_.begin();
    bool banned =
        !tx->query("SELECT 1 FROM accounts WHERE login_name = ? AND status = ?", {name, int64_t(Banned)}).empty() ||
        !tx->query("SELECT 1 FROM bans WHERE login_name = ?", {name}).empty();
    tx->commit();
    return Answer(banned ? mark::Banned : mark::NotBanned, banned ? "banned" : "not-banned");
}

ServiceReply AccountService::requestUser(const ServiceRequest& r) {
    const std::string& type = r.form.get(fld::Type);
    if (type.empty() && r.form.get(fld::Typ) == N(proto::kRequestUserBanCheckTyp)) return banCheck(r);
    if (Is(type, proto::RequestUserType::Summary)) {
        auto tx = db_.begin();
        int64_t day = Now() - 24 * 3600;
        auto w = tx->query(
            "SELECT (SELECT COUNT(*) FROM accounts), (SELECT COUNT(*) FROM accounts WHERE last_login_at > "
            "?), "
            "(SELECT COUNT(*) FROM accounts WHERE status = ?), (SELECT COALESCE(SUM(play_time), 0) FROM "
            "accounts)",
            {day, int64_t(Banned)})[0];
        tx->commit();
        return Answer(proto::FormatSummary({w.text(0), w.text(1), w.text(2), w.integer(3)}), "ok");
    }
    if (!Is(type, proto::RequestUserType::Search)) return BadField("type");
    Account staff;
    if (auto refused = actingStaff(r, staff)) return *refused;
    auto a = findByName(r.form.get(fld::Name));
    ServiceReply reply = Answer("User not found", "no-user");
    if (a) {
        std::string ip = a->lastIp.empty() ? a->savedIp : a->lastIp;
        reply = Answer(proto::FormatUserSearch({a->loginName, a->kills, a->deaths, a->score, ip,
                                                static_cast<int32_t>(a->status), a->playTime, a->nick}),
                       "success");
    }
    reply.audit =
        staff.loginName + " (id " + N(staff.id) + "): search of " + (a ? a->loginName : "a missing name");
    return reply;
}

// --- staff ------------------------------------------------------------------------------------

std::optional<ServiceReply> AccountService::actingStaff(const ServiceRequest& r, Account& acting) {
    const std::string& name = r.form.get(kActingNameField);
    auto a = name.empty() ? std::nullopt : findByName(name);
    if (auto refused = checkPassword(a, name, r.form.get(kActingPasswordField), r.remoteAddress,
                                     "staff sign-in refused")) {
        if (refused->status == 200) refused->status = 403;
        refused->outcome = "staff-refused";
        return refused;
    }
    if ((a->status != Admin && a->status != Moderator) || !a->active)
        return Refuse(403, "staff sign-in refused", "staff-refused");
    acting = *a;
    return std::nullopt;
}

ServiceReply AccountService::ban(const ServiceRequest& r) {
    const Form& f = r.form;
    const std::string &type = f.get(fld::Type), &name = f.get(fld::Name);
    if (!hashMatches(name, f.get(fld::Hash))) return BadHash();
    std::optional<int64_t> newStatus;
    bool isBan = Is(type, proto::BanType::Ban), isUnban = Is(type, proto::BanType::Unban),
         isStatus = Is(type, proto::BanType::StatusChange);
    if (isStatus && !(newStatus = StatusValue(f.get(fld::Status)))) return BadField("status");
    if (!isBan && !isUnban && !isStatus) return BadField("type");

    // The acting account is checked before the target is looked up, so nobody but staff learns
    // whether a name exists.
    Account acting;
    bool selfBan = isBan && !name.empty() && f.get(kActingNameField) == name;
    if (selfBan) {
        auto self = findByName(name);
        if (auto refused =
                checkPassword(self, name, f.get(kActingPasswordField), r.remoteAddress, "sign-in refused")) {
            if (refused->status == 200) refused->status = 403;
            refused->outcome = "staff-refused";
            return *refused;
        }
        acting = *self;
    } else if (auto refused = actingStaff(r, acting)) {
        return *refused;
    }
    auto target = selfBan ? std::optional<Account>(acting) : findByName(name);
    if (!target) return Answer("User not found", "no-user");
    // Moderators moderate players; only an administrator may act on or create an administrator.
    bool touchesAdmin = target->status == Admin || newStatus == Admin;
    if (!selfBan && touchesAdmin && acting.status != Admin)
        return Refuse(403, "only an administrator may do that", "staff-refused");

    auto tx = db_.begin();
    ServiceReply done;
    if (isBan) {
        const std::string &reason = f.get(fld::Reason), &ip = f.get(fld::BannedIp);
        if (!CleanText(reason, kMaxShortTextBytes)) return BadField("reason");
        if (!CleanText(ip, 64)) return BadField("myIP");
        // "banned by" is the acting account, whatever the form's "mBy" says.
        tx->query("UPDATE accounts SET status = ? WHERE id = ?", {int64_t(Banned), target->id});
        tx->query(
            "INSERT INTO bans (account_id, login_name, reason, ip, banned_by, banned_by_id, created_at) "
            "VALUES (?, ?, ?, ?, ?, ?, ?)",
            {target->id, target->loginName, reason, ip, acting.loginName, acting.id, Now()});
        done = Answer(mark::Success, selfBan ? "self-ban" : "success");
        done.audit = "ban of " + target->loginName + (selfBan ? " by itself" : "");
    } else if (isUnban) {
        tx->query("DELETE FROM bans WHERE login_name = ?", {target->loginName});
        tx->query("UPDATE accounts SET status = ? WHERE id = ? AND status = ?",
                  {int64_t(NormalUser), target->id, int64_t(Banned)});
        done = Answer(mark::Success, "success");
        done.audit = "unban of " + target->loginName;
    } else {
        tx->query("UPDATE accounts SET status = ? WHERE id = ?", {*newStatus, target->id});
        done = Answer(mark::StatusUpdated, "update");
        done.audit = "status of " + target->loginName + " set to " + N(*newStatus);
    }
    tx->commit();
    rankingChanged();
    done.audit = acting.loginName + " (id " + N(acting.id) + "): " + done.audit;
    return done;
}

// --- password reset and change ---------------------------------------------------------------

ServiceReply AccountService::resetPassword(const ServiceRequest& r) {
    const std::string& step = r.form.get(fld::Step);
    if (Is(step, proto::ResetStep::Key)) return resetStep1(r);
    if (Is(step, proto::ResetStep::Reset)) return resetStep2(r);
    return BadField("step");
}

ServiceReply AccountService::resetStep1(const ServiceRequest& r) {
    const std::string &name = r.form.get(fld::Name), &email = r.form.get(fld::Email);
    if (!resetByAddress_.take(r.remoteAddress)) return TooMany();
    if (!hashMatches(email, r.form.get(fld::Hash))) return BadHash();
    auto a = findByName(name);
    if (!a || email.empty() || a->email == "none" || net::AsciiLower(a->email) != net::AsciiLower(email))
        return Answer(Code(LoginErrorCode::UserAndEmailNotFound), "no-match");
    // Counted only now: requests that fail the checks must not use up the owner's allowance.
    if (!resetByAccount_.take(a->loginName)) return TooMany();
    // The key a client proposes is ignored: only the mailbox may learn the key that unlocks the account.
    std::string key = "QJ-" + RandomAlnum(8);
    auto tx = db_.begin();
    tx->query("DELETE FROM reset_keys WHERE account_id = ?", {a->id});
    tx->query("INSERT INTO reset_keys (account_id, key_hash, expires_at, failed_tries) VALUES (?, ?, ?, 0)",
              {a->id, TokenDigest(key), Now() + config_.resetKeySeconds});
    try {
        QueueMail(*tx, a->email, "Your Orva password reset key",
                  "Hello " + a->nick + ",\n\nyour reset key for the account " + a->loginName + " is:\n" +
                      key + "\n\nIt works once and expires in " + N(config_.resetKeySeconds / 60) +
                      " minutes. If you did not ask for it, ignore this mail.\n");
    } catch (const MailError&) {
        return Answer(Code(LoginErrorCode::EmailNotSend), "mail-not-queued");
    }
    tx->commit();
    notifyMail();
    return Answer(mark::Success, "success");
}

ServiceReply AccountService::resetStep2(const ServiceRequest& r) {
    const std::string &name = r.form.get(fld::Name), &password = r.form.get(fld::Password),
                      &key = r.form.get(fld::Key);
    if (!resetByAddress_.take(r.remoteAddress)) return TooMany();
    if (!hashMatches(name, r.form.get(fld::Hash))) return BadHash();
    auto a = findByName(name);
    if (!a) return Answer(Code(LoginErrorCode::UserNotExist), "no-user");
    std::string digest;
    {
        // Claiming a try and reading the key is one statement, so parallel guesses cannot all read
        // the same count: each try is counted before its key is compared, the right one included.
        auto tx = db_.begin();
        auto rows = tx->query(
            "UPDATE reset_keys SET failed_tries = failed_tries + 1 WHERE account_id = ? AND expires_at > ? "
            "AND failed_tries < ? RETURNING key_hash",
            {a->id, Now(), int64_t(config_.resetKeyMaxTries)});
        if (rows.empty()) {
            tx->query("DELETE FROM reset_keys WHERE account_id = ?", {a->id});
            tx->commit();
            return Answer("invalid or expired reset key, request a new one", "bad-key");
        }
        tx->commit();
        digest = rows[0].text(0);
        if (!ConstantTimeEquals(digest, TokenDigest(key)))
            return Answer("invalid or expired reset key, request a new one", "bad-key");
    }
    if (password.size() < static_cast<size_t>(config_.minPasswordLength) ||
        password.size() > static_cast<size_t>(config_.maxPasswordLength))
        return Answer("password must be " + N(config_.minPasswordLength) + " to " +
                          N(config_.maxPasswordLength) + " characters",
                      "bad-password");
    auto hash = hasher_.hash(password);
    if (!hash) return Busy();
    auto tx = db_.begin();
    tx->query("DELETE FROM reset_keys WHERE account_id = ? AND key_hash = ?", {a->id, digest});
    if (tx->changes() != 1)
        return Answer("invalid or expired reset key, request a new one", "bad-key");  // used twice at once
    tx->query("UPDATE accounts SET password_hash = ? WHERE id = ?", {*hash, a->id});
    tx->query("DELETE FROM sessions WHERE account_id = ?", {a->id});
    tx->commit();
    failuresByAccount_.clear(a->loginName);
    return Answer(mark::Success, "success");
}

ServiceReply AccountService::changePassword(const ServiceRequest& r) {
    const std::string& idText = r.form.get(fld::Id);
    if (!hashMatches(idText, r.form.get(fld::Hash))) return BadHash();
    auto id = Counter(idText, INT64_MAX / 2);
    if (!id) return BadField("id");
    auto a = findById(*id);
    if (!a) return Answer(Code(LoginErrorCode::UserNotFound), "no-user");
    if (sessionAccount(r.sessionToken) != a->id) return NoSession();
    if (a->status == Banned) return Refuse(403, "this account is banned", "banned");
    if (auto refused = checkPassword(a, a->loginName, r.form.get(fld::Password), r.remoteAddress,
                                     Code(LoginErrorCode::PasswordIncorrect).c_str()))
        return *refused;
    const std::string& next = r.form.get(fld::NewPassword);
    if (next.size() < static_cast<size_t>(config_.minPasswordLength) ||
        next.size() > static_cast<size_t>(config_.maxPasswordLength))
        return Answer("password must be " + N(config_.minPasswordLength) + " to " +
                          N(config_.maxPasswordLength) + " characters",
                      "bad-password");
    auto hash = hasher_.hash(next);
    if (!hash) return Busy();
    auto tx = db_.begin();
    tx->query("UPDATE accounts SET password_hash = ? WHERE id = ?", {*hash, a->id});
    // Other devices signed in with the old password lose their sessions; this one keeps its own.
    tx->query("DELETE FROM sessions WHERE account_id = ? AND token_hash <> ?",
              {a->id, TokenDigest(r.sessionToken)});
    tx->commit();
    return Answer(mark::Success, "success");
}

// --- support tickets -------------------------------------------------------------------------

ServiceReply AccountService::support(const ServiceRequest& r) {
    const Form& f = r.form;
    const std::string &type = f.get(fld::Type), &name = f.get(fld::Name);
    if (!hashMatches(name, f.get(fld::Hash))) return BadHash();
    if (Is(type, proto::SupportType::List) || Is(type, proto::SupportType::Reply)) {
        Account staff;
        if (auto refused = actingStaff(r, staff)) return *refused;
        auto tx = db_.begin();
        if (Is(type, proto::SupportType::List)) {
            auto rows = tx->query(
                "SELECT title, content, reply, id, author_nick FROM tickets WHERE closed = 0 ORDER BY id");
            tx->commit();
            std::vector<proto::TicketRecord> tickets;
            for (const auto& t : rows) tickets.push_back({t.text(0), t.text(1), t.text(2), t.integer(3), t.text(4)});
            ServiceReply list = Answer(proto::FormatTicketList(tickets), "ok");
            list.audit = staff.loginName + " (id " + N(staff.id) + "): ticket list";
            return list;
        }
        auto id = Counter(f.get(fld::Id), INT64_MAX / 2);
        const std::string& reply = f.get(fld::Reply);
        if (!id) return BadField("id");
        if (!CleanText(reply, kMaxLongTextBytes, false)) return BadField("reply");
        tx->query("UPDATE tickets SET reply = ? WHERE id = ?", {reply, *id});
        if (tx->changes() != 1) return Answer("ticket not found", "no-ticket");
        tx->commit();
        ServiceReply done = Answer(mark::Success, "success");
        done.audit = staff.loginName + " (id " + N(staff.id) + "): reply to ticket " + N(*id);
        return done;
    }
    // A player's own tickets belong to the signed-in account; the nick only has to be its own.
    auto account = sessionAccount(r.sessionToken);
    auto a = account ? findById(*account) : std::nullopt;
    if (!a || a->nick != name) return NoSession();
    if (a->status == Banned && !Is(type, proto::SupportType::Check)) return Refuse(403, "this account is banned", "banned");
    auto tx = db_.begin();
    if (Is(type, proto::SupportType::Submit)) {
        const std::string &title = f.get(fld::Title), &content = f.get(fld::Content);
        if (!CleanText(title, kMaxShortTextBytes, false)) return BadField("title");
        if (!CleanText(content, kMaxLongTextBytes, false)) return BadField("content");
        tx->query(
            "INSERT INTO tickets (account_id, author_nick, title, content, created_at) VALUES (?, ?, ?, ?, "
            "?)",
            {a->id, name, title, content, Now()});
        tx->commit();
        return Answer(mark::Success, "success");
    }
    if (Is(type, proto::SupportType::Check)) {
        auto rows = tx->query(
            "SELECT content, reply, id FROM tickets WHERE account_id = ? AND closed = 0 ORDER BY id DESC "
            "LIMIT 1",
            {a->id});
        tx->commit();
        if (rows.empty()) return Answer("no open ticket", "no-ticket");
        return Answer(proto::FormatTicketCheck({rows[0].text(0), rows[0].text(1), rows[0].integer(2)}), "ok");
    }
    if (Is(type, proto::SupportType::Close)) {
        auto id = Counter(f.get(fld::Id), INT64_MAX / 2);
        if (!id) return BadField("id");
        tx->query("UPDATE tickets SET closed = 1 WHERE id = ? AND account_id = ? AND closed = 0",
                  {*id, a->id});
        if (tx->changes() != 1) return Answer("ticket not found", "no-ticket");
        tx->commit();
        return Answer(mark::Success, "success");
    }
    return BadField("type");
}

}  // namespace orva::accounts
