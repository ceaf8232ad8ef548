// AccountData.cpp -- what a signed-in account keeps (statistics, play time, nick, friends, coins) and
// what anyone may read: ranking, ban list and ban checks, user search and the summary.
#include <algorithm>
#include <functional>

#include "net/AsciiCase.h"
#include "services/accounts/AccountReplies.h"
#include "services/accounts/AccountService.h"
#include "services/accounts/Crypto.h"

namespace orva::accounts {

using namespace reply;

// The checks run in a fixed order: address gate, account, hash, session, ban. Only then does typ
// choose the write, so an unknown typ is reported only to a caller who passed them all.
ServiceReply AccountService::dataBase(const ServiceRequest& r) {
    const Form& f = r.form;
    const std::string& typ = f.get(fld::Typ);
    // Look-up, session check and write share one transaction; only the nick change, which must
    // check a password, leaves the store between them.
    if (auto refused = lookupGate(r.remoteAddress)) return *refused;
    auto tx = store_->Begin();
    std::optional<Account> a;
    if (Is(typ, proto::DataBaseTyp::Coins)) {  // "name" carries the account id, the hash its login name
        auto id = Counter(f.get(fld::Name), INT64_MAX / 2);
        if (!id) return BadField("name");
        a = tx->FindById(*id);
    } else {
        a = tx->FindByName(f.get(fld::Name));
    }
    if (!a) {
        // There is no account to charge, so the failure is counted with an empty name and the
        // caller's address.
        countFailure("", r.remoteAddress);
        return Refuse(200, "user not found", "no-user");
    }
    // Compared with the stored login name, not the submitted field, because a coins request
    // carries an id there.
    if (!hashMatches(a->loginName, f.get(fld::Hash))) return BadHash();
    // The token must belong to this very account; a live session of another one is refused.
    if (sessionAccount(*tx, r.sessionToken) != a->id) return NoSession();
    if (a->status == Banned) return BannedAccount();

    // Runs one named write on the open transaction (or a new one) and commits it.
    auto write = [&](const std::function<void(AccountStoreTx&)>& change, const char* answer) {
        if (!tx) tx = store_->Begin();
        change(*tx);
        tx->Commit();
        return Answer(answer, answer);
    };
    if (Is(typ, proto::DataBaseTyp::Statistics)) {
        // All three numbers are parsed before anything is written, so one bad field leaves the
        // stored statistics untouched.
        auto kills = Counter(f.get(fld::Kills)), deaths = Counter(f.get(fld::Deaths)),
             score = Counter(f.get(fld::Score));
        if (!kills || !deaths || !score) return BadField("kills, deaths or score");
        auto done = write([&](AccountStoreTx& t) { t.SaveStatistics(a->id, *kills, *deaths, *score); },
                          mark::Success);
        // Comes after the commit, so that a ranking reload finds the new figures.
        rankingChanged();
        return done;
    }
    if (Is(typ, proto::DataBaseTyp::PlayTime)) {
        auto seconds = Counter(f.get(fld::PlayTime));
        if (!seconds) return BadField("playTime");
        return write([&](AccountStoreTx& t) { t.AddPlayTime(a->id, *seconds); }, mark::PlayTimeSaved);
    }
    if (Is(typ, proto::DataBaseTyp::NickChange)) {
        const std::string& nick = f.get(fld::Nick);
        if (!CleanText(nick, kMaxNameBytes, false)) return BadField("nick");
        // A password check may wait for a hashing thread, so the transaction is finished first
        // instead of staying open meanwhile. A fresh one is begun once the password has passed.
        tx->Commit();
        tx.reset();
        if (auto refused =
                checkPassword(a, a->loginName, f.get(fld::Password), r.remoteAddress, "wrong password"))
            return *refused;
        tx = store_->Begin();
        if (tx->NickTaken(nick, a->id)) return Answer("this nick name is taken", "nick-taken");
        try {
            auto done = write([&](AccountStoreTx& t) { t.SetNick(a->id, nick); }, mark::NickChanged);
            rankingChanged();
            return done;
        } catch (const DatabaseError&) {
            return Answer("this nick name is taken", "nick-taken");  // taken at the same moment
        }
    }
    if (Is(typ, proto::DataBaseTyp::FriendList)) {
        const std::string& list = f.get(fld::FriendList);
        if (!CleanText(list, kMaxLongTextBytes)) return BadField("flist");
        return write([&](AccountStoreTx& t) { t.SetFriends(a->id, list); }, mark::Saved);
    }
    if (Is(typ, proto::DataBaseTyp::Coins)) {
        auto coins = Counter(f.get(fld::Coins));
        if (!coins) return BadField("coins");
        return write([&](AccountStoreTx& t) { t.SetCoins(a->id, *coins); }, mark::Saved);
    }
    return BadField("typ");
}

ServiceReply AccountService::ranking(const ServiceRequest& r) {
    auto top = Counter(r.form.get(fld::Top), 100000);
    if (!top) return BadField("top");
    constexpr int64_t kMaxRows = 1000;
    // Asking for 0 rows gives 1, and asking for 5000 gives 1000.
    size_t rows = static_cast<size_t>(std::clamp<int64_t>(*top, 1, kMaxRows));
    // Held through the store read as well, so callers arriving during a reload wait for it and
    // then share its rows instead of each querying the store.
    std::lock_guard<std::mutex> lock(rankingMutex_);
    uint64_t version = rankingVersion_.load();  // read before the rows, so a write meanwhile is not missed
    auto now = std::chrono::steady_clock::now();
    // Reloads when the version has moved or the copy is more than a second old. A copy made 0.4 s
    // ago under the same version is served from memory.
    if (rankingCachedVersion_ != version || now - rankingCachedAt_ > std::chrono::seconds(1)) {
        auto tx = store_->Begin();
        // Loads the full 1000 whatever the caller asked for, so one cached list can serve every
        // requested length.
        auto list = tx->Ranking(kMaxRows);
        tx->Commit();
        rankingRecords_.clear();
        for (const auto& row : list) rankingRecords_.push_back(proto::FormatRankingRow(row));
        // Set only after the rows are in place: if the store throws earlier, the old version and
        // time remain and the next call decides afresh.
        rankingCachedVersion_ = version;
        rankingCachedAt_ = now;
    }
    if (rankingRecords_.empty()) return Answer(mark::NoAccounts, "empty");
    std::string body;
    // Stops at the shorter of the two, so asking for more rows than there are accounts returns
    // them all.
    for (size_t i = 0; i < rows && i < rankingRecords_.size(); ++i) body += rankingRecords_[i];
    return Answer(body, "ok");
}

ServiceReply AccountService::banList(const ServiceRequest& r) {
    const std::string& typ = r.form.get(fld::Typ);
    if (Is(typ, proto::BanListTyp::Status)) return banCheck(r);
    if (!Is(typ, proto::BanListTyp::List)) return BadField("typ");
    auto tx = store_->Begin();
    auto bans = tx->Bans();
    tx->Commit();
    // With no bans the formatted body is still sent; only the outcome label changes to "empty".
    return Answer(proto::FormatBanList(bans), bans.empty() ? "empty" : "ok");
}

// The ban-status request and the user-request script's "typ" 2 ask the same: "yes" when banned.
// An unknown name reads "no", like an account in good standing, so neither tells names apart.
ServiceReply AccountService::banCheck(const ServiceRequest& r) {
    const std::string& name = r.form.get(fld::Name);
    auto tx = store_->Begin();
    bool banned = tx->IsBanned(name, Banned);
    tx->Commit();
    return Answer(banned ? mark::Banned : mark::NotBanned, banned ? "banned" : "not-banned");
}

ServiceReply AccountService::requestUser(const ServiceRequest& r) {
    const std::string& type = r.form.get(fld::Type);
    // Two fields with nearly the same name are in play: "typ" is looked at only when "type" is
    // empty, so a request that fills in "type" is judged by that alone.
    if (type.empty() && r.form.get(fld::Typ) == N(proto::kRequestUserBanCheckTyp)) return banCheck(r);
    if (Is(type, proto::RequestUserType::Summary)) {
        auto tx = store_->Begin();
        // The recent-players window starts 86400 seconds, one day, before now. This branch needs
        // no session, unlike the search below.
        StoreSummary w = tx->Summary(Now() - 24 * 3600, Banned);
        tx->Commit();
        return Answer(
            proto::FormatSummary({N(w.players), N(w.recentPlayers), N(w.bannedPlayers), w.totalPlayTime}),
            "ok");
    }
    if (!Is(type, proto::RequestUserType::Search)) return BadField("type");
    Account staff;
    // Must come before the look-up, so that a caller without staff rights learns nothing about the
    // name. It also fills in staff, which the audit line needs.
    if (auto refused = actingStaff(r, staff)) return *refused;
    auto a = findByName(r.form.get(fld::Name));
    ServiceReply reply = Answer("User not found", "no-user");
    if (a) {
        // The last address is preferred; the saved one stands in when no last address is recorded.
        std::string ip = a->lastIp.empty() ? a->savedIp : a->lastIp;
        reply = Answer(proto::FormatUserSearch({a->loginName, a->kills, a->deaths, a->score, ip,
                                                static_cast<int32_t>(a->status), a->playTime, a->nick}),
                       "success");
    }
    // Set for hits and misses alike, so a staff search for a name that does not exist leaves a
    // trace too.
    reply.audit =
        staff.loginName + " (id " + N(staff.id) + "): search of " + (a ? a->loginName : "a missing name");
    return reply;
}

}  // namespace orva::accounts
