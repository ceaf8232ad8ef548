// AccountService.cpp -- the scripts' dispatch, the account look-ups and the one password check every
// script goes through; sign-in. Registration, account data, staff and password scripts have files of
// their own.
#include "services/accounts/AccountService.h"

#include "net/AsciiCase.h"
#include "services/accounts/AccountReplies.h"
#include "services/accounts/Crypto.h"

namespace orva::accounts {

using namespace reply;

namespace reply {

// Directs each request to its script's method and holds what those methods share: field checks,
// sessions, account look-ups and the password check. MayHashPassword lets the server choose a pool
// before it calls handle, which picks the method and turns a DatabaseError into an answer. login
// shows the full path: findByName reads the account in a short transaction, checkPassword applies
// the rate limits and the hash with none open, and a second transaction stores the session. The
// limiters, the hasher and the store are shared by all requests.
bool CleanText(const std::string& s, size_t maxBytes, bool allowEmpty) {
    if (s.size() > maxBytes || (!allowEmpty && s.empty())) return false;
    // The bytes are read as unsigned, since a signed char would make UTF-8 bytes from 0x80 up
    // negative and have them refused as control bytes.
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7f || c == '|') return false;
    return true;
}

std::optional<int64_t> Counter(const std::string& s, int64_t max) {
    // Twelve characters keep v far below the int64 limit, so the loop cannot overflow. "+12" gives
    // 12, while "+", "-1" and, under the default maximum, "2147483648" give nothing.
    if (s.empty() || s.size() > 12) return std::nullopt;
    size_t i = s[0] == '+' ? 1 : 0;
    if (i == s.size()) return std::nullopt;
    int64_t v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return std::nullopt;
        v = v * 10 + (s[i] - '0');
    }
    if (v > max) return std::nullopt;
    return v;
}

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

std::optional<ServiceReply> PasswordLengthRefused(const std::string& password, const AccountsConfig& config) {
    // size() counts bytes, so a letter that takes two bytes in UTF-8 counts twice.
    if (password.size() >= static_cast<size_t>(config.minPasswordLength) &&
        password.size() <= static_cast<size_t>(config.maxPasswordLength))
        return std::nullopt;
    return Answer("password must be " + N(config.minPasswordLength) + " to " + N(config.maxPasswordLength) +
                      " characters",
                  "bad-password");
}

}  // namespace reply

// The initialisers read the member config_, because the parameter has been moved from. Members are
// initialised in the order of their declaration, so config_ must be declared before the hasher and
// the limiters.
AccountService::AccountService(Database& db, AccountsConfig config)
    : store_(MakeSqlAccountStore(db)),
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
    // checkPassword verifies against this hash when the name is unknown, so that case costs a hash
    // just as a wrong password does.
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

// Must be true for every request that can reach the hasher. A case left out would still work, but
// its hash would run on a general worker, outside the bounded queue.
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
    // Lower-casing lets a client send the hash in either case. The constant-time comparison does
    // not reveal how much of a guess was right.
    return ConstantTimeEquals(proto::RequestHash(source, config_.secret), net::AsciiLower(given));
}

std::optional<int64_t> AccountService::sessionAccount(AccountStoreTx& tx, const std::string& token) {
    if (token.empty() || token.size() > 128) return std::nullopt;
    return tx.SessionAccount(TokenDigest(token), Now());
}

// The transaction ends before the account is returned, so none is held open while a caller hashes.
// The result is a snapshot that may be out of date by the time it is used.
std::optional<AccountService::Account> AccountService::findByName(const std::string& loginName) {
    auto tx = store_->Begin();
    auto a = tx->FindByName(loginName);
    tx->Commit();
    return a;
}

std::optional<AccountService::Account> AccountService::findById(int64_t id) {
    auto tx = store_->Begin();
    auto a = tx->FindById(id);
    tx->Commit();
    return a;
}

// Opens a transaction of its own; code that already has one uses the overload that takes it.
std::optional<int64_t> AccountService::sessionAccount(const std::string& token) {
    auto tx = store_->Begin();
    auto id = sessionAccount(*tx, token);
    tx->Commit();
    return id;
}

// Returns the raw token for the client and stores only its digest. The session does not exist
// until the caller commits tx.
std::string AccountService::newSession(AccountStoreTx& tx, int64_t accountId) {
    std::string token = RandomHex(32);
    tx.AddSession(TokenDigest(token), accountId, Now() + config_.sessionSeconds, Now());
    return token;
}

// Returns nothing when the password is right, otherwise the answer to send. The limits come before
// the hash, so a blocked caller costs no hashing.
std::optional<ServiceReply> AccountService::checkPassword(const std::optional<Account>& a,
                                                          const std::string& name,
                                                          const std::string& password,
                                                          const std::string& address,
                                                          const char* wrongAnswer) {
    if (!signInByAddress_.take(address) || failuresByAddress_.blocked(address)) return TooMany();
    // countFailure builds the same key with the same newline; if the two differed, blocked and
    // clear would miss its hits.
    const std::string pair = name + '\n' + address;
    if (failuresByAccountAddress_.blocked(pair)) return TooMany();
    // Under attack from elsewhere, the account still lets in an address that has never failed.
    if (failuresByAccount_.blocked(name) && failuresByAddress_.seen(address)) return TooMany();
    // An overlong password is refused without being hashed, but still counts as a failure.
    if (password.size() > static_cast<size_t>(config_.maxPasswordLength)) {
        countFailure(a ? name : "", address);
        return Answer(wrongAnswer, "wrong-password");
    }
    switch (hasher_.verify(a ? a->passwordHash : dummyHash_, password)) {
        case PasswordHasher::Verdict::Match:
            if (a) {
                // Only this pair is cleared. The counts for the address and for the account stay,
                // so signing in to one account does not wipe out failures against others.
                failuresByAccountAddress_.clear(pair);
                return std::nullopt;
            }
            break;
        // The password was not judged, so no failure is counted.
        case PasswordHasher::Verdict::Busy:
            return Busy();
        case PasswordHasher::Verdict::Mismatch:
            break;
    }
    countFailure(a ? name : "", address);
    // The body is the same in both cases and only the outcome tells them apart; login uses it to
    // choose its own code for an unknown name.
    return Answer(wrongAnswer, a ? "wrong-password" : "no-user");
}

void AccountService::countFailure(const std::string& account, const std::string& address) {
    failuresByAddress_.hit(address);
    // An empty account stands for an unknown name: the address is charged, but made-up names take
    // no room in the account limiters.
    if (account.empty()) return;
    failuresByAccount_.hit(account);
    failuresByAccountAddress_.hit(account + '\n' + address);
}

// Only reads the failure count; asking does not add to it.
std::optional<ServiceReply> AccountService::lookupGate(const std::string& address) {
    if (failuresByAddress_.blocked(address)) return TooMany();
    return std::nullopt;
}

void AccountService::notifyMail() {
    if (mailQueued_) mailQueued_();
}

ServiceReply AccountService::login(const ServiceRequest& r) {
    const std::string& name = r.form.get(fld::Name);
    auto a = findByName(name);
    // The pointer from c_str() is valid only during this call, which is enough because
    // checkPassword copies the text into the reply.
    if (auto refused = checkPassword(a, name, r.form.get(fld::Password), r.remoteAddress,
                                     Code(LoginErrorCode::PasswordIncorrect).c_str())) {
        if (refused->outcome == "no-user") refused->body = Code(LoginErrorCode::UserNotExist);
        return *refused;
    }
    // Tested after the password, so only someone who knows it learns that the account is inactive.
    // The account is present here, since checkPassword returns nothing only for one that exists.
    if (!a->active) return Answer(Code(LoginErrorCode::NotActive), "not-active");
    // A session lost in a power cut only means signing in again; it need not wait for the disk.
    auto tx = store_->Begin(Durability::Relaxed);
    std::string token = newSession(*tx, a->id);
    tx->RecordSignIn(a->id, r.remoteAddress, Now());
    tx->Commit();
    ServiceReply reply = Answer(
        proto::FormatSignIn({a->loginName, a->nick, a->kills, a->deaths, a->score, a->playTime,
                             static_cast<int32_t>(a->status), a->id, a->friends, a->coins, a->savedIp}),
        "success");
    // The token is not part of the body; AccountServer::serve sends it as the session cookie.
    reply.newSessionToken = token;
    return reply;
}

}  // namespace orva::accounts
