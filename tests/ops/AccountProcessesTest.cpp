// Two orva-server account processes on one PostgreSQL database, as a cluster runs them: what one
// process writes the other serves, both may start at the same moment on an empty database, and a name
// raced through both becomes exactly one account.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "game/account/AccountRequests.h"
#include "services/accounts/AccountStore.h"
#include "services/accounts/Database.h"
#include "services/accounts/Outbox.h"
#include "services/accounts/Schema.h"
#include "tests/services/accounts/AccountTestSupport.h"
#include "tests/services/room/RoomServerProcess.h"
#include "tests/support/Wait.h"

namespace orva::testing {
namespace {

using T = game::vg_LoginProDataBase::URLType;
namespace Req = game::AccountRequests;
namespace Ans = game::AccountAnswers;
using Status = game::LoginUserInfo::Status;

const char* kSecret = "two-process-secret-0815";

// "host=H port=P user=U dbname=D" -> "postgresql://U@H:P/D", the form orva-server takes.
std::string UrlOf(const std::string& conninfo) {
    // Pairs without "=" are skipped, and a key that is absent yields an empty string, since
    // `operator[]` inserts one. Keys other than the four used below do not reach the URL.
    std::map<std::string, std::string> kv;
    std::istringstream in(conninfo);
    for (std::string pair; in >> pair;)
        if (auto eq = pair.find('='); eq != std::string::npos) kv[pair.substr(0, eq)] = pair.substr(eq + 1);
    return "postgresql://" + kv["user"] + "@" + kv["host"] + ":" + kv["port"] + "/" + kv["dbname"];
}

// The two servers share the database but have their own port and data directory, so whatever one
// learns of the other's work here comes through PostgreSQL. Tests pick a server by its index and
// use `sql` to look behind both.
class AccountProcessesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string why;
        auto conninfo = FreshPostgresDatabase(&why);
        // A skip leaves SetUp before `dir_` is set, and TearDown still runs, which is why it
        // checks for an empty path before deleting.
        if (!conninfo) GTEST_SKIP() << "PostgreSQL is not available: " << why;
        conninfo_ = *conninfo;
        dir_ = MakeTempDir("orva-two-accounts");
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a server reads it. Password hashing is set to a low cost, and the
        // limits are raised because the tests send many registrations from one address within
        // moments.
        std::ofstream(dir_ + "/config.json") << R"({"accounts": {"secret": ")" << kSecret << R"(",
            "argon2": {"opsLimit": 1, "memLimitKiB": 8}, "emailVerification": ")"
                                             << verification_ << R"(",
            "limits": {"registrationsPerAddressPerHour": 1000, "signInPerAddressPerMinute": 1000}}})";
        // Both start at once on the empty database: the schema is created by exactly one of them.
        for (int i = 0; i < 2; ++i)
            ASSERT_TRUE(servers_[i].start(
                {"--config", dir_ + "/config.json", "--data", dir_ + "/data" + std::to_string(i), "--no-room",
                 "--no-chat", "--http-port", "0", "--bind", "127.0.0.1", "--database", UrlOf(conninfo_)}));
        // The ports are read in a second loop so that the second server is launched without
        // waiting for the first to report that it is listening. Each was given port 0, which lets
        // the system choose a free one, so the printed line is where the real number is found.
        for (int i = 0; i < 2; ++i) {
            int port = test::PrintedPort(servers_[i], "accounts: listening on http://127.0.0.1:");
            ASSERT_GT(port, 0) << servers_[i].output();
            // These are the settings a game client would hold for this server. The secret and the
            // verification flag must agree with the config file written above.
            assets_[i].PhpHostPath = "http://127.0.0.1:" + std::to_string(port) + "/orva/";
            assets_[i].SecretKey = kSecret;
            assets_[i].RequiredEmailVerification = verification_ == "always";
        }
    }
    void TearDown() override {
        // The servers stop first, as their data directories lie inside the one being deleted.
        for (auto& s : servers_) s.terminate();
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }

    // One device talking to process `p` (0 or 1).
    http::HttpResponse post(http::HttpClient& c, int p, T script, const http::HttpForm& form) {
        return Send(c, assets_[p].GetUrl(script), form);
    }
    std::optional<game::LoginUserInfo> signIn(http::HttpClient& c, int p, const std::string& name,
                                              const std::string& pass) {
        return Ans::SignIn(post(c, p, T::Login, Req::SignIn(name, pass)).body, "");
    }
    // Returns the raw answer body: "success", or the refusal, which the race tests compare word
    // for word.
    std::string registerAt(http::HttpClient& c, int p, const std::string& name, const std::string& nick,
                           const std::string& pass) {
        return post(c, p, T::Register, Req::Registration(assets_[p], name, nick, pass, 0, "none", "")).body;
    }
    // Opens its own connection for each call and bypasses both servers. The commit matters for
    // statements that write, since the servers cannot see an uncommitted change.
    accounts::SqlRows sql(const std::string& statement, const std::vector<accounts::SqlValue>& params = {}) {
        auto db = accounts::OpenPostgres(conninfo_, 1);
        auto tx = db->begin();
        auto rows = tx->query(statement, params);
        tx->commit();
        return rows;
    }

    // SetUp reads this when it writes the config, so a derived fixture has to change it in its
    // constructor, which runs earlier.
    std::string verification_ = "never";
    std::string conninfo_, dir_;
    test::ServerProcess servers_[2];
    game::vg_LoginProDataBase assets_[2];
};

TEST_F(AccountProcessesTest, WhatOneProcessWritesTheOtherServes) {
    http::HttpClient a, b;  // one device on each process
    ASSERT_EQ(registerAt(a, 0, "ann", "Ann", "pw-ann-1"), "success");
    auto viaB = signIn(b, 1, "ann", "pw-ann-1");
    ASSERT_TRUE(viaB) << "an account registered through one process signs in through the other";
    // B renders its ranking now, so a change made through A must get past B's cached copy.
    auto before = Ans::Ranking(post(b, 1, T::Ranking, Req::Ranking(10)).body);
    ASSERT_EQ(before.rows.size(), 1u);
    EXPECT_EQ(before.rows[0].Score, 0);

    auto viaA = signIn(a, 0, "ann", "pw-ann-1");
    ASSERT_TRUE(viaA);
    // This changes the local copy, which the next request sends to process A. The copy is kept, as
    // the values read through B are compared with it further down.
    viaA->SetNewData(7, 2, 70);
    ASSERT_EQ(post(a, 0, T::DataBase, Req::StatisticsSave(assets_[0], *viaA)).body, "success");
    ASSERT_NE(post(a, 0, T::DataBase, Req::FriendList(assets_[0], "ann", "bob/cid")).body.find("save"),
              std::string::npos);

    // `viaB` is a copy from before the save, so a new sign-in is needed to see what A wrote.
    viaB = signIn(b, 1, "ann", "pw-ann-1");
    ASSERT_TRUE(viaB);
    EXPECT_EQ(viaB->Kills, viaA->Kills);
    EXPECT_EQ(viaB->Score, viaA->Score);
    EXPECT_EQ(viaB->FriendList, (std::vector<std::string>{"bob", "cid"}));
    // Declared outside the polling lambda so that the failure message can show the last score
    // seen. An empty ranking gives -1, which can't be confused with a real score of 0.
    int rankedScore = -1;
    EXPECT_TRUE(test::WaitFor(
        [&] {
            auto r = Ans::Ranking(post(b, 1, T::Ranking, Req::Ranking(10)).body);
            rankedScore = r.rows.empty() ? -1 : r.rows[0].Score;
            return rankedScore == viaA->Score;
        },
        [] {}, std::chrono::seconds(10)))
        << "B's ranking still shows score " << rankedScore;

    // A ban made through B holds in A at once, for the banned account's session open on A too.
    http::HttpClient staff;
    ASSERT_EQ(registerAt(staff, 1, "boss", "Boss", "pw-boss-1"), "success");
    // The account is registered as an ordinary one and promoted directly in the database. The
    // sign-in comes after this, so it already sees the new status.
    sql("UPDATE accounts SET status = ? WHERE login_name = ?", {int64_t(Status::Admin), std::string("boss")});
    ASSERT_TRUE(signIn(staff, 1, "boss", "pw-boss-1"));
    ASSERT_EQ(post(staff, 1, T::Ban, Req::Ban(assets_[1], "ann", "aimbot", "", {"boss", "pw-boss-1"})).body,
              "success");
    EXPECT_TRUE(Ans::Contains(post(a, 0, T::RequestUser, Req::BanCheck("ann")).body, "yes"));
    auto bans = Ans::BanList(post(a, 0, T::BanList, Req::BanList()).body);
    ASSERT_TRUE(bans);
    ASSERT_EQ(bans->size(), 1u);
    EXPECT_EQ((*bans)[0].User, "ann");
    // The same request from the same client was answered "success" before the ban, so the 403
    // comes from a ban that was made through the other process.
    EXPECT_EQ(post(a, 0, T::DataBase, Req::StatisticsSave(assets_[0], *viaA)).status, 403);
}

TEST_F(AccountProcessesTest, OneNameRacedThroughBothProcessesMakesOneAccount) {
    constexpr int kDevices = 12;
    std::atomic<int> ready{0};
    // Sized before the threads start and never resized. Each thread writes its own element and the
    // results are read after the joins, so no lock is needed.
    std::vector<std::string> answers(kDevices);
    std::vector<int> statuses(kDevices);
    std::vector<std::thread> devices;
    for (int i = 0; i < kDevices; ++i)
        devices.emplace_back([&, i] {
            http::HttpClient c;
            // Even devices use process 0 and odd ones process 1, six each. The login name is
            // shared while nick and password differ, so the name is the one thing they collide on
            // and the winner can be told apart.
            auto form = Req::Registration(assets_[i % 2], "rush", "Rush" + std::to_string(i),
                                          "pw-rush-" + std::to_string(i), 0, "none", "");
            // The form is built before this barrier, so the threads leave it with just the request
            // left to send and the registrations overlap as closely as possible.
            ++ready;
            while (ready.load() < kDevices) std::this_thread::yield();
            auto r = post(c, i % 2, T::Register, form);
            answers[i] = r.body;
            statuses[i] = r.status;
        });
    for (auto& d : devices) d.join();
    int winner = -1, successes = 0;
    for (int i = 0; i < kDevices; ++i) {
        SCOPED_TRACE(i);
        // A refused registration is also answered with status 200; the refusal is in the body.
        // Another status would mean that the race surfaced as a server error.
        EXPECT_EQ(statuses[i], 200) << answers[i];
        if (answers[i] == "success") winner = i, ++successes;
    }
    // Fatal on purpose: `winner` is used below to build the expected password and nick, and it
    // means nothing unless there is exactly one.
    ASSERT_EQ(successes, 1);
    EXPECT_EQ(sql("SELECT COUNT(*) FROM accounts WHERE login_name = 'rush'").at(0).integer(0), 1);
    // The losers heard what a late registration of a taken name hears; the winner's password works on
    // both processes.
    http::HttpClient c;
    // Nick and password are new here, so the answer is the one for a taken name, and it serves as
    // the reference for the losers.
    std::string taken = registerAt(c, 0, "rush", "Latecomer", "pw-late-1");
    ASSERT_NE(taken, "success");
    for (int i = 0; i < kDevices; ++i)
        if (i != winner) {
            EXPECT_EQ(answers[i], taken) << i;
        }
    // The stored nick and password must both be the winner's, so a row mixed from two
    // registrations would fail here.
    for (int p = 0; p < 2; ++p) {
        auto info = signIn(c, p, "rush", "pw-rush-" + std::to_string(winner));
        ASSERT_TRUE(info) << p;
        EXPECT_EQ(info->NickName, "Rush" + std::to_string(winner));
    }
}

// New accounts wait for their mailed link, so a registration that wins also queues a mail.
class AccountProcessesWithMailTest : public AccountProcessesTest {
  protected:
    // The base SetUp puts this value in the config of both servers and in the client settings.
    AccountProcessesWithMailTest() { verification_ = "always"; }
};

TEST_F(AccountProcessesWithMailTest, OneAddressRacedThroughBothProcessesMakesOneAccountAndOneMail) {
    // Names and nicks differ, so the address is the one thing that collides. Devices 0, 3, 6 and 9
    // send it in lower case and the other eight in mixed case, and both processes receive both
    // spellings.
    auto answers = AllAtOnce(12, [&](http::HttpClient& c, int i) {
        return post(c, i % 2, T::Register,
                    Req::Registration(assets_[i % 2], "post" + std::to_string(i), "Post" + std::to_string(i),
                                      "pw-post-1", 0, i % 3 ? "Box@Example.org" : "box@example.org", ""));
    });
    http::HttpClient c;
    // A third spelling, sent once the race is over, gives the plain refusal against which the
    // racing answers are judged.
    auto plain =
        post(c, 1, T::Register,
             Req::Registration(assets_[1], "postlate", "PostLate", "pw-post-1", 0, "BOX@example.org", ""));
    EXPECT_EQ(plain.body, "5");
    EXPECT_EQ(WinnersAmong(answers, plain), 1);
    // Counts the whole table, not one name, so a row left by any loser or by the late registration
    // would show.
    EXPECT_EQ(sql("SELECT COUNT(*) FROM accounts").at(0).integer(0), 1) << "no half-made account";
    EXPECT_EQ(sql("SELECT COUNT(*) FROM verify_tokens").at(0).integer(0), 1);
    EXPECT_EQ(sql("SELECT COUNT(*) FROM outbox").at(0).integer(0), 1) << "one confirmation mail";
}

// Two reset-key requests for one account at once: the second waits for the first and replaces its
// key; before, it collided with the first key and its request failed.
TEST(SharedResetKeys, TwoRequestsAtOnceLeaveTheNewerKey) {
    std::string why;
    auto conninfo = FreshPostgresDatabase(&why);
    if (!conninfo) GTEST_SKIP() << "PostgreSQL is not available: " << why;
    // Three transactions are open at the same time below: the first request, the second one in its
    // thread, and the poll that watches for the lock.
    auto db = accounts::OpenPostgres(*conninfo, 3);
    accounts::MigrateSchema(*db);
    auto store = accounts::MakeSqlAccountStore(*db);
    int64_t id;
    {
        auto tx = store->Begin();
        accounts::NewAccount a;
        a.loginName = "keys";
        a.nick = "Keys";
        a.passwordHash = "x";
        a.email = "keys@example.org";
        id = tx->InsertAccount(a);
        tx->Commit();
    }
    // Left uncommitted on purpose, so that its row stays locked while the second request arrives.
    auto first = store->Begin();
    first->SetResetKey(id, "first-digest", 4102444800);
    std::string error;
    // An exception leaving a thread's function would end the whole program, so the error is
    // carried out as text and checked after the join.
    std::thread second([&] {
        try {
            auto tx = store->Begin();
            tx->SetResetKey(id, "second-digest", 4102444800);
            tx->Commit();
        } catch (const accounts::DatabaseError& e) {
            error = e.what();
        }
    });
    // The second request is inside its statement, waiting on the first one's row.
    EXPECT_TRUE(test::WaitFor([&] {
        // Waits for PostgreSQL itself to report a session blocked on a lock, which proves the
        // overlap where a fixed sleep would only make it likely. Each try uses a new transaction
        // because PostgreSQL keeps its activity snapshot for the length of one.
        auto tx = db->begin();
        return tx->query(
                     "SELECT 1 FROM pg_stat_activity WHERE wait_event_type = 'Lock' AND datname = "
                     "current_database()")
                   .size() == 1;
    }));
    // This has to come before the join: the second request is blocked until the first transaction
    // ends, so joining first would wait forever.
    first->Commit();
    second.join();
    EXPECT_EQ(error, "");
    auto tx = db->begin();
    auto keys = tx->query("SELECT key_hash FROM reset_keys WHERE account_id = ?", {id});
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].text(0), "second-digest");
}

// The migration itself, raced by several store handles on one empty database a few times over.
TEST(AccountSchemaRace, MigrationsRacedOnOneEmptyDatabaseRunOnce) {
    // Each round takes a fresh database, because once a schema has been created there is no
    // creation left to race for.
    for (int round = 0; round < 4; ++round) {
        std::string why;
        auto conninfo = FreshPostgresDatabase(&why);
        if (!conninfo) GTEST_SKIP() << "PostgreSQL is not available: " << why;
        constexpr int kProcesses = 4;
        std::atomic<int> ready{0};
        std::vector<std::string> errors(kProcesses);
        // A starter that throws leaves -1 here, which no longer matches the version returned to
        // the others.
        std::vector<int> versions(kProcesses, -1);
        std::vector<std::thread> starters;
        for (int i = 0; i < kProcesses; ++i)
            starters.emplace_back([&, i] {
                try {
                    // The connection is opened before the barrier, so the time it takes does not
                    // spread out the migrations.
                    auto db = accounts::OpenPostgres(*conninfo, 1);
                    ++ready;
                    while (ready.load() < kProcesses) std::this_thread::yield();
                    versions[i] = accounts::MigrateSchema(*db);
                } catch (const std::exception& e) {
                    errors[i] = e.what();
                }
            });
        for (auto& s : starters) s.join();
        for (int i = 0; i < kProcesses; ++i) {
            EXPECT_EQ(errors[i], "") << "round " << round << ", starter " << i;
            // Starters that find the work already done must return the same version as the one
            // that did it.
            EXPECT_EQ(versions[i], versions[0]);
        }
        auto db = accounts::OpenPostgres(*conninfo, 1);
        auto tx = db->begin();
        EXPECT_EQ(tx->query("SELECT COUNT(*) FROM schema_version").at(0).integer(0), 1) << "round " << round;
    }
}

// Two processes' mail senders over one outbox send each mail once.
TEST(SharedOutbox, TwoSendersSendEachMailOnce) {
    std::string why;
    auto conninfo = FreshPostgresDatabase(&why);
    if (!conninfo) GTEST_SKIP() << "PostgreSQL is not available: " << why;
    FakeSmtpRelay relay;
    accounts::SmtpSettings smtp;
    smtp.url = "smtp://127.0.0.1:" + std::to_string(relay.port());
    // Two separate handles stand in for the two processes. One migration is enough, since both
    // point at the same database.
    auto dbA = accounts::OpenPostgres(*conninfo, 1), dbB = accounts::OpenPostgres(*conninfo, 1);
    accounts::MigrateSchema(*dbA);
    constexpr int kMails = 12;
    {
        auto store = accounts::MakeSqlAccountStore(*dbA);
        auto tx = store->Begin();
        for (int i = 0; i < kMails; ++i)
            accounts::QueueMail(*tx, "p" + std::to_string(i) + "@example.org", "Key", "your key");
        // The mails are committed together before either sender exists, so both start with the
        // same full queue.
        tx->Commit();
    }
    accounts::SmtpSender a(*dbA, smtp), b(*dbB, smtp);
    int sentA = 0, sentB = 0;
    std::thread other([&] { sentB = b.sendPendingOnce(); });
    sentA = a.sendPendingOnce();
    other.join();
    // How the mails are divided is left open: 12 and 0 is as valid as 7 and 5, as long as the sum
    // is 12.
    EXPECT_EQ(sentA + sentB, kMails);
    // Waits for at least the expected number, so that a surplus ends the wait at once and is then
    // caught by the exact comparison.
    EXPECT_TRUE(test::WaitFor([&] { return relay.mails() >= kMails; }));
    EXPECT_EQ(relay.mails(), kMails) << "a mail went out twice";
    EXPECT_TRUE(accounts::ListMails(*dbB, false).empty());
}

}  // namespace
}  // namespace orva::testing
