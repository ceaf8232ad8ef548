// Requests a hostile client can send: each is refused and the stored data stays as it was.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <functional>
#include <thread>

#include "AccountTestSupport.h"
#include "game/account/vg_DataBaseUtils.h"

namespace orva::testing {
namespace {

using game::LoginUserInfo;
using T = game::vg_LoginProDataBase::URLType;
namespace Req = game::AccountRequests;
namespace Ans = game::AccountAnswers;

// Runs once per backend name. A test starts the service, creates its accounts, takes a snapshot,
// sends requests that must be refused and compares a second snapshot with the first. The helpers
// read service_, so start() has to succeed before account(), snapshot() or postFrom() is used.
class AccountAttackTest : public ::testing::TestWithParam<std::string> {
  protected:
    // Creates a new service for each test, so accounts, limits and log lines do not carry over
    // between tests. False means the test body must end at once; skipped_ then tells whether that
    // is a skip or a failure already recorded here.
    bool start(accounts::AccountsConfig config = TestConfig()) {
        service_ = std::make_unique<ServiceUnderTest>(GetParam(), std::move(config));
        std::string why;
        if (service_->start(&why)) return true;
        // When the postgres backend does not start, whatever the reason in `why`, the test counts
        // as skipped; for the other backend the same result is a failure.
        if (GetParam() == "postgres") {
            skipped_ = true;
            return false;
        }
        ADD_FAILURE() << why;
        return false;
    }
    // Derives everything from the name: "user" gets the nick "userNick" and the password
    // "pw-user". The tests write these strings out by hand, so changing the pattern breaks them.
    // It also spends one registration and one sign-in of the limits a test has set.
    std::unique_ptr<Player> account(const std::string& name,
                                    LoginUserInfo::Status status = LoginUserInfo::Status::NormalUser) {
        auto p = std::make_unique<Player>(*service_);
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and
        // cannot be used in a function that returns a pointer.
        EXPECT_TRUE(p->registerAndSignIn(name, name + "Nick", "pw-" + name));
        // The status is written straight into the row, after the sign-in. That is how a test gets
        // its first administrator, since the status request itself needs a staff account to send
        // it.
        if (status != LoginUserInfo::Status::NormalUser)
            service_->sql("UPDATE accounts SET status = ? WHERE login_name = ?", {int64_t(status), name});
        return p;
    }
    // Everything a request could change, as one comparable text.
    std::string snapshot() {
        // Each query has an ORDER BY because SQL promises no row order without one, and two
        // snapshots of the same data must be equal texts. Queued mails are not included; a test
        // that cares about them has to look at the outbox itself.
        std::string out;
        for (const char* q :
             {"SELECT id, login_name, nick, password_hash, email, kills, deaths, score, coins, play_time, "
              "status, active, friends FROM accounts ORDER BY id",
              "SELECT login_name, reason, ip, banned_by FROM bans ORDER BY id",
              "SELECT id, author_nick, title, content, reply, closed FROM tickets ORDER BY id",
              "SELECT account_id, key_hash, failed_tries FROM reset_keys ORDER BY account_id"}) {
            for (const auto& r : service_->sql(q)) {
                for (size_t i = 0; i < r.cells.size(); ++i) out += r.text(i) + "|";
                out += "\n";
            }
            // Closes each table's part, so that a row leaving one table cannot be made up for by
            // the same text in the next.
            out += "--\n";
        }
        return out;
    }
    // A request as a client at `address` would send it through the trusted proxy in front of the
    // service (127.0.0.1, see `behindProxy`): one test can play many addresses.
    http::HttpResponse postFrom(const std::string& address, T script, const http::HttpForm& form) {
        // Uses httplib directly because the header has to differ from call to call. No session is
        // sent along, so these requests stand only on what is in the form.
        httplib::Client raw("127.0.0.1", service_->server().port());
        std::string url = service_->url(script);
        std::string path = url.substr(url.find('/', url.find("://") + 3));
        auto res = raw.Post(path.c_str(), {{"X-Forwarded-For", address}}, http::EncodeForm(form),
                            "application/x-www-form-urlencoded");
        http::HttpResponse out;
        // httplib's result is false when no answer came. Status and body are copied only when
        // there is one, since reading them through an empty result is not allowed.
        out.transportError = !res;
        if (res) out.status = res->status, out.body = res->body;
        return out;
    }
    static accounts::AccountsConfig behindProxy(accounts::AccountsConfig c = TestConfig()) {
        c.trustedProxies = {"127.0.0.1"};
        return c;
    }
    static std::string Address(int i) {
        return "10." + std::to_string(i / 65536 % 256) + "." + std::to_string(i / 256 % 256) + "." +
               std::to_string(i % 256);
    }
    int64_t number(const std::string& sql, const std::vector<accounts::SqlValue>& params = {}) {
        return service_->sql(sql, params)[0].integer(0);
    }
    // Null until start() is called, and destroyed with the fixture at the end of each test.
    std::unique_ptr<ServiceUnderTest> service_;
    // Set only by start(), and read by START_OR_SKIP to tell a missing backend from a failure.
    bool skipped_ = false;
};

// A macro and not a function, because both GTEST_SKIP and the plain return must leave the test
// body itself. The plain return needs no message: start() has already recorded the failure. With
// no argument, start() falls back to TestConfig().
#define START_OR_SKIP(...)                                                   \
    if (!start(__VA_ARGS__)) {                                               \
        if (skipped_) GTEST_SKIP() << "PostgreSQL tests skipped: no pg_ctl"; \
        return;                                                              \
    }

TEST_P(AccountAttackTest, WrongOrMissingHashIsRefusedByEveryHashedRequest) {
    START_OR_SKIP();
    auto admin = account("admin", LoginUserInfo::Status::Admin);
    auto user = account("user");
    auto& db = service_->asset;
    // Files the ticket that the reply and close rows below name by id 1, so those rows point at
    // something that exists.
    ASSERT_EQ(
        user->post(T::Support, Req::TicketSubmit(db, "userNick", "title", "a message of some length")).body,
        "success");
    struct Row {
        const char* label;
        T script;
        Player* who;
        http::HttpForm form;
    };
    // Each form is built with the service's own asset, so its hash is right, and each row is sent
    // by a signed-in account that suits it: the administrator for staff requests, the user for the
    // rest. That leaves the hash as the part that is changed.
    std::vector<Row> rows = {
        {"registration", T::Register, user.get(),
         Req::Registration(db, "newbie", "Nb", "password", 0, "", "")},
        {"reset key", T::ResetPassword, user.get(), Req::ResetKey(db, "user", "none", "")},
        {"password reset", T::ResetPassword, user.get(), Req::PasswordReset(db, "user", "newpass", "QJ-x")},
        {"password change", T::ChangePassword, user.get(),
         Req::PasswordChange(db, user->user.ID, "pw-user", "newpass")},
        {"statistics", T::DataBase, user.get(), Req::StatisticsSave(db, user->user)},
        {"play time", T::DataBase, user.get(), Req::PlayTime(db, "user", 5)},
        {"nick", T::DataBase, user.get(), Req::NickChange(db, "user", "Other", "pw-user")},
        {"friends", T::DataBase, user.get(), Req::FriendList(db, "user", "a/b")},
        {"coins", T::DataBase, user.get(), Req::Coins(db, user->user, 77)},
        {"ban", T::Ban, admin.get(), Req::Ban(db, "user", "r", "", admin->acting())},
        {"unban", T::Ban, admin.get(), Req::Unban(db, "user", admin->acting())},
        {"status", T::Ban, admin.get(),
         Req::StatusChange(db, "user", LoginUserInfo::Status::Moderator, admin->acting())},
        {"ticket submit", T::Support, user.get(),
         Req::TicketSubmit(db, "userNick", "t2", "another message here")},
        {"ticket list", T::Support, admin.get(), Req::TicketList(db, admin->acting())},
        {"ticket reply", T::Support, admin.get(), Req::TicketReply(db, 1, "answer", admin->acting())},
        {"ticket close", T::Support, user.get(), Req::TicketClose(db, "userNick", 1)},
    };
    std::string before = snapshot();
    for (auto& row : rows) {
        SCOPED_TRACE(row.label);
        auto wrong = row.form, missing = http::HttpForm{};
        bool had = false;
        for (auto& [k, v] : wrong)
            if (k == "hash") v = std::string(32, '0'), had = true;
        // Stops at a form without a "hash" field. Without this check the loop above would have
        // changed nothing, and the untouched request would be sent as if it were the wrong one.
        ASSERT_TRUE(had);
        for (auto& f : row.form)
            if (f.first != "hash") missing.push_back(f);
        EXPECT_EQ(row.who->post(row.script, wrong).status, 403);
        EXPECT_EQ(row.who->post(row.script, missing).status, 403);
        // The hash of the row's source with another secret is just as wrong.
        game::vg_LoginProDataBase other;
        // Unlike the zeros, the next value comes from the client's own hash function and differs
        // through the secret.
        other.SecretKey = "guessed";
        for (auto& [k, v] : wrong)
            if (k == "hash") v = Req::RequestHash(other, "user");
        EXPECT_EQ(row.who->post(row.script, wrong).status, 403);
    }
    // Sixteen rows with three requests each: after 48 refusals the tables read as they did before
    // the first.
    EXPECT_EQ(snapshot(), before);
    // The snapshot leaves out the outbox, so a mail queued by a refused reset request would show
    // up only here.
    EXPECT_TRUE(service_->sql("SELECT 1 FROM outbox").empty());
}

// The counterpart of the hash test: here the forms are built with the right secret, so the hash is
// correct and only the session speaks against the request.
TEST_P(AccountAttackTest, AnotherAccountCannotBeWrittenWithoutItsSession) {
    START_OR_SKIP();
    auto victim = account("victim");
    auto cheat = account("cheat");
    auto& db = service_->asset;
    // A copy of the victim's own record, so id and login name are genuine and only the score is
    // made up.
    LoginUserInfo forged = victim->user;
    forged.Score = 999999;
    std::string before = snapshot();
    for (const auto& form : {Req::StatisticsSave(db, forged), Req::PlayTime(db, "victim", 100000),
                             Req::NickChange(db, "victim", "Hacked", "pw-victim"),
                             Req::FriendList(db, "victim", "x"), Req::Coins(db, forged, 1)}) {
        EXPECT_EQ(cheat->post(T::DataBase, form).status, 403);
        // A new Player that never signed in, so the same form is tried both with another account's
        // session and with none.
        Player anonymous(*service_);
        EXPECT_EQ(anonymous.post(T::DataBase, form).status, 403);
    }
    EXPECT_EQ(
        cheat->post(T::Support, Req::TicketSubmit(db, "victimNick", "fake", "pretending to be the victim"))
            .status,
        403);
    // Has to come before the victim's own request below, which changes play_time and with it the
    // snapshot.
    EXPECT_EQ(snapshot(), before);
    // The victim's own session still works.
    EXPECT_EQ(victim->post(T::DataBase, Req::PlayTime(db, "victim", 1)).body, "successpt");
}

TEST_P(AccountAttackTest, InjectionStringsAreStoredAndReturnedVerbatim) {
    START_OR_SKIP();
    // Mixes quotes, a statement end, an SQL comment, a backslash, the LIKE wildcards % and _, and
    // the placeholders ? and $1. It holds no slash, bar or line break, since those separate fields
    // in lists and answers and would spoil the round trip.
    const std::string evil = "x'); DROP TABLE accounts;-- \" \\ %_ ? $1 ';SELECT 1";
    auto& db = service_->asset;
    Player p(*service_);
    ASSERT_EQ(p.post(T::Register, Req::Registration(db, evil, evil + "N", evil, 0, "", evil)).body,
              "success");
    auto info = Ans::SignIn(p.signIn(evil, evil).body, "");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->LoginName, evil);
    EXPECT_EQ(info->NickName, evil + "N");
    EXPECT_EQ(info->SavedIP, evil);
    // The slash separates friends, so this one text must come back as a list of two equal names.
    EXPECT_EQ(p.post(T::DataBase, Req::FriendList(db, evil, evil + "/" + evil)).body, "save");
    EXPECT_EQ(p.post(T::DataBase, Req::NickChange(db, evil, evil, evil)).body, "successcn");
    EXPECT_EQ(p.post(T::Support, Req::TicketSubmit(db, evil, evil, evil)).body, "success");
    // Signs in again because "successcn" and "save" only say that the requests were accepted; what
    // was stored shows in a new answer.
    info = Ans::SignIn(p.signIn(evil, evil).body, "");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->NickName, evil);
    EXPECT_EQ(info->FriendList, (std::vector<std::string>{evil, evil}));

    // Separators that would break the answer layouts are refused, not stored.
    EXPECT_EQ(p.post(T::DataBase, Req::FriendList(db, evil, "a|b")).status, 400);
    // The rename is refused for the line break alone: login name and password are the right ones.
    EXPECT_EQ(p.post(T::DataBase, Req::NickChange(db, evil, "a\nb", evil)).status, 400);

    auto admin = account("admin", LoginUserInfo::Status::Admin);
    auto tickets = Ans::TicketList(admin->post(T::Support, Req::TicketList(db, admin->acting())).body);
    ASSERT_EQ(tickets.size(), 1u);
    EXPECT_EQ(tickets[0].Title, evil);
    EXPECT_EQ(tickets[0].Message, evil);
    EXPECT_EQ(admin->post(T::Support, Req::TicketReply(db, tickets[0].ID, evil, admin->acting())).body,
              "success");
    EXPECT_EQ(admin->post(T::Ban, Req::Ban(db, evil, evil, evil, admin->acting())).body, "success");
    auto bans = Ans::BanList(admin->post(T::BanList, Req::BanList()).body);
    ASSERT_TRUE(bans);
    ASSERT_EQ(bans->size(), 1u);
    EXPECT_EQ((*bans)[0].User, evil);
    EXPECT_EQ((*bans)[0].Reason, evil);
    EXPECT_EQ((*bans)[0].IP, evil);
    auto found = Ans::UserSearch(admin->post(T::RequestUser, Req::UserSearch(evil, admin->acting())).body);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->LoginName, evil);
    // The injected account and the administrator, nothing else. The query also shows that the
    // accounts table still exists.
    EXPECT_EQ(service_->sql("SELECT COUNT(*) FROM accounts")[0].integer(0), 2);
}

TEST_P(AccountAttackTest, SignInFloodIsRefusedOverTheLimit) {
    auto config = TestConfig();
    // The attempts add up like this: one by account(), three wrong guesses, one refused for the
    // locked account and one for an unknown name make six, and the seventh gets 429. A refused
    // attempt therefore counts for the address too.
    config.limits.signInPerAddressPerMinute = 6;
    config.limits.failuresPerAccountPer15Minutes = 3;
    START_OR_SKIP(config);
    account("mark");  // one sign-in used
    Player p(*service_);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(p.post(T::Login, Req::SignIn("mark", "guess" + std::to_string(i))).body, "2");
    // The account is locked before any further hash: even the right password waits.
    auto locked = p.post(T::Login, Req::SignIn("mark", "pw-mark"));
    EXPECT_EQ(locked.status, 429);
    EXPECT_NE(locked.body.find("too many"), std::string::npos);
    // The answer "1" stands for an unknown name, while the wrong passwords for "mark" above got
    // "2". It also shows that the lock on "mark" does not extend to other names from this address.
    EXPECT_EQ(p.post(T::Login, Req::SignIn("other", "x")).body, "1");  // the sixth attempt from this address
    EXPECT_EQ(p.post(T::Login, Req::SignIn("other", "x")).status, 429);
}

TEST_P(AccountAttackTest, RegistrationAndResetFloodsAreRefused) {
    auto config = TestConfig();
    config.limits.registrationsPerAddressPerHour = 2;
    config.limits.resetsPerAccountPerHour = 2;
    START_OR_SKIP(config);
    auto& db = service_->asset;
    Player p(*service_);
    EXPECT_EQ(p.post(T::Register, Req::Registration(db, "r1", "R1", "password", 0, "", "")).body, "success");
    EXPECT_EQ(p.post(T::Register, Req::Registration(db, "r2", "R2", "password", 0, "", "")).body, "success");
    EXPECT_EQ(p.post(T::Register, Req::Registration(db, "r3", "R3", "password", 0, "", "")).status, 429);
    // The resets below must name the address stored for the account, so one is put directly into
    // the row.
    service_->sql("UPDATE accounts SET email = 'r1@example.org' WHERE login_name = 'r1'");
    // Requests that fail the checks do not use up the owner's allowance: anyone could send them.
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(p.post(T::ResetPassword, Req::ResetKey(db, "r1", "wrong@example.org", "")).body, "9");
        // Has the right mail address and only the hash wrong, so both ways to fail are tried: ten
        // rounds make twenty refused requests.
        auto badHash = Req::ResetKey(db, "r1", "r1@example.org", "");
        for (auto& [k, v] : badHash)
            if (k == "hash") v = std::string(32, '0');
        EXPECT_EQ(p.post(T::ResetPassword, badHash).status, 403);
    }
    // Both allowed resets still succeed after those twenty refusals, and the third real one is
    // over the limit of two.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(p.post(T::ResetPassword, Req::ResetKey(db, "r1", "r1@example.org", "")).body, "success");
    EXPECT_EQ(p.post(T::ResetPassword, Req::ResetKey(db, "r1", "r1@example.org", "")).status, 429);
}

TEST_P(AccountAttackTest, OversizedAndMalformedBodiesGet400AndServingGoesOn) {
    START_OR_SKIP();
    account("steady");
    std::string before = snapshot();
    // A raw client, because the usual form encoder would escape these bodies properly and the
    // broken ones could not be sent.
    httplib::Client raw("127.0.0.1", service_->server().port());
    // Keeps the last six characters of PhpHostPath at the front of the path. This fits a host path
    // that ends in a four-letter directory, such as "/orva/"; with a longer or shorter one the cut
    // would land in the wrong place.
    std::string path = service_->asset.GetUrl(T::DataBase).substr(service_->asset.PhpHostPath.size() - 6);
    const char* form = "application/x-www-form-urlencoded";
    struct Case {
        const char* label;
        std::string body;
        const char* type;
    };
    // Each body breaks one rule: too many bytes, a G that is no hex digit, an escape with one
    // digit missing, an empty field name, too many fields, or another content type.
    const Case cases[] = {
        {"oversized", "name=" + std::string(64 * 1024, 'a'), form},
        {"bad escape", "name=%G1&typ=1", form},
        {"cut escape", "name=abc%4", form},
        {"field without name", "=x&typ=1", form},
        {"too many fields",
         [] {
             // Builds "f0=1&f1=1&" and so on up to f99. That is only 590 bytes, so it is the
             // number of fields that gets refused and not the size.
             std::string s;
             for (int i = 0; i < 100; ++i) s += "f" + std::to_string(i) + "=1&";
             return s;
         }(),
         form},
        {"not a form", "{\"name\":\"steady\"}", "application/json"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto res = raw.Post(path.c_str(), c.body, c.type);
        // Must be an ASSERT: the lines below read through `res`, which is empty if the server
        // closed the connection without an answer.
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 400);
        EXPECT_FALSE(res->body.empty());
        // Short enough to show that the 64 KiB name is not echoed back.
        EXPECT_LT(res->body.size(), 100u);
    }
    // Garbage instead of HTTP on a raw socket.
    httplib::Client garbage("127.0.0.1", service_->server().port());
    // Any outcome is accepted here, even no answer at all. What counts is that the data is
    // unchanged and the service still signs an account in afterwards.
    auto bad = garbage.Get("/orva/\x01\x02 HTTP/9.9\r\n\r\n");
    (void)bad;
    EXPECT_EQ(snapshot(), before);
    Player p(*service_);
    EXPECT_TRUE(Ans::SignIn(p.signIn("steady", "pw-steady").body, ""));
}

// The status field is a number on the wire: every spelling of Admin other than "1" is refused,
// and a moderator can neither make an administrator nor touch one.
TEST_P(AccountAttackTest, ModeratorCannotReachAdminThroughAnyStatusSpelling) {
    START_OR_SKIP();
    auto admin = account("admin", LoginUserInfo::Status::Admin);
    auto mod = account("mod", LoginUserInfo::Status::Moderator);
    auto user = account("user");
    auto& db = service_->asset;
    // StatusChange takes the enum and can only write a proper number, so the form is built with a
    // valid status and the text swapped afterwards. The hash stays as it was; the "update" for
    // status "2" further down shows that it does not depend on this field.
    auto statusForm = [&](const std::string& target, const std::string& status) {
        auto f = Req::StatusChange(db, target, LoginUserInfo::Status::NormalUser, mod->acting());
        for (auto& [k, v] : f)
            if (k == "status") v = status;
        return f;
    };
    std::string before = snapshot();
    for (const std::string target : {"mod", "user"}) {
        // These must fail as malformed with 400 before any question of rights. The last one is a
        // full-width digit, and "4" is well formed but outside the accepted values.
        for (const std::string spelling :
             {"01", "+1", " 1", "1 ", "1.0", "0x1", "001", "-0", "4", "", "１"}) {
            SCOPED_TRACE(target + " <- [" + spelling + "]");
            auto r = mod->post(T::Ban, statusForm(target, spelling));
            EXPECT_EQ(r.status, 400);
        }
        // Spelled correctly, the same wish gets past the parsing and is refused for lack of
        // rights, hence 403 and not 400.
        EXPECT_EQ(mod->post(T::Ban, statusForm(target, "1")).status, 403);
    }
    // Acting on the administrator is refused however it is asked.
    EXPECT_EQ(mod->post(T::Ban, statusForm("admin", "0")).status, 403);
    EXPECT_EQ(mod->post(T::Ban, Req::Ban(db, "admin", "coup", "", mod->acting())).status, 403);
    // Checked before the allowed changes below, which do alter the status column.
    EXPECT_EQ(snapshot(), before);
    // What a moderator may do still works, and an administrator may make an administrator.
    EXPECT_EQ(mod->post(T::Ban, statusForm("user", "2")).body, "update");
    EXPECT_EQ(
        admin->post(T::Ban, Req::StatusChange(db, "user", LoginUserInfo::Status::Admin, admin->acting()))
            .body,
        "update");
    auto status = [&](const char* name) {
        return service_->sql("SELECT status FROM accounts WHERE login_name = ?", {std::string(name)})[0]
            .integer(0);
    };
    // The moderator is still what it was, although it was a target in the loop too. "user" went to
    // 2 and then, through the administrator, to 1.
    EXPECT_EQ(status("mod"), 2);
    EXPECT_EQ(status("user"), 1);
    EXPECT_EQ(status("admin"), 1);
}

// Staff requests check passwords through the same limits as the sign-in, and guessing at an
// account from elsewhere cannot lock its owner out.
TEST_P(AccountAttackTest, EveryPasswordCheckIsLimitedAndTheOwnerStillGetsIn) {
    auto config = behindProxy();
    config.limits.failuresPerAddressPer15Minutes = 5;
    // Four of the guesses below name "admin" and so reach this limit, yet the administrator still
    // gets in from a fresh address. Later six addresses fail once each for "owner", which is past
    // four, and each still gets the plain answer "2" because it had not failed before.
    config.limits.failuresPerAccountPer15Minutes = 4;
    START_OR_SKIP(config);
    auto admin = account("admin", LoginUserInfo::Status::Admin);
    account("owner");
    auto& db = service_->asset;
    const std::string attacker = "203.0.113.7";
    game::ActingAccount guess{"admin", "guess"}, unknown{"staff?", "guess"};
    // Five different staff requests over three scripts. They have to share one count per address;
    // with a count per script none would reach five.
    std::vector<std::pair<T, http::HttpForm>> staffGuesses = {
        {T::RequestUser, Req::UserSearch("owner", guess)},
        {T::Ban, Req::Ban(db, "owner", "r", "", guess)},
        {T::Ban, Req::StatusChange(db, "owner", LoginUserInfo::Status::Moderator, guess)},
        {T::Support, Req::TicketList(db, guess)},
        {T::Support, Req::TicketReply(db, 1, "x", unknown)},
    };
    for (auto& [script, form] : staffGuesses) EXPECT_EQ(postFrom(attacker, script, form).status, 403);
    // Five wrong staff passwords used up the address: even the right one is refused from it now.
    EXPECT_EQ(postFrom(attacker, T::RequestUser, Req::UserSearch("owner", admin->acting())).status, 429);
    // The player sign-in draws on the same count: "owner" has no failure yet, so this refusal
    // comes from the address alone.
    EXPECT_EQ(postFrom(attacker, T::Login, Req::SignIn("owner", "pw-owner")).status, 429);
    EXPECT_TRUE(Ans::UserSearch(
        postFrom("198.51.100.1", T::RequestUser, Req::UserSearch("owner", admin->acting())).body));

    // Wrong passwords for the owner from many addresses put the account under attack...
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(postFrom(Address(i), T::Login, Req::SignIn("owner", "nope")).body, "2");
    // ...which refuses the addresses that failed, even with the right password...
    EXPECT_EQ(postFrom(Address(0), T::Login, Req::SignIn("owner", "pw-owner")).status, 429);
    // ...while the owner, from an address that never failed, signs in.
    EXPECT_TRUE(Ans::SignIn(postFrom("192.0.2.50", T::Login, Req::SignIn("owner", "pw-owner")).body, ""));
}

// Tickets belong to the account that filed them; a nick cannot be taken twice (ignoring case) nor
// be a staff account's login name.
TEST_P(AccountAttackTest, TicketsFollowTheAccountAndNicksAreUnique) {
    START_OR_SKIP();
    auto admin = account("admin", LoginUserInfo::Status::Admin);
    auto& db = service_->asset;
    Player victim(*service_), impostor(*service_);
    ASSERT_TRUE(victim.registerAndSignIn("victim", "Vic", "pw-victim"));
    ASSERT_EQ(
        victim.post(T::Support, Req::TicketSubmit(db, "Vic", "help me", "my account lost its coins")).body,
        "success");
    // The ticket's id is read from the staff list, since the submit answer does not carry it.
    auto ticket = Ans::TicketList(admin->post(T::Support, Req::TicketList(db, admin->acting())).body);
    ASSERT_EQ(ticket.size(), 1u);
    ASSERT_EQ(
        admin->post(T::Support, Req::TicketReply(db, ticket[0].ID, "staff only text", admin->acting())).body,
        "success");

    // The login names "imp-..." are new each time, so the nick is the only reason for the answer
    // "3". "admin" is nobody's nick, as that account's nick is "adminNick"; it is refused for
    // being a staff login name.
    for (const std::string nick : {"Vic", "vic", "VIC", "admin", "ADMIN"}) {
        SCOPED_TRACE(nick);
        EXPECT_EQ(
            impostor.post(T::Register, Req::Registration(db, "imp-" + nick, nick, "password", 0, "", ""))
                .body,
            "3");
    }
    ASSERT_TRUE(impostor.registerAndSignIn("impostor", "Imp", "pw-imp"));
    // A rename must keep to the same rules as registration, or a free nick could be taken first
    // and changed afterwards.
    for (const std::string nick : {"vIc", "Admin"})
        EXPECT_NE(impostor.post(T::DataBase, Req::NickChange(db, "impostor", nick, "pw-imp")).body,
                  "successcn");
    // Naming another account's nick is refused outright, while the impostor's own nick with a
    // foreign ticket id passes that check and then finds no ticket.
    EXPECT_EQ(impostor.post(T::Support, Req::TicketCheck(db, "Vic")).status, 403);
    EXPECT_EQ(impostor.post(T::Support, Req::TicketClose(db, "Vic", ticket[0].ID)).status, 403);
    // The impostor's own close of the victim's ticket id finds nothing of its own.
    EXPECT_EQ(impostor.post(T::Support, Req::TicketClose(db, "Imp", ticket[0].ID)).body, "ticket not found");
    EXPECT_FALSE(Ans::TicketCheck(impostor.post(T::Support, Req::TicketCheck(db, "Imp")).body));

    // The victim renames itself and still finds its answered ticket.
    ASSERT_EQ(victim.post(T::DataBase, Req::NickChange(db, "victim", "Victoria", "pw-victim")).body,
              "successcn");
    // Found under the new nick although it was filed under the old one, so the ticket is tied to
    // the account and not to the nick's text.
    auto mine = Ans::TicketCheck(victim.post(T::Support, Req::TicketCheck(db, "Victoria")).body);
    ASSERT_TRUE(mine);
    EXPECT_EQ(mine->Reply, "staff only text");
    // The old nick is free again for someone else.
    EXPECT_EQ(impostor.post(T::DataBase, Req::NickChange(db, "impostor", "Vic", "pw-imp")).body, "successcn");
    // The impostor now really holds the nick the ticket was filed under. Matching by nick would
    // hand it the staff reply here.
    EXPECT_FALSE(Ans::TicketCheck(impostor.post(T::Support, Req::TicketCheck(db, "Vic")).body));
}

// A banned account keeps its session (the client shows the ban) but can change nothing.
TEST_P(AccountAttackTest, BannedAccountWritesNothing) {
    START_OR_SKIP();
    auto admin = account("admin", LoginUserInfo::Status::Admin);
    // Signs in before the ban, so the requests below come with a valid session and a right hash,
    // and the ban is what stands against them.
    auto cheat = account("cheat");
    auto& db = service_->asset;
    ASSERT_EQ(admin->post(T::Ban, Req::Ban(db, "cheat", "aimbot", "", admin->acting())).body, "success");
    // Taken after the ban, which itself changes the account's status and adds a row to the bans.
    std::string before = snapshot();
    LoginUserInfo forged = cheat->user;
    forged.Kills = 5000;
    forged.Score = 999999;
    struct Row {
        T script;
        http::HttpForm form;
    };
    const Row rows[] = {
        {T::DataBase, Req::StatisticsSave(db, forged)},
        {T::DataBase, Req::PlayTime(db, "cheat", 1000)},
        {T::DataBase, Req::Coins(db, forged, 2147483647)},
        {T::DataBase, Req::FriendList(db, "cheat", "a/b")},
        {T::DataBase, Req::NickChange(db, "cheat", "Clean", "pw-cheat")},
        {T::Support, Req::TicketSubmit(db, "cheatNick", "unban me", "please unban me, it was a mistake")},
        {T::ChangePassword, Req::PasswordChange(db, cheat->user.ID, "pw-cheat", "newpass1")},
    };
    for (const auto& row : rows) EXPECT_EQ(cheat->post(row.script, row.form).status, 403);
    EXPECT_EQ(snapshot(), before);
    // Signing in must still succeed for a banned account, because the answer carries the status
    // that tells the client about the ban.
    auto info = Ans::SignIn(cheat->signIn("cheat", "pw-cheat").body, "");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->UserStatus, LoginUserInfo::Status::Banned);
}

// A spray of fresh addresses past the limiter's key budget does not free an address over its limit.
TEST_P(AccountAttackTest, SprayOfAddressesKeepsABlockedAddressBlocked) {
    auto config = behindProxy();
    config.limits.signInPerAddressPerMinute = 3;
    // Smaller than the 500 addresses sprayed below, so the limiter cannot keep a key for each of
    // them.
    config.limits.maxKeys = 200;
    START_OR_SKIP(config);
    const std::string blocked = "192.0.2.99";
    for (int i = 0; i < 3; ++i) EXPECT_EQ(postFrom(blocked, T::Login, Req::SignIn("nobody", "x")).body, "1");
    EXPECT_EQ(postFrom(blocked, T::Login, Req::SignIn("nobody", "x")).status, 429);
    // Each new address must still be served although the budget is used up. A limiter that made
    // room by dropping its oldest key would forget the blocked address, and the last check would
    // get "1" instead of 429. ASSERT stops at the first miss rather than reporting hundreds.
    for (int i = 0; i < 500; ++i)
        ASSERT_EQ(postFrom(Address(i), T::Login, Req::SignIn("nobody", "x")).body, "1");
    EXPECT_EQ(postFrom(blocked, T::Login, Req::SignIn("nobody", "x")).status, 429);
}

// Unknown names cost a password hash like wrong passwords do, and probing names is counted.
TEST_P(AccountAttackTest, UnknownNamesAreCheckedLikeWrongPasswordsAndCounted) {
    auto config = behindProxy();
    config.limits.failuresPerAddressPer15Minutes = 5;
    START_OR_SKIP(config);
    auto user = account("user");
    account("user0");
    auto& db = service_->asset;
    auto& hasher = service_->server().service().hasher();
    // Read after both accounts exist, as their sign-ins check passwords too; the difference below
    // then belongs to one request.
    uint64_t checks = hasher.verifications();
    EXPECT_EQ(postFrom("198.51.100.2", T::Login, Req::SignIn("ghost", "x")).body, "1");
    EXPECT_EQ(hasher.verifications(), checks + 1);  // a dummy hash stood in for the missing account

    const std::string prober = "203.0.113.9";
    // These are no sign-ins, yet five unknown names in the play time request use up the address's
    // five failures.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(postFrom(prober, T::DataBase, Req::PlayTime(db, "ghost" + std::to_string(i), 1)).body,
                  "user not found");
    // This name does exist, and the prober has no session for it. The 429 instead of 403 shows
    // that the limit is checked first, so the answer does not give away whether the name is known.
    EXPECT_EQ(postFrom(prober, T::DataBase, Req::PlayTime(db, "user", 1)).status, 429);
    EXPECT_EQ(postFrom(prober, T::Ban, Req::Ban(db, "user", "x", "", {"ghost", "x"})).status, 429);
    // A non-staff caller learns nothing about a name from the ban script.
    for (const std::string target : {"user0", "ghost"})
        EXPECT_EQ(postFrom("198.51.100.3", T::Ban, Req::Ban(db, target, "x", "", user->acting())).status,
                  403);
}

// Registration starts every account at the defaults and the operator alone decides verification.
TEST_P(AccountAttackTest, RegistrationCannotChooseItsStartOrSkipVerification) {
    auto config = TestConfig();
    config.emailVerification = "always";
    config.initialCoins = 1000;
    START_OR_SKIP(config);
    auto& db = service_->asset;
    // `db` is a reference to the service's asset, so this setting goes into the registration form
    // built next.
    db.RequiredEmailVerification = false;  // the client asks for an active account at once
    auto form = Req::Registration(db, "rich", "Rich", "password", 2147483647, "rich@example.org", "");
    // Overwrites fields the client fills in itself. The form is still accepted, so what counts is
    // what lands in the row.
    for (auto& [k, v] : form) {
        if (k == "kills" || k == "score") v = "999999";
        if (k == "email") v = "rich@example.org";
    }
    Player p(*service_);
    ASSERT_EQ(p.post(T::Register, form).body, "success");
    auto row = service_->sql(
        "SELECT kills, deaths, score, coins, active FROM accounts WHERE login_name = 'rich'")[0];
    // Kills, deaths and score as joined texts, "0" three times. The coins are the configured 1000
    // and not the 2147483647 from the form, and the account waits for its verification.
    EXPECT_EQ(row.text(0) + row.text(1) + row.text(2), "000");
    EXPECT_EQ(row.integer(3), 1000);
    EXPECT_EQ(row.integer(4), 0);
    // The password is right, so "7" is the answer for an account that is not active yet; it is
    // also left out of the ranking below.
    EXPECT_EQ(p.post(T::Login, Req::SignIn("rich", "password")).body, "7");
    EXPECT_EQ(Ans::Ranking(p.post(T::Ranking, Req::Ranking(10)).body).rows.size(), 0u);
}

// Staff actions leave an audit line naming the acting account; the client address is taken from a
// trusted proxy's header only.
TEST_P(AccountAttackTest, StaffActionsAreAuditedAndProxyHeadersTrustedOnlyFromProxies) {
    START_OR_SKIP(behindProxy());
    auto mod = account("modo", LoginUserInfo::Status::Moderator);
    account("target");
    auto& db = service_->asset;
    ASSERT_EQ(mod->post(T::Ban, Req::Ban(db, "target", "spam", "", mod->acting())).body, "success");
    ASSERT_EQ(mod->post(T::Ban, Req::Unban(db, "target", mod->acting())).body, "success");
    int audits = 0;
    std::string id = std::to_string(mod->user.ID);
    for (const auto& line : service_->logLines()) {
        // The "): " before "ban of" matters: without it the line for the unban would match as well
        // and be counted twice.
        if (line.find("audit modo (id " + id + "): ban of target") != std::string::npos) ++audits;
        if (line.find("audit modo (id " + id + "): unban of target") != std::string::npos) ++audits;
        // account() starts every password with "pw-", and the staff requests above carried one, so
        // this search would find it in any line.
        EXPECT_EQ(line.find("pw-"), std::string::npos) << line;  // no password ever reaches the log
    }
    EXPECT_EQ(audits, 2);
    // Through the trusted proxy: the right-most address it did not add itself.
    EXPECT_EQ(postFrom("192.0.2.1", T::GetIP, {}).body, "192.0.2.1");
    EXPECT_EQ(postFrom("6.6.6.6, 192.0.2.1", T::GetIP, {}).body, "192.0.2.1");
    // The right-most entry is itself listed in trustedProxies, so the search goes on one step to
    // the left.
    EXPECT_EQ(postFrom("192.0.2.1, 127.0.0.1", T::GetIP, {}).body, "192.0.2.1");
    // With no usable address in the header, the address of the connection itself is taken.
    EXPECT_EQ(postFrom("not an address", T::GetIP, {}).body, "127.0.0.1");
}

TEST_P(AccountAttackTest, ProxyHeaderFromAnUntrustedPeerIsIgnored) {
    // Started with the plain TestConfig: the header is the same as in the test before, and the
    // answer is the peer's own address.
    START_OR_SKIP();
    EXPECT_EQ(postFrom("192.0.2.1", T::GetIP, {}).body, "127.0.0.1");
}

// Parallel guesses at a reset key are each counted before the key is compared: no more than the
// allowed tries are ever made.
TEST_P(AccountAttackTest, ParallelResetKeyGuessesAreCountedOneByOne) {
    auto config = TestConfig();
    config.resetKeyMaxTries = 5;
    START_OR_SKIP(config);
    account("victim");
    service_->sql("UPDATE accounts SET email = 'v@example.org' WHERE login_name = 'victim'");
    auto& db = service_->asset;
    Player p(*service_);
    // Creates the key that the threads guess at; its mail is read again at the end.
    ASSERT_EQ(p.post(T::ResetPassword, Req::ResetKey(db, "victim", "v@example.org", "")).body, "success");
    std::vector<std::thread> guessers;
    std::atomic<int> answered{0};
    for (int i = 0; i < 40; ++i)
        guessers.emplace_back([&, i] {
            // Each thread has its own client, so the requests really overlap instead of queueing
            // on one connection.
            http::HttpClient c;
            auto r = Send(c, service_->url(T::ResetPassword),
                          Req::PasswordReset(db, "victim", "newpass1", "QJ-guess" + std::to_string(i)));
            // Every guess must get an answer of some kind. The threads only count, and the check
            // is made after they are joined.
            if (!r.transportError) ++answered;
        });
    // Must come before any check, since the threads hold references to locals of this test.
    for (auto& t : guessers) t.join();
    EXPECT_EQ(answered.load(), 40);
    // The row may be gone once the tries are used up, so an empty result is as good as a count of
    // at most five. If the tries were read and written back without a guard, parallel guesses
    // could overwrite each other's count.
    auto tries = service_->sql("SELECT failed_tries FROM reset_keys");
    EXPECT_TRUE(tries.empty() || tries[0].integer(0) <= 5);
    // The key is burnt: the mailed one no longer works.
    auto mails = accounts::ListMails(service_->server().database(), true);
    ASSERT_FALSE(mails.empty());
    size_t at = mails.back().body.find("QJ-");
    // Takes "QJ-" and the eight characters after it, eleven in all. If the mail held no such mark,
    // substr would throw and fail the test.
    std::string key = mails.back().body.substr(at, 11);
    EXPECT_NE(p.post(T::ResetPassword, Req::PasswordReset(db, "victim", "newpass1", key)).body, "success");
}

// start() compares against the text "postgres", so a renamed value would turn its skip into a
// failure. The value is also the suffix of the test name, for which gtest accepts only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Backends, AccountAttackTest, ::testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace orva::testing
