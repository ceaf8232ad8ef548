// Every script of the request catalogue over real HTTP, through the game's own request helpers,
// on SQLite and (when the programs exist) on a private PostgreSQL server.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <thread>

#include "AccountTestSupport.h"
#include "game/account/vg_DataBaseUtils.h"

namespace orva::testing {
namespace {

using game::LoginUserInfo;
using T = game::vg_LoginProDataBase::URLType;
namespace Req = game::AccountRequests;
namespace Ans = game::AccountAnswers;

// Fixture for the tests that run once per storage backend, with the backend's name as the
// parameter. SetUp starts a fresh service for each test, so a test may count rows in whole tables.
// Players are built on that service and talk to it over HTTP, while svc().sql() and row() look
// straight into the store to confirm what an answer claims.
class AccountServiceTest : public ::testing::TestWithParam<std::string> {
  protected:
    void SetUp() override { startWith(TestConfig()); }
    // Also called from a test body to swap the default service for one with another configuration.
    // The swap replaces the service's asset as well, so asset flags have to be set, and players
    // created, after this call; those made earlier belong to the former service.
    void startWith(accounts::AccountsConfig config) {
        service_ = std::make_unique<ServiceUnderTest>(GetParam(), std::move(config));
        std::string why;
        if (!service_->start(&why)) {
            // Both macros return from this function at once. When that happens during SetUp,
            // GoogleTest doesn't run the test body, so a machine without PostgreSQL reports skips,
            // while an SQLite service that can't start is a failure.
            if (GetParam() == "postgres") GTEST_SKIP() << "PostgreSQL tests skipped: " << why;
            FAIL() << why;
        }
    }
    ServiceUnderTest& svc() { return *service_; }
    std::unique_ptr<Player> player() { return std::make_unique<Player>(*service_); }
    // A signed-in player with the given status set on the store.
    std::unique_ptr<Player> account(const std::string& name,
                                    LoginUserInfo::Status status = LoginUserInfo::Status::NormalUser) {
        // The credentials follow from the name, and other tests rely on the pattern:
        // account("victim") has the nick "victimNick" and the password "pw-victim".
        auto p = player();
        EXPECT_TRUE(p->registerAndSignIn(name, name + "Nick", "pw-" + name));
        if (status != LoginUserInfo::Status::NormalUser) {
            // The status is written directly to the store because no staff account need exist yet
            // to grant it. The second sign-in follows so that the player works from an answer
            // given after the change.
            svc().sql("UPDATE accounts SET status = ? WHERE login_name = ?", {int64_t(status), name});
            p->signIn(name, "pw-" + name);
        }
        return p;
    }
    // Reads one account past the HTTP layer. Callers index the columns by position, so the order
    // of the SELECT matters: 3 is coins and 7 is status. An unknown name gives an empty row.
    accounts::SqlRow row(const std::string& name) {
        auto rows = svc().sql(
            "SELECT kills, deaths, score, coins, play_time, nick, friends, status FROM accounts "
            "WHERE login_name = ?",
            {name});
        return rows.empty() ? accounts::SqlRow{} : rows[0];
    }

    // Owned by the fixture and replaced by startWith(); players are constructed from a reference
    // to it and shouldn't outlive it.
    std::unique_ptr<ServiceUnderTest> service_;
};

TEST_P(AccountServiceTest, RegistrationAndSignInLayout) {
    auto p = player();
    // The form asks for 250 coins and names a saved address, so the checks below can tell which of
    // the two values the service takes from the client.
    auto reg =
        p->post(T::Register, Req::Registration(svc().asset, "alice", "Ally", "secret1", 250, "", "10.1.2.3"));
    EXPECT_EQ(reg.body, "success");
    auto in = p->post(T::Login, Req::SignIn("alice", "secret1"));
    // Empty fields are kept in the split, so the count of 12 holds even when a new account has
    // nothing to put in some of them.
    auto fields = game::SplitKeepEmpty(in.body, '|');
    ASSERT_EQ(fields.size(), 12u) << in.body;
    // The second argument ends up in IP, whereas SavedIP comes out of the answer itself; two
    // different addresses keep them from being confused.
    auto info = Ans::SignIn(in.body, "1.1.1.1");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->LoginName, "alice");
    EXPECT_EQ(info->NickName, "Ally");
    EXPECT_EQ(info->Coins, 1000);  // the service's initial coins, not what the form asked for
    EXPECT_EQ(info->SavedIP, "10.1.2.3");
    EXPECT_EQ(info->IP, "1.1.1.1");
    EXPECT_GT(info->ID, 0);
    EXPECT_EQ(info->UserStatus, LoginUserInfo::Status::NormalUser);
    EXPECT_FALSE(p->client.cookie(svc().url(T::Login), accounts::kSessionCookie).empty());
    // The stored password is an argon2id hash, never the password.
    auto stored = svc().sql("SELECT password_hash FROM accounts WHERE login_name = 'alice'")[0].text(0);
    // With a start position of 0, rfind can match only at the beginning, so a result of 0 means
    // that the hash starts with this prefix.
    EXPECT_EQ(stored.rfind("$argon2id$", 0), 0u);
    EXPECT_EQ(stored.find("secret1"), std::string::npos);

    // The answers tell a wrong password for a known name ("2") from a name with no account ("1");
    // empty credentials count as an unknown name.
    EXPECT_EQ(p->post(T::Login, Req::SignIn("alice", "wrong")).body, "2");
    EXPECT_EQ(p->post(T::Login, Req::SignIn("nobody", "x")).body, "1");
    EXPECT_EQ(p->post(T::Login, Req::SignIn("", "")).body, "1");
}

TEST_P(AccountServiceTest, DuplicateNamesAndEmails) {
    auto p = player();
    svc().asset.RequiredEmailVerification = true;
    // Registers one name and returns the answer body. The sharing flag is set before the form is
    // built because Registration() takes its settings from the asset.
    auto reg = [&](const std::string& name, const std::string& email, bool sameEmail) {
        svc().asset.CanRegisterSameEmail = sameEmail;
        svc().server();  // keep the service alive across calls
        auto form = Req::Registration(svc().asset, name, name + "N", "password", 0, email, "");
        // Verification is not what this test probes: ask for active accounts.
        for (auto& f : form)
            if (f.first == "emailVerification") f.second = "1";
        return p->post(T::Register, form).body;
    };
    EXPECT_EQ(reg("bob", "bob@example.org", false), "success");
    // The address is new here, so "3" can only be about the login name.
    EXPECT_EQ(reg("bob", "other@example.org", false), "3");
    // Now the name is new and the address differs from the stored one only in case, which still
    // counts as taken: "5".
    EXPECT_EQ(reg("bob2", "BOB@example.org", false), "5");
    EXPECT_EQ(reg("bob3", "bob@example.org", true), "success");
    // "4" is the answer to an address that isn't well formed, even though the name is free.
    EXPECT_EQ(reg("bob4", "not-an-address", false), "4");
}

TEST_P(AccountServiceTest, SimultaneousRegistrationsOfOneNameMakeOneAccount) {
    std::vector<std::string> answers(8);
    std::vector<std::thread> threads;
    // Each thread has its own client and writes only its own element of a vector that is never
    // resized, so no lock is needed; the joins come before the answers are read. The nicks Twin0
    // to Twin7 differ, leaving the login name as the only collision.
    for (size_t i = 0; i < answers.size(); ++i)
        threads.emplace_back([&, i] {
            http::HttpClient c;
            answers[i] = Send(c, svc().url(T::Register),
                              Req::Registration(svc().asset, "twin", "Twin" + std::to_string(i), "password",
                                                0, "", ""))
                             .body;
        });
    for (auto& t : threads) t.join();
    // Of the 8 answers, 1 success and 7 times "3" leave no room for another outcome, such as a
    // server error from a lost race.
    EXPECT_EQ(std::count(answers.begin(), answers.end(), "success"), 1);
    EXPECT_EQ(std::count(answers.begin(), answers.end(), "3"), 7);
    EXPECT_EQ(svc().sql("SELECT COUNT(*) FROM accounts")[0].integer(0), 1);
}

// Eight names, one address in two spellings, all at once: one account, one mail, and every loser hears
// what a plain duplicate hears.
TEST_P(AccountServiceTest, SimultaneousRegistrationsOfOneAddressMakeOneAccountAndOneMail) {
    auto config = TestConfig();
    config.emailVerification = "always";
    // Replaces the service that SetUp started. The asset flag on the next line has to come
    // afterwards, since it is set on the new service's asset.
    startWith(config);
    svc().asset.RequiredEmailVerification = true;
    // Names and nicks are all different, and odd and even indexes use different spellings of the
    // address, so four requests of each spelling compete for it.
    auto answers = AllAtOnce(8, [&](http::HttpClient& c, int i) {
        return Send(c, svc().url(T::Register),
                    Req::Registration(svc().asset, "mailer" + std::to_string(i), "Mailer" + std::to_string(i),
                                      "password", 0, i % 2 ? "Race@Example.org" : "race@example.org", ""));
    });
    http::HttpClient late;
    // Sent after the race is settled, this registration is an ordinary duplicate. Its answer is
    // the yardstick for the losers, so a loser that got some other error would show up.
    auto plain = Send(
        late, svc().url(T::Register),
        Req::Registration(svc().asset, "mailerlate", "MailerLate", "password", 0, "RACE@example.org", ""));
    EXPECT_EQ(plain.body, "5");
    EXPECT_EQ(WinnersAmong(answers, plain), 1);
    EXPECT_EQ(svc().sql("SELECT COUNT(*) FROM accounts")[0].integer(0), 1) << "no half-made account is left";
    // A loser that had got as far as creating a token would leave a second row here, even if its
    // account had been removed.
    EXPECT_EQ(svc().sql("SELECT COUNT(*) FROM verify_tokens")[0].integer(0), 1);
    EXPECT_EQ(accounts::ListMails(svc().server().database(), true).size(), 1u);
    // Sharing stays possible for a registration that asks for it.
    svc().asset.CanRegisterSameEmail = true;
    EXPECT_EQ(Send(late, svc().url(T::Register),
                   Req::Registration(svc().asset, "mailershare", "MailerShare", "password", 0,
                                     "race@example.org", ""))
                  .body,
              "success");
}

TEST_P(AccountServiceTest, VerificationKeepsAccountInactiveUntilLinkFollowed) {
    auto config = TestConfig();
    config.emailVerification = "always";
    startWith(config);
    auto p = player();
    svc().asset.RequiredEmailVerification = true;
    // The refusal must not reserve the name: the next request registers the same "carol" and
    // succeeds.
    EXPECT_EQ(
        p->post(T::Register, Req::Registration(svc().asset, "carol", "Caro", "password", 0, "", "")).body,
        "4")
        << "verification without an address";
    EXPECT_EQ(p->post(T::Register,
                      Req::Registration(svc().asset, "carol", "Caro", "password", 0, "c@example.org", ""))
                  .body,
              "success");
    // The password is right, so "7" stands for an account that is still waiting for verification.
    EXPECT_EQ(p->post(T::Login, Req::SignIn("carol", "password")).body, "7");

    auto mails = accounts::ListMails(svc().server().database(), false);
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].recipient, "c@example.org");
    size_t at = mails[0].body.find("http://");
    ASSERT_NE(at, std::string::npos);
    std::string link = mails[0].body.substr(at, mails[0].body.find('\n', at) - at);
    // The altered link is tried first to show that a failed attempt doesn't use up the real one,
    // which has to work on the next line.
    EXPECT_EQ(Get(p->client, link + "x").status, 400);
    EXPECT_EQ(Get(p->client, link).status, 200);
    EXPECT_TRUE(Ans::SignIn(p->post(T::Login, Req::SignIn("carol", "password")).body, ""));
    EXPECT_EQ(Get(p->client, link).status, 400) << "a link works once";
}

TEST_P(AccountServiceTest, EveryAccountWriteIsStored) {
    auto p = account("dave");
    auto& db = svc().asset;
    // The arguments are score, kills and deaths in that order, as the checks after the new sign-in
    // show.
    p->user.SetNewData(30, 7, 2);
    EXPECT_EQ(p->post(T::DataBase, Req::StatisticsSave(db, p->user)).body, "success");
    // Play time is added to the stored total, not written over it: 600 and then 60 read back as
    // 660.
    EXPECT_EQ(p->post(T::DataBase, Req::PlayTime(db, "dave", 600)).body, "successpt");
    EXPECT_EQ(p->post(T::DataBase, Req::PlayTime(db, "dave", 60)).body, "successpt");
    // The body must not begin with "successcn". find() returns npos when the text is absent, which
    // also differs from 0, so any other answer passes.
    EXPECT_NE(p->post(T::DataBase, Req::NickChange(db, "dave", "Davy", "wrong")).body.find("successcn"), 0u);
    EXPECT_EQ(p->post(T::DataBase, Req::NickChange(db, "dave", "Davy", "pw-dave")).body, "successcn");
    // The double slash holds an empty entry, which has to survive storing and splitting: four
    // friends come back, the third of them empty.
    EXPECT_EQ(p->post(T::DataBase, Req::FriendList(db, "dave", "erin/frank//gus")).body, "save");
    EXPECT_EQ(p->post(T::DataBase, Req::Coins(db, p->user, 1234)).body, "save");

    // The values are parsed from a new sign-in answer, so they show what the service stored and
    // not what the player object had in memory.
    auto again = Ans::SignIn(p->signIn("dave", "pw-dave").body, "");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->Score, 30);
    EXPECT_EQ(again->Kills, 7);
    EXPECT_EQ(again->Deaths, 2);
    EXPECT_EQ(again->PlayTime, 660);
    EXPECT_EQ(again->NickName, "Davy");
    EXPECT_EQ(again->Coins, 1234);
    EXPECT_EQ(again->FriendList, (std::vector<std::string>{"erin", "frank", "", "gus"}));
}

TEST_P(AccountServiceTest, CoinsAreKeyedByIdAndHashedByLoginName) {
    auto p = account("erin");
    auto form = Req::Coins(svc().asset, p->user, 50);
    // The form is checked and altered by position: 0 is the amount, 1 the account id and 3 the
    // hash. A change in the order that Coins() builds would break these indexes.
    EXPECT_EQ(form[1].second, std::to_string(p->user.ID));
    EXPECT_EQ(form[3].second, Req::RequestHash(svc().asset, "erin"));
    EXPECT_EQ(p->post(T::DataBase, form).body, "save");
    // Hashed by the id instead: refused, balance unchanged.
    form[3].second = Req::RequestHash(svc().asset, std::to_string(p->user.ID));
    // The amount changes along with the hash, so if the request were accepted the balance would
    // read 999 instead of 50.
    form[0].second = "999";
    EXPECT_EQ(p->post(T::DataBase, form).status, 403);
    EXPECT_EQ(row("erin").integer(3), 50);
}

TEST_P(AccountServiceTest, RankingOrderAndEmptyMarker) {
    auto p = player();
    // With no accounts at all the script answers a marker instead of an empty list; the parser
    // reports that case through noAccounts.
    EXPECT_EQ(p->post(T::Ranking, Req::Ranking(100)).body, "009");
    // The accounts are created in the order 5, 50, 20, which is neither ascending nor descending,
    // so creation order can't pass for ranking order.
    for (auto [name, score] : {std::pair{"low", 5}, {"high", 50}, {"mid", 20}}) {
        auto a = account(name);
        a->user.Score = score;
        a->post(T::DataBase, Req::StatisticsSave(svc().asset, a->user));
    }
    auto ranking = Ans::Ranking(p->post(T::Ranking, Req::Ranking(100)).body);
    ASSERT_FALSE(ranking.noAccounts);
    ASSERT_EQ(ranking.rows.size(), 3u);
    EXPECT_EQ(ranking.rows[0].LoginName, "high");
    EXPECT_EQ(ranking.rows[1].LoginName, "mid");
    EXPECT_EQ(ranking.rows[2].LoginName, "low");
    EXPECT_EQ(ranking.rows[0].Score, 50);
    // The number in the request limits the rows: three accounts exist and two come back.
    EXPECT_EQ(Ans::Ranking(p->post(T::Ranking, Req::Ranking(2)).body).rows.size(), 2u);
    // The ranking is served from a cache: a save answered before the next read is in it.
    auto low = player();
    // The earlier players ended with their loop pass, so "low" signs in anew. A score of 500 lifts
    // it from last place above the 50 of "high".
    low->signIn("low", "pw-low");
    low->user.Score = 500;
    ASSERT_EQ(low->post(T::DataBase, Req::StatisticsSave(svc().asset, low->user)).body, "success");
    EXPECT_EQ(Ans::Ranking(p->post(T::Ranking, Req::Ranking(1)).body).rows.at(0).LoginName, "low");
}

TEST_P(AccountServiceTest, StaffBanUnbanAndStatusChange) {
    auto admin = account("boss", LoginUserInfo::Status::Admin);
    auto mod = account("modo", LoginUserInfo::Status::Moderator);
    auto target = account("victim");
    auto& db = svc().asset;
    EXPECT_EQ(admin->post(T::BanList, Req::BanList()).body, "empty");

    auto found = Ans::UserSearch(mod->post(T::RequestUser, Req::UserSearch("victim", mod->acting())).body);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->NickName, "victimNick");

    // Ban, unban and status change all go to the same script and differ only in the form they
    // send.
    EXPECT_EQ(mod->post(T::Ban, Req::Ban(db, "victim", "cheating", "10.9.9.9", mod->acting())).body,
              "success");
    EXPECT_EQ(admin->post(T::BanList, Req::BanStatus("victim")).body, "yes");
    // The user-request script's "typ" 2 answers the same question.
    EXPECT_EQ(target->post(T::RequestUser, Req::BanCheck("victim")).body, "yes");
    EXPECT_EQ(target->post(T::RequestUser, Req::BanCheck("boss")).body, "no");
    EXPECT_EQ(target->post(T::RequestUser, Req::BanCheck("nobody")).body, "no");
    auto bans = Ans::BanList(admin->post(T::BanList, Req::BanList()).body);
    ASSERT_TRUE(bans);
    ASSERT_EQ(bans->size(), 1u);
    EXPECT_EQ((*bans)[0].User, "victim");
    EXPECT_EQ((*bans)[0].Reason, "cheating");
    EXPECT_EQ((*bans)[0].IP, "10.9.9.9");
    EXPECT_EQ((*bans)[0].BannedBy, "modo");  // the acting account, not the form's "mBy"
    // Status 3 is a banned account. The later checks of this column see 2 for a moderator and 1
    // for an administrator; 0 is a normal account.
    EXPECT_EQ(row("victim").integer(7), 3);

    EXPECT_EQ(mod->post(T::Ban, Req::Unban(db, "victim", mod->acting())).body, "success");
    EXPECT_EQ(admin->post(T::BanList, Req::BanStatus("victim")).body, "no");
    EXPECT_EQ(
        mod->post(T::Ban, Req::StatusChange(db, "victim", LoginUserInfo::Status::Moderator, mod->acting()))
            .body,
        "update");
    EXPECT_EQ(row("victim").integer(7), 2);
    // Only an administrator makes administrators.
    EXPECT_EQ(mod->post(T::Ban, Req::StatusChange(db, "victim", LoginUserInfo::Status::Admin, mod->acting()))
                  .status,
              403);
    EXPECT_EQ(
        admin->post(T::Ban, Req::StatusChange(db, "victim", LoginUserInfo::Status::Admin, admin->acting()))
            .body,
        "update");
    EXPECT_EQ(row("victim").integer(7), 1);
}

TEST_P(AccountServiceTest, NormalAccountCannotActAsStaff) {
    auto normal = account("joe");
    auto target = account("ann");
    auto& db = svc().asset;
    // The name and password are genuine, so the refusals below come from the account's status and
    // not from a failed sign-in.
    auto forged = game::ActingAccount{"joe", "pw-joe"};
    EXPECT_EQ(normal->post(T::RequestUser, Req::UserSearch("ann", forged)).status, 403);
    EXPECT_EQ(normal->post(T::Ban, Req::Ban(db, "ann", "x", "", forged)).status, 403);
    EXPECT_EQ(normal->post(T::Ban, Req::StatusChange(db, "joe", LoginUserInfo::Status::Admin, forged)).status,
              403);
    EXPECT_EQ(normal->post(T::Support, Req::TicketList(db, forged)).status, 403);
    // A staff name with a wrong password is refused the same way.
    auto admin = account("root", LoginUserInfo::Status::Admin);
    EXPECT_EQ(normal->post(T::Ban, Req::Ban(db, "ann", "x", "", {"root", "guess"})).status, 403);
    // An empty acting account is refused too, even though the request comes from a client that has
    // a session.
    EXPECT_EQ(normal->post(T::Ban, Req::Ban(db, "ann", "x", "", {})).status, 403);
    // The answers alone don't prove that nothing happened, so the store is checked: both accounts
    // still have status 0, and the ban list below is empty.
    EXPECT_EQ(row("ann").integer(7), 0);
    EXPECT_EQ(row("joe").integer(7), 0);
    EXPECT_EQ(normal->post(T::BanList, Req::BanList()).body, "empty");
}

TEST_P(AccountServiceTest, SelfBanIsAcceptedForTheActingAccountOnly) {
    auto p = account("quitter");
    auto other = account("innocent");
    auto& db = svc().asset;
    // Three conditions are separated here: valid credentials with someone else's name are refused,
    // the own name with a wrong password is refused, and only the own name with the right password
    // is accepted.
    EXPECT_EQ(p->post(T::Ban, Req::Ban(db, "innocent", "x", "", p->acting())).status, 403);
    EXPECT_EQ(p->post(T::Ban, Req::Ban(db, "quitter", "x", "", {"quitter", "wrong"})).status, 403);
    EXPECT_EQ(p->post(T::Ban, Req::Ban(db, "quitter", "cheat detected", p->user.IP, p->acting())).body,
              "success");
    EXPECT_EQ(p->post(T::BanList, Req::BanStatus("quitter")).body, "yes");
    EXPECT_EQ(p->post(T::Ban, Req::Unban(db, "quitter", p->acting())).status, 403) << "no self-unban";
    EXPECT_EQ(p->post(T::BanList, Req::BanStatus("innocent")).body, "no");
}

TEST_P(AccountServiceTest, SupportTicketCycle) {
    auto p = account("help");
    auto staff = account("desk", LoginUserInfo::Status::Moderator);
    auto& db = svc().asset;
    std::string nick = p->user.NickName;
    // Tickets are looked up by nick, not by login name; before one is submitted, the answer parses
    // to nothing.
    EXPECT_FALSE(Ans::TicketCheck(p->post(T::Support, Req::TicketCheck(db, nick)).body));
    EXPECT_EQ(
        p->post(T::Support, Req::TicketSubmit(db, nick, "Lost coins", "My coins vanished yesterday")).body,
        "success");
    auto check = Ans::TicketCheck(p->post(T::Support, Req::TicketCheck(db, nick)).body);
    ASSERT_TRUE(check);
    EXPECT_EQ(check->Message, "My coins vanished yesterday");
    EXPECT_EQ(check->Reply, "");

    auto list = Ans::TicketList(staff->post(T::Support, Req::TicketList(db, staff->acting())).body);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].Title, "Lost coins");
    EXPECT_EQ(list[0].User, nick);
    EXPECT_EQ(list[0].ID, check->ID);
    // The reply is addressed by the id from the staff list, which was just matched with the id the
    // player sees, so both views speak of the same ticket.
    EXPECT_EQ(staff->post(T::Support, Req::TicketReply(db, list[0].ID, "Refunded.", staff->acting())).body,
              "success");

    check = Ans::TicketCheck(p->post(T::Support, Req::TicketCheck(db, nick)).body);
    ASSERT_TRUE(check);
    EXPECT_EQ(check->Reply, "Refunded.");
    auto stranger = account("nosy");
    // Knowing the nick and the ticket id isn't enough to close a ticket; the owner sends the same
    // form next and succeeds.
    EXPECT_EQ(stranger->post(T::Support, Req::TicketClose(db, nick, check->ID)).status, 403);
    EXPECT_EQ(p->post(T::Support, Req::TicketClose(db, nick, check->ID)).body, "success");
    // A closed ticket disappears from the player's check as well as from the staff list.
    EXPECT_FALSE(Ans::TicketCheck(p->post(T::Support, Req::TicketCheck(db, nick)).body));
    EXPECT_TRUE(Ans::TicketList(staff->post(T::Support, Req::TicketList(db, staff->acting())).body).empty());
}

// Takes the reset key out of the last mail listed. A key is "QJ-" plus 8 characters, hence the 11.
// Without a mail or a key the result is empty, which is why callers that need a key check the
// size.
std::string LastMailedKey(ServiceUnderTest& s) {
    auto mails = accounts::ListMails(s.server().database(), false);
    if (mails.empty()) return "";
    const std::string& body = mails.back().body;
    size_t at = body.find("QJ-");
    return at == std::string::npos ? "" : body.substr(at, 11);
}

TEST_P(AccountServiceTest, ResetKeyCycle) {
    auto p = player();
    svc().asset.RequiredEmailVerification = true;
    auto form = Req::Registration(svc().asset, "forget", "Forgetful", "oldpass", 0, "f@example.org", "");
    // Set by position, so this relies on the field order that Registration() builds. Without it
    // the account might wait for verification and the sign-ins at the end would fail.
    form[9].second = "1";  // active at once
    ASSERT_EQ(p->post(T::Register, form).body, "success");
    auto& db = svc().asset;

    // The name exists but the address isn't the account's, which is answered with "9".
    EXPECT_EQ(p->post(T::ResetPassword, Req::ResetKey(db, "forget", "wrong@example.org", "QJ-AAAAAAAA")).body,
              "9");
    // The client sends a key of its own in the right format; the one that counts is made by the
    // service and reaches the player only by mail.
    std::string clientKey = "QJ-" + game::vg_DataBaseUtils::GenerateKey(8);
    EXPECT_EQ(p->post(T::ResetPassword, Req::ResetKey(db, "forget", "f@example.org", clientKey)).body,
              "success");
    std::string mailed = LastMailedKey(svc());
    ASSERT_EQ(mailed.size(), 11u);
    EXPECT_NE(mailed, clientKey);
    // The key the client proposed does not unlock the account.
    EXPECT_NE(p->post(T::ResetPassword, Req::PasswordReset(db, "forget", "newpass", clientKey)).body,
              "success");
    EXPECT_EQ(p->post(T::ResetPassword, Req::PasswordReset(db, "forget", "newpass", mailed)).body, "success");
    EXPECT_NE(p->post(T::ResetPassword, Req::PasswordReset(db, "forget", "third", mailed)).body, "success")
        << "a key works once";
    // The old password is refused and "newpass" works, so the refused attempt to set "third"
    // changed nothing.
    EXPECT_EQ(p->post(T::Login, Req::SignIn("forget", "oldpass")).body, "2");
    EXPECT_TRUE(Ans::SignIn(p->post(T::Login, Req::SignIn("forget", "newpass")).body, ""));
}

TEST_P(AccountServiceTest, GuessedResetKeysUseUpTheKey) {
    auto p = player();
    svc().asset.RequiredEmailVerification = true;
    auto form = Req::Registration(svc().asset, "target", "Tgt", "oldpass", 0, "t@example.org", "");
    form[9].second = "1";
    ASSERT_EQ(p->post(T::Register, form).body, "success");
    auto& db = svc().asset;
    ASSERT_EQ(p->post(T::ResetPassword, Req::ResetKey(db, "target", "t@example.org", "")).body, "success");
    std::string mailed = LastMailedKey(svc());
    // The limit is read from the running service's configuration, so the loop always makes exactly
    // as many wrong tries as are allowed.
    for (int i = 0; i < svc().server().service().config().resetKeyMaxTries; ++i)
        EXPECT_NE(p->post(T::ResetPassword,
                          Req::PasswordReset(db, "target", "hacked", "QJ-guess" + std::to_string(i)))
                      .body,
                  "success");
    EXPECT_NE(p->post(T::ResetPassword, Req::PasswordReset(db, "target", "hacked", mailed)).body, "success")
        << "too many wrong tries burn the key";
    // Signing in with the old password shows that neither the guesses nor the late use of the
    // right key changed it.
    EXPECT_TRUE(Ans::SignIn(p->post(T::Login, Req::SignIn("target", "oldpass")).body, ""));
}

TEST_P(AccountServiceTest, PasswordChangeNeedsSessionAndCurrentPassword) {
    auto p = account("chg");
    auto& db = svc().asset;
    // A separate player has its own client and so no session cookie. It sends the correct current
    // password, which leaves the lack of a session as the reason for the 403.
    Player thief(svc());  // knows the id and the secret, but has no session
    EXPECT_EQ(thief.post(T::ChangePassword, Req::PasswordChange(db, p->user.ID, "pw-chg", "stolen")).status,
              403);
    // With a session, a wrong current password gets the ordinary answer "2" and not a 403.
    EXPECT_EQ(p->post(T::ChangePassword, Req::PasswordChange(db, p->user.ID, "wrong", "fresh1")).body, "2");
    EXPECT_EQ(p->post(T::ChangePassword, Req::PasswordChange(db, p->user.ID, "pw-chg", "fresh1")).body,
              "success");
    EXPECT_EQ(p->post(T::Login, Req::SignIn("chg", "pw-chg")).body, "2");
    EXPECT_TRUE(Ans::SignIn(p->post(T::Login, Req::SignIn("chg", "fresh1")).body, ""));
}

TEST_P(AccountServiceTest, PublicAddressAndSummary) {
    auto p = account("stat");
    auto ip = Get(p->client, svc().url(T::GetIP));
    // The test connects over the loopback interface, so that is the address the service sees and
    // returns.
    EXPECT_EQ(ip.body, "127.0.0.1");
    auto summary = Ans::StatisticsSummary(p->post(T::RequestUser, Req::StatisticsSummary()).body);
    ASSERT_TRUE(summary);
    // The summary keeps its numbers as text, hence the string comparisons. The store is fresh, so
    // the one account created above is the whole count.
    EXPECT_EQ(summary->Players, "1");
    EXPECT_EQ(summary->LastPlayers, "1");
    EXPECT_EQ(summary->BannedPlayers, "0");
}

// Runs every TEST_P above once per backend and uses the backend's name as the suffix of the test
// name. The spelling "postgres" must match the comparison in startWith(), which decides between
// skipping and failing.
INSTANTIATE_TEST_SUITE_P(Backends, AccountServiceTest, ::testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace orva::testing

namespace orva::testing {
namespace {

// The shipped server configuration reads the shipped client asset, so both use one secret and one set of
// scripts.
TEST(ShippedConfigTest, ServiceAndClientAgree) {
    std::string root = ORVA_SOURCE_DIR;
    std::ifstream serverFile(root + "/apps/server/orva-server.json"),
        assetFile(root + "/content/data/LoginDataBasePro.json");
    // Checked before parsing, so a file that was moved shows up as a failed check here and not as
    // a JSON error.
    ASSERT_TRUE(serverFile && assetFile);
    game::vg_LoginProDataBase asset;
    asset.ReadJson(nlohmann::json::parse(assetFile));
    accounts::AccountsConfig config;
    std::string error;
    // The directory passed along is the one that holds the server file.
    ASSERT_TRUE(accounts::AccountsConfig::FromJson(nlohmann::json::parse(serverFile)["accounts"],
                                                   root + "/apps/server", config, &error))
        << error;
    EXPECT_EQ(config.secret, asset.SecretKey);
    EXPECT_GE(config.secret.size(), 16u);
    // Only the part of the client's path from "/orva/" onwards is compared: a path ending in
    // "/orva/accounts/" gives "/orva/accounts/". If "/orva/" were absent, substr would throw and
    // the test would fail.
    EXPECT_EQ(asset.PhpHostPath.substr(asset.PhpHostPath.find("/orva/")), config.basePath);
    // Checks a complete script address as each side builds it, which catches a difference in host,
    // port or script name that the base path alone wouldn't show.
    EXPECT_EQ("http://127.0.0.1:8080" + config.scriptPath(accounts::Script::DataBase),
              asset.GetUrl(game::vg_LoginProDataBase::URLType::DataBase));
}

}  // namespace
}  // namespace orva::testing
