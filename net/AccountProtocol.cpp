// AccountProtocol.cpp -- request forms and answer records of the account web service.
#include "net/AccountProtocol.h"

#include <openssl/evp.h>

#include "net/AsciiFold.h"

namespace orva::net::account {
namespace {

// Turns account requests into ordered name/value forms, and converts answer records between
// structs and text with "|" between fields. Request builders write numbers through S and enum
// codes through Code, and where a form is hashed they add RequestHash of one identifying text plus
// the secret. Format functions lay fields out by position through Record; the parsers cut the body
// with Split and read the same positions, so the two halves of a pair must change together.
// Sign-in numbers must all parse, while the other records read theirs through Lenient. Nothing is
// sent here and no state is kept between calls.
std::string S(int64_t v) {
    return std::to_string(v);
}

// Appended after a form's own fields, so the acting account's name and password end the form, in
// that order.
void AddActing(Form& f, const Acting& a) {
    f.emplace_back(field::ActingName, a.loginName);
    f.emplace_back(field::ActingPassword, a.password);
}

// Sends the enumerator's underlying number, so renumbering an enum in the header changes what goes
// over the wire. Code(ResetStep::Reset) gives "2".
template <typename E>
std::string Code(E e) {
    return S(static_cast<int64_t>(e));
}

// Keeps a record usable when one number is bad: the value becomes 0 and the original text goes to
// `unparsed`, if the caller passed a list. A 0 in the result is therefore ambiguous unless that
// list is checked. The range is ParseWireInt's 32 bits, so "3000000000" also reads 0 and is
// reported.
int64_t Lenient(const std::string& text, Unparsed* unparsed) {
    int32_t v = 0;
    if (ParseWireInt(text, v)) return v;
    if (unparsed) unparsed->push_back(text);
    return 0;
}

}  // namespace

// Indexes the table by the enum's number without searching, so kScripts must keep one row per
// Script in enum order. A row inserted out of place would pair later scripts with the wrong names.
// `s` must be a declared enumerator; there is no range check.
const ScriptInfo& InfoOf(Script s) {
    return kScripts[static_cast<size_t>(s)];
}

// The length test comes first, so text[0] is not read from an empty string. "2" gives Moderator;
// "4" and "" give nullopt.
std::optional<Status> ParseStatus(std::string_view text) {
    if (text.size() != 1 || text[0] < '0' || text[0] > '3') return std::nullopt;
    return static_cast<Status>(text[0] - '0');
}

std::string ErrorAnswer(LoginErrorCode code) {
    return Code(code);
}

// Source and secret are joined first and folded together, so folding applies to the secret as
// well. Both ends must join them in this order with nothing between, or their hashes differ.
std::string RequestHash(std::string_view source, std::string_view secret) {
    std::string folded = AsciiFold(std::string(source) + std::string(secret));
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(folded.data(), folded.size(), digest, &len, EVP_md5(), nullptr);
    static const char* hex = "0123456789abcdef";
    std::string out;
    // Each byte becomes two digits, high half first: 0x3f gives "3" then "f". MD5 yields 16 bytes,
    // so the result has 32 characters. The bytes are unsigned, which keeps both table indexes
    // within 0 to 15.
    for (unsigned int i = 0; i < len; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

// Returns false for empty text, a lone sign or any stray character, and leaves `out` untouched
// then. " -42\r" gives -42, but "- 42" fails because white space is trimmed only outside the sign.
bool ParseWireInt(std::string_view text, int32_t& out) {
    size_t b = 0, e = text.size();
    auto space = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    };
    while (b < e && space(text[b])) ++b;
    while (e > b && space(text[e - 1])) --e;
    bool negative = false;
    if (b < e && (text[b] == '+' || text[b] == '-')) negative = text[b++] == '-';
    if (b == e) return false;
    int64_t v = 0;
    for (size_t i = b; i < e; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        v = v * 10 + (text[i] - '0');
        // Stopping here keeps v small enough that the next v * 10 + 9 cannot overflow 64 bits,
        // however long the text. The limit is one above the largest positive value because the
        // sign is applied later and -2147483648 is valid.
        if (v > 2147483648LL) return false;
    }
    if (negative) v = -v;
    // Settles the one magnitude the loop lets through for both signs: "2147483648" is refused
    // here, "-2147483648" passes.
    if (v > 2147483647LL || v < -2147483648LL) return false;
    out = static_cast<int32_t>(v);
    return true;
}

namespace request {

Form SignIn(const std::string& name, const std::string& password) {
    return {{field::Name, name}, {field::Password, password}};
}

// A new account's counters travel as literal zeros. The hash covers the name directly followed by
// the password, unlike the builders that hash a single field.
Form Registration(const std::string& secret, const std::string& name, const std::string& nick,
                  const std::string& password, int32_t initialCoins, const std::string& email,
                  bool canShareEmail, bool activeAtOnce, const std::string& publicAddress) {
    return {{field::Name, name},
            {field::Nick, nick},
            {field::Password, password},
            {field::Kills, "0"},
            {field::Deaths, "0"},
            {field::Score, "0"},
            {field::Coins, S(initialCoins)},
            {field::Email, email.empty() ? "none" : email},
            {field::MultiEmail, canShareEmail ? "1" : "0"},
            {field::EmailVerification, activeAtOnce ? "1" : "0"},
            {field::UserIp, publicAddress},
            {field::Hash, RequestHash(name + password, secret)}};
}

// First step of a reset: it carries the key together with the email, and the email is what is
// hashed. PasswordReset below sends the other step code and hashes the name instead.
Form ResetKey(const std::string& secret, const std::string& name, const std::string& email,
              const std::string& key) {
    return {{field::Name, name},
            {field::Email, email},
            {field::Key, key},
            {field::Step, Code(ResetStep::Key)},
            {field::Hash, RequestHash(email, secret)}};
}

Form PasswordReset(const std::string& secret, const std::string& name, const std::string& password,
                   const std::string& key) {
    return {{field::Name, name},
            {field::Password, password},
            {field::Step, Code(ResetStep::Reset)},
            {field::Key, key},
            {field::Hash, RequestHash(name, secret)}};
}

// The account is identified by number here, so the hash is made from the id's decimal text, the
// same text the id field carries.
Form PasswordChange(const std::string& secret, int64_t id, const std::string& password,
                    const std::string& newPassword) {
    return {{field::Id, S(id)},
            {field::Password, password},
            {field::NewPassword, newPassword},
            {field::Hash, RequestHash(S(id), secret)}};
}

// One of several forms for the same script, told apart by the "typ" code. The hash source is the
// login name, which is also sent as "name".
Form StatisticsSave(const std::string& secret, const std::string& loginName, int64_t kills, int64_t deaths,
                    int64_t score) {
    return {{field::Kills, S(kills)},
            {field::Deaths, S(deaths)},
            {field::Score, S(score)},
            {field::Name, loginName},
            {field::Typ, Code(DataBaseTyp::Statistics)},
            {field::Hash, RequestHash(loginName, secret)}};
}

Form PlayTime(const std::string& secret, const std::string& loginName, int64_t seconds) {
    return {{field::PlayTime, S(seconds)},
            {field::Name, loginName},
            {field::Typ, Code(DataBaseTyp::PlayTime)},
            {field::Hash, RequestHash(loginName, secret)}};
}

Form NickChange(const std::string& secret, const std::string& loginName, const std::string& nick,
                const std::string& password) {
    return {{field::Name, loginName},
            {field::Nick, nick},
            {field::Password, password},
            {field::Typ, Code(DataBaseTyp::NickChange)},
            {field::Hash, RequestHash(loginName, secret)}};
}

Form FriendList(const std::string& secret, const std::string& loginName, const std::string& friends) {
    return {{field::Name, loginName},
            {field::FriendList, friends},
            {field::Typ, Code(DataBaseTyp::FriendList)},
            {field::Hash, RequestHash(loginName, secret)}};
}

// The balance is sent as a total, not as a difference. Unlike the neighbouring forms, the hashed
// text is not the text sent as "name", so the receiver needs the login name belonging to the id to
// rebuild the hash.
Form Coins(const std::string& secret, const std::string& loginName, int64_t id, int64_t newBalance) {
    return {{field::Coins, S(newBalance)},
            {field::Name, S(id)},
            {field::Typ, Code(DataBaseTyp::Coins)},
            {field::Hash, RequestHash(loginName, secret)}};
}

Form BanStatus(const std::string& loginName) {
    return {{field::Typ, Code(BanListTyp::Status)}, {field::Name, loginName}};
}

Form BanList() {
    return {{field::Typ, Code(BanListTyp::List)}};
}

Form Ranking(int32_t top) {
    return {{field::Top, S(top)}};
}

// Built as a local form rather than returned directly, because the acting account's fields have to
// be appended after the search fields.
Form UserSearch(const std::string& loginName, const Acting& staff) {
    Form f{{field::Name, loginName}, {field::Type, Code(RequestUserType::Search)}};
    AddActing(f, staff);
    return f;
}

Form StatisticsSummary() {
    return {{field::Type, Code(RequestUserType::Summary)}};
}

Form BanCheck(const std::string& loginName) {
    return {{field::Typ, S(kRequestUserBanCheckTyp)}, {field::Name, loginName}};
}

// Shares its script with Unban and StatusChange, and the "type" code selects the action.
// `loginName` is the account being banned and the hash source; `acting` is the account making the
// request.
Form Ban(const std::string& secret, const std::string& loginName, const std::string& reason,
         const std::string& address, const Acting& acting) {
    Form f{{field::Name, loginName},          {field::Reason, reason},
           {field::BannedIp, address},        {field::BannedBy, kBannedByText},
           {field::Type, Code(BanType::Ban)}, {field::Hash, RequestHash(loginName, secret)}};
    AddActing(f, acting);
    return f;
}

Form Unban(const std::string& secret, const std::string& loginName, const Acting& staff) {
    Form f{{field::Name, loginName},
           {field::BannedBy, kBannedByText},
           {field::Type, Code(BanType::Unban)},
           {field::Hash, RequestHash(loginName, secret)}};
    AddActing(f, staff);
    return f;
}

Form StatusChange(const std::string& secret, const std::string& loginName, Status status,
                  const Acting& staff) {
    Form f{{field::Name, loginName},
           {field::Status, Code(status)},
           {field::Type, Code(BanType::StatusChange)},
           {field::Hash, RequestHash(loginName, secret)}};
    AddActing(f, staff);
    return f;
}

// The nick, not a login name, fills "name" and is hashed. TicketCheck and TicketClose follow the
// same rule, so all three identify the player by one text.
Form TicketSubmit(const std::string& secret, const std::string& nick, const std::string& title,
                  const std::string& content) {
    return {{field::Hash, RequestHash(nick, secret)},
            {field::Name, nick},
            {field::Title, title},
            {field::Content, content},
            {field::Type, Code(SupportType::Submit)}};
}

Form TicketCheck(const std::string& secret, const std::string& nick) {
    return {{field::Hash, RequestHash(nick, secret)},
            {field::Name, nick},
            {field::Type, Code(SupportType::Check)}};
}

// Staff requests have no player nick to hash, so a fixed name fills both "name" and the hash
// source. The two must stay the same constant; the real staff account is given by the acting
// fields.
Form TicketList(const std::string& secret, const Acting& staff) {
    Form f{{field::Hash, RequestHash(kStaffTicketName, secret)},
           {field::Name, kStaffTicketName},
           {field::Type, Code(SupportType::List)}};
    AddActing(f, staff);
    return f;
}

Form TicketReply(const std::string& secret, int64_t ticketId, const std::string& reply, const Acting& staff) {
    Form f{{field::Hash, RequestHash(kStaffTicketName, secret)},
           {field::Name, kStaffTicketName},
           {field::Id, S(ticketId)},
           {field::Reply, reply},
           {field::Type, Code(SupportType::Reply)}};
    AddActing(f, staff);
    return f;
}

Form TicketClose(const std::string& secret, const std::string& nick, int64_t ticketId) {
    return {{field::Hash, RequestHash(nick, secret)},
            {field::Name, nick},
            {field::Id, S(ticketId)},
            {field::Type, Code(SupportType::Close)}};
}

}  // namespace request

// Nothing is escaped, so fields must not contain "|" themselves: {"a|b", "c"} would be read back
// as three fields. An empty list gives "".
std::string Record(const std::vector<std::string>& fields) {
    std::string out;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i) out += '|';
        out += fields[i];
    }
    return out;
}

// Returns one piece more than there are separators, so the result is never empty and callers may
// read [0] unchecked. "a||b" gives "a", "", "b"; "" gives one empty string. Keeping empty pieces
// is what holds later fields at their fixed positions.
std::vector<std::string> Split(std::string_view text, char separator) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t at = text.find(separator, start);
        out.emplace_back(
            text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) return out;
        start = at + 1;
    }
}

// A body ending in "\n" produces an empty last line, which is dropped here rather than becoming a
// record with one empty field.
std::vector<std::vector<std::string>> Records(std::string_view body) {
    std::vector<std::vector<std::string>> out;
    for (const auto& line : Split(body, '\n'))
        if (!line.empty()) out.push_back(Split(line, '|'));
    return out;
}

bool Contains(std::string_view body, std::string_view marker) {
    return body.find(marker) != std::string_view::npos;
}

// Limits the search to the text before the first "|", so a later field holding the same word does
// not match. Without a "|" the whole body is searched.
bool FirstFieldContains(std::string_view body, std::string_view marker) {
    return body.substr(0, body.find('|')).find(marker) != std::string_view::npos;
}

std::string FormatSignIn(const SignInRecord& r) {
    return Record({marker::Success, r.loginName, r.nick, S(r.kills), S(r.deaths), S(r.score), S(r.playTime),
                   S(r.status), S(r.id), r.friends, S(r.coins), r.savedIp});
}

// Extra fields after the twelfth are ignored. The marker only has to occur within the first field,
// so surrounding text there is accepted.
std::optional<SignInRecord> ParseSignIn(std::string_view body) {
    auto f = Split(body, '|');
    if (f.size() < 12 || !Contains(f[0], marker::Success)) return std::nullopt;
    int32_t n[7];
    // Positions of the numeric fields, in the order they are assigned below. Field 9 is the
    // friends text, which is why the list jumps from 8 to 10 and coins come from n[6]. Adding a
    // field means changing this list, the minimum count and FormatSignIn together.
    const size_t at[7] = {3, 4, 5, 6, 7, 8, 10};
    for (int i = 0; i < 7; ++i)
        if (!ParseWireInt(f[at[i]], n[i])) return std::nullopt;
    SignInRecord r;
    r.loginName = f[1];
    r.nick = f[2];
    r.kills = n[0];
    r.deaths = n[1];
    r.score = n[2];
    r.playTime = n[3];
    r.status = n[4];
    r.id = n[5];
    r.friends = f[9];
    r.coins = n[6];
    r.savedIp = f[11];
    return r;
}

std::string FormatUserSearch(const UserSearchRecord& r) {
    return Record({marker::Success, r.loginName, S(r.kills), S(r.deaths), S(r.score), r.ip, S(r.status),
                   S(r.playTime), r.nick});
}

// Too few fields or a missing marker rejects the answer, but a bad number only zeroes that value.
// With "x" as kills the record is still returned, with kills 0 and "x" in `unparsed`.
std::optional<UserSearchRecord> ParseUserSearch(std::string_view body, Unparsed* unparsed) {
    auto f = Split(body, '|');
    if (f.size() < 9 || !Contains(f[0], marker::Success)) return std::nullopt;
    UserSearchRecord r;
    r.loginName = f[1];
    r.kills = Lenient(f[2], unparsed);
    r.deaths = Lenient(f[3], unparsed);
    r.score = Lenient(f[4], unparsed);
    r.ip = f[5];
    // The narrowing loses nothing, because Lenient returns only values that fit 32 bits.
    r.status = static_cast<int32_t>(Lenient(f[6], unparsed));
    r.playTime = Lenient(f[7], unparsed);
    r.nick = f[8];
    return r;
}

std::string FormatSummary(const SummaryRecord& r) {
    return Record({marker::Summary, r.players, r.lastPlayers, r.bannedPlayers, S(r.totalPlayTime)});
}

// Only the total play time is read as a number; the three counts stay text, so unusual content in
// them is neither rejected nor reported.
std::optional<SummaryRecord> ParseSummary(std::string_view body, Unparsed* unparsed) {
    auto f = Split(body, '|');
    if (f.size() < 5 || !Contains(f[0], marker::Summary)) return std::nullopt;
    return SummaryRecord{f[1], f[2], f[3], Lenient(f[4], unparsed)};
}

// With no bans the answer has no header line, so ParseBanList returns nullopt for it. A caller
// that must tell "no bans" from a failed request has to look for the empty marker itself.
std::string FormatBanList(const std::vector<BanRecord>& bans) {
    if (bans.empty()) return marker::BanListEmpty;
    std::string body = std::string(marker::BanListHeader) + "\n";
    for (const auto& b : bans) body += Record({b.loginName, b.reason, b.ip, b.bannedBy}) + "\n";
    return body;
}

std::optional<std::vector<BanRecord>> ParseBanList(std::string_view body) {
    if (!Contains(body, marker::BanListHeader)) return std::nullopt;
    std::vector<BanRecord> out;
    for (const auto& line : Split(body, '\n')) {
        if (line.empty() || Contains(line, marker::BanListHeader)) continue;
        // A line with fewer fields is kept here, with the absent ones left at their defaults,
        // whereas ranking and ticket lists skip short lines. f[0] exists even without a "|".
        auto f = Split(line, '|');
        BanRecord b;
        b.loginName = f[0];
        if (f.size() > 1) b.reason = f[1];
        if (f.size() > 2) b.ip = f[2];
        b.bannedBy = f.size() > 3 ? f[3] : "None";
        out.push_back(std::move(b));
    }
    return out;
}

std::string FormatRankingRow(const RankingRecord& r) {
    return Record({r.loginName, r.nick, S(r.kills), S(r.deaths), S(r.score), S(r.status)}) + "\n";
}

RankingAnswer ParseRanking(std::string_view body, Unparsed* unparsed) {
    RankingAnswer out;
    if (Contains(body, marker::NoAccounts)) {
        out.noAccounts = true;
        return out;
    }
    for (const auto& f : Records(body)) {
        // Skipped before any number is read, so a short row adds nothing to `unparsed`.
        if (f.size() < 6) continue;
        RankingRecord r;
        r.loginName = f[0];
        r.nick = f[1];
        r.kills = Lenient(f[2], unparsed);
        r.deaths = Lenient(f[3], unparsed);
        r.score = Lenient(f[4], unparsed);
        r.status = static_cast<int32_t>(Lenient(f[5], unparsed));
        out.rows.push_back(std::move(r));
    }
    return out;
}

std::string FormatTicketCheck(const TicketCheckRecord& r) {
    return Record({marker::TicketReply, r.message, r.reply, S(r.id)});
}

std::optional<TicketCheckRecord> ParseTicketCheck(std::string_view body, Unparsed* unparsed) {
    auto f = Split(body, '|');
    if (f.size() < 4 || !Contains(f[0], marker::TicketReply)) return std::nullopt;
    return TicketCheckRecord{f[1], f[2], Lenient(f[3], unparsed)};
}

// No tickets gives an empty body, with no marker for that case; ParseTicketList turns it back into
// an empty list.
std::string FormatTicketList(const std::vector<TicketRecord>& tickets) {
    std::string body;
    for (const auto& t : tickets) body += Record({t.title, t.message, t.reply, S(t.id), t.author}) + "\n";
    return body;
}

std::vector<TicketRecord> ParseTicketList(std::string_view body, Unparsed* unparsed) {
    std::vector<TicketRecord> out;
    for (const auto& line : Split(body, '\n')) {
        // A cheap filter ahead of the split: five fields need at least four "|", so a line this
        // short could not be a ticket anyway.
        if (line.size() <= 2) continue;
        auto f = Split(line, '|');
        if (f.size() < 5) continue;
        out.push_back({f[0], f[1], f[2], Lenient(f[3], unparsed), f[4]});
    }
    return out;
}

}  // namespace orva::net::account
