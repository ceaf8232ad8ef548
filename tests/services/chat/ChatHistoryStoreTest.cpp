/*
 * Runs one shared set of checks on numbering, trimming and reading back against the in-memory,
 * SQLite and PostgreSQL chat history stores, so that they answer alike. Further tests damage a
 * stored SQLite row and let two PostgreSQL stores write to one channel at once. The shared checks
 * count ids from 1 and so need a store with nothing in it, which is why SQLite gets a newly
 * removed file and PostgreSQL a fresh database. Where no PostgreSQL can be had, its tests skip
 * instead of failing.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "services/chat/ChatHistoryStore.h"
#include "services/chat/MemoryChatHistoryStore.h"
#include "services/chat/PostgresChatHistoryStore.h"
#include "services/chat/SqliteChatHistoryStore.h"
#include "tests/support/PostgresServerProcess.h"
#include "tests/support/TempDir.h"

using namespace orva::services::chat;
using orva::net::Value;

namespace {

// One folder for the process's databases, gone when it exits.
std::string TempDb(const char* name) {
    // Being a function-local static, the folder is made on the first call and lives until the
    // process exits, so paths handed out earlier stay usable.
    static const orva::test::TempDir dir("orva-chat-store");
    auto path = dir / name;
    // A file left under this name would bring old rows along, and the ids would no longer start at
    // 1. Removing a path that does not exist is no error.
    std::filesystem::remove(path);
    return path.string();
}

bool Append(ChatHistoryStore& store, const char* app, const char* channel, std::string sender, Value message,
            size_t keep, std::string* error, int64_t* id = nullptr) {
    // The message goes in with id 0, meaning none is given yet, and the store writes the chosen id
    // back into m, from where it is copied out below.
    StoredChatMessage m{0, std::move(sender), std::move(message)};
    bool ok = store.Append(app, channel, m, keep, error);
    if (id) *id = m.id;
    return ok;
}

// An ASSERT that fails in here leaves only this helper; the calling test still runs its next
// statement.
void CheckTrimAndIds(ChatHistoryStore& store) {
    std::string error;
    for (int64_t id = 1; id <= 6; ++id) {
        int64_t given = 0;
        ASSERT_TRUE(Append(store, "app", "Lobby", "u" + std::to_string(id), Value(int32_t(id)), 4, &error, &given))
            << error;
        EXPECT_EQ(given, id);  // the store numbers a channel's messages
    }
    // The same channel name under another app must count from 1 again, and its message must not
    // show up in the load below.
    int64_t other = 0;
    ASSERT_TRUE(Append(store, "other-app", "Lobby", "x", Value("elsewhere"), 4, &error, &other));
    EXPECT_EQ(other, 1);

    std::vector<StoredChatMessage> got;
    int64_t lastId = 0;
    ASSERT_TRUE(store.LoadRecent("app", "Lobby", 10, got, lastId, &error)) << error;
    ASSERT_EQ(got.size(), 4u);  // kept: the last four
    EXPECT_EQ(got.front().id, 3);
    EXPECT_EQ(got.back().sender, "u6");
    EXPECT_EQ(got.back().message, Value(int32_t(6)));
    EXPECT_EQ(lastId, 6);

    // The vector still holds four messages from the load before, so a size of two also shows that
    // LoadRecent replaces the contents and does not append.
    ASSERT_TRUE(store.LoadRecent("app", "Lobby", 2, got, lastId, &error));
    ASSERT_EQ(got.size(), 2u);
    // A limit of 2 picks the newest two, ids 5 and 6, and still returns them oldest first.
    EXPECT_EQ(got.front().id, 5);

    ASSERT_TRUE(store.LoadRecent("app", "Empty", 10, got, lastId, &error));
    EXPECT_TRUE(got.empty());
    // It was 6 after the first load, so an unknown channel has to set it back to 0.
    EXPECT_EQ(lastId, 0);
}

}  // namespace

TEST(ChatHistoryStore, KeepsTheLastMessagesPerChannelAndApp) {
    MemoryChatHistoryStore memory;
    CheckTrimAndIds(memory);
    SqliteChatHistoryStore sqlite(TempDb("trim.db"));
    std::string error;
    ASSERT_TRUE(sqlite.Open(&error)) << error;
    CheckTrimAndIds(sqlite);
}

TEST(ChatHistoryStore, DamagedRowIsSkippedAndTheRestServes) {
    std::string path = TempDb("damaged.db");
    std::string error;
    {
        // The inner scope destroys this store before the file is changed through a separate SQLite
        // connection.
        SqliteChatHistoryStore store(path);
        ASSERT_TRUE(store.Open(&error)) << error;
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(Append(store, "app", "Lobby", "u", Value("ok"), 10, &error));
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(db, "UPDATE chat_history SET body = x'ffffff' WHERE id = 2", nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(db);

    SqliteChatHistoryStore store(path);
    ASSERT_TRUE(store.Open(&error)) << error;
    std::vector<StoredChatMessage> got;
    int64_t lastId = 0;
    ASSERT_TRUE(store.LoadRecent("app", "Lobby", 10, got, lastId, &error));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].id, 1);
    EXPECT_EQ(got[1].id, 3);
    EXPECT_EQ(lastId, 3);
}

TEST(ChatHistoryStore, PostgresKeepsTheLastMessagesPerChannelAndApp) {
    std::string why;
    auto db = orva::test::FreshPostgresDatabase(&why);
    if (!db) GTEST_SKIP() << "no PostgreSQL to test with: " << why;
    PostgresChatHistoryStore store(*db);
    std::string error;
    ASSERT_TRUE(store.Open(&error)) << error;
    CheckTrimAndIds(store);
    // Names are bytes: what the service lets through must also store.
    ASSERT_TRUE(Append(store, "app", "Lobby\xff", "\xfe", Value("x"), 4, &error)) << error;
}

TEST(ChatHistoryStore, PostgresNodesWritingOneChannelAtOnceShareOneIdSequence) {
    std::string why;
    auto db = orva::test::FreshPostgresDatabase(&why);
    if (!db) GTEST_SKIP() << "no PostgreSQL to test with: " << why;
    constexpr int kEach = 60;
    PostgresChatHistoryStore a(*db), b(*db);
    std::string error;
    ASSERT_TRUE(a.Open(&error)) << error;
    ASSERT_TRUE(b.Open(&error)) << error;
    // Each thread fills only its own vector, so they need no lock; the main thread reads them
    // after both joins.
    std::vector<int64_t> idsA, idsB;
    auto write = [&](ChatHistoryStore& store, const char* who, std::vector<int64_t>& ids) {
        std::string e;
        for (int i = 0; i < kEach; ++i) {
            int64_t id = 0;
            // A failed append leaves its id out, which the size checks after the joins then catch.
            if (Append(store, "app", "Lobby", who, Value(int32_t(i)), 1000, &e, &id)) ids.push_back(id);
        }
    };
    std::thread ta(write, std::ref(a), "a", std::ref(idsA));
    std::thread tb(write, std::ref(b), "b", std::ref(idsB));
    ta.join();
    tb.join();
    ASSERT_EQ(idsA.size(), size_t(kEach));
    ASSERT_EQ(idsB.size(), size_t(kEach));
    std::vector<int64_t> all = idsA;
    all.insert(all.end(), idsB.begin(), idsB.end());
    std::sort(all.begin(), all.end());
    // With 120 sorted ids, position i holding i + 1 rules out both a repeat and a gap.
    for (size_t i = 0; i < all.size(); ++i) ASSERT_EQ(all[i], int64_t(i + 1)) << "ids repeat or skip";

    // The history in id order holds each writer's messages in the order it wrote them.
    std::vector<StoredChatMessage> got;
    int64_t lastId = 0;
    ASSERT_TRUE(b.LoadRecent("app", "Lobby", 1000, got, lastId, &error)) << error;
    ASSERT_EQ(got.size(), size_t(2 * kEach));
    EXPECT_EQ(lastId, 2 * kEach);
    int nextA = 0, nextB = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].id, int64_t(i + 1));
        int& next = got[i].sender == "a" ? nextA : nextB;
        EXPECT_EQ(got[i].message, Value(int32_t(next++)));
    }
}
