// Schema upgrades over stores an older release left behind, on SQLite and on a private PostgreSQL.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "AccountTestSupport.h"
#include "services/accounts/AccountStore.h"
#include "services/accounts/Schema.h"

namespace orva::testing {
namespace {

// Upgrades a store from schema 3 to the current one and checks the result through plain SQL, the
// upgrade's log lines and the account store. The suite runs once per backend: SetUp opens either a
// SQLite file in a temporary folder or a fresh PostgreSQL database, and the rest of the code is
// the same for both. The test fills the old schema first, migrates, then inserts through the
// store, and last migrates again to show that nothing is left to do.
class SchemaMigrationTest : public ::testing::TestWithParam<std::string> {
  protected:
    void SetUp() override {
        if (GetParam() == "sqlite") {
            dir_ = MakeTempDir("orva-schema");
            db_ = accounts::OpenSqlite(dir_ + "/accounts.db");
            return;
        }
        std::string why;
        auto conninfo = FreshPostgresDatabase(&why);
        if (!conninfo) GTEST_SKIP() << "PostgreSQL tests skipped: " << why;
        db_ = accounts::OpenPostgres(*conninfo, 2);
    }
    // Also runs after a skipped SetUp, when both members are still empty. The database is closed
    // before the folder with its file is removed.
    void TearDown() override {
        db_.reset();
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }
    // Runs one statement in a transaction of its own, so its effect is committed before the next
    // call.
    accounts::SqlRows sql(const std::string& statement, const std::vector<accounts::SqlValue>& params = {}) {
        auto tx = db_->begin();
        auto rows = tx->query(statement, params);
        tx->commit();
        return rows;
    }

    std::string dir_;
    std::unique_ptr<accounts::Database> db_;
};

// Before schema 4 nothing stopped two accounts holding one address; the upgrade keeps every account
// and its address, makes the oldest of each group the owner and names the group in the log.
TEST_P(SchemaMigrationTest, SharedAddressesOfAnOlderStoreKeepTheirAccountsAndTheOldestOwns) {
    ASSERT_EQ(accounts::MigrateSchemaTo(*db_, 3), 3);
    // Inserted in this order, the rows get ids 1 to 9. Ignoring case, ann, cid and eve (1, 3, 5)
    // share one address, hal and ida (8, 9) another, and dan is alone with his. Each row has
    // created_at 1, so only the id can tell which is the oldest.
    const std::vector<std::pair<std::string, std::string>> old = {{"ann", "Ann@Example.org"},
                                                                  {"bob", "none"},
                                                                  {"cid", "ann@example.org"},
                                                                  {"dan", "dan@example.org"},
                                                                  {"eve", "ANN@EXAMPLE.ORG"},
                                                                  {"fay", "none"},
                                                                  {"gus", ""},
                                                                  {"hal", "hal@example.org"},
                                                                  {"ida", "Hal@example.org"}};
    for (const auto& [name, email] : old)
        sql("INSERT INTO accounts (login_name, nick, password_hash, email, created_at) VALUES (?, ?, 'x', ?, "
            "1)",
            {name, name + "N", email});
    std::vector<std::string> log;
    EXPECT_GE(accounts::MigrateSchema(*db_, [&](const std::string& line) { log.push_back(line); }), 4);

    auto rows = sql("SELECT login_name, email, owns_email FROM accounts ORDER BY id");
    ASSERT_EQ(rows.size(), old.size()) << "no account is lost";
    // One owner per real address; bob and fay both hold "none", which counts as no address and so
    // has no owner.
    const std::set<std::string> owners = {"ann", "dan", "hal"};
    for (size_t i = 0; i < old.size(); ++i) {
        SCOPED_TRACE(old[i].first);
        EXPECT_EQ(rows[i].text(1), old[i].second) << "addresses are kept as they were";
        EXPECT_EQ(rows[i].integer(2), owners.count(old[i].first) ? 1 : 0);
    }
    // One line for each shared address, two here; dan's address and the repeated "none" are not
    // reported.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_NE(log[0].find("3 accounts"), std::string::npos) << log[0];
    EXPECT_NE(log[0].find("account 1 (ann), the oldest, owns it"), std::string::npos) << log[0];
    EXPECT_NE(log[0].find("3 (cid), 5 (eve)"), std::string::npos) << log[0];
    EXPECT_NE(log[1].find("account 8 (hal)"), std::string::npos) << log[1];
    for (const auto& line : log)
        EXPECT_EQ(line.find("example.org"), std::string::npos) << "addresses stay out";

    // From now on the store itself refuses a second owner, in any spelling; sharing stays possible.
    auto store = accounts::MakeSqlAccountStore(*db_);
    // Leaves by exception when the insert or the commit is refused, and the transaction then ends
    // without a commit.
    auto add = [&](const std::string& name, const std::string& email, bool owns) {
        auto tx = store->Begin();
        accounts::NewAccount a;
        a.loginName = name;
        a.nick = name + "N";
        a.passwordHash = "x";
        a.email = email;
        a.ownsEmail = owns;
        tx->InsertAccount(a);
        tx->Commit();
    };
    EXPECT_THROW(add("jan", "aNN@example.org", true), accounts::DatabaseError);
    EXPECT_NO_THROW(add("kim", "aNN@example.org", false));
    EXPECT_NO_THROW(add("lea", "lea@example.org", true));
    EXPECT_THROW(add("max", "LEA@example.org", true), accounts::DatabaseError);
    // The nine old accounts plus kim and lea make 11, so the refused jan and max left no row.
    EXPECT_EQ(sql("SELECT COUNT(*) FROM accounts").at(0).integer(0), int64_t(old.size() + 2));

    log.clear();
    accounts::MigrateSchema(*db_, [&](const std::string& line) { log.push_back(line); });
    EXPECT_TRUE(log.empty()) << "a store already upgraded is left alone";
}

INSTANTIATE_TEST_SUITE_P(Backends, SchemaMigrationTest, ::testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace orva::testing
