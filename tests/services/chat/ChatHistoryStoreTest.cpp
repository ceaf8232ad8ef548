#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>

#include "services/chat/ChatHistoryStore.h"
#include "services/chat/MemoryChatHistoryStore.h"
#include "services/chat/SqliteChatHistoryStore.h"

using namespace orva::services::chat;
using orva::net::Value;

namespace {

std::string TempDb(const char* name) {
    auto dir = std::filesystem::temp_directory_path() / ("orva-chat-store-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto path = dir / name;
    std::filesystem::remove(path);
    return path.string();
}

void CheckTrimAndIds(ChatHistoryStore& store) {
    std::string error;
    for (int64_t id = 1; id <= 6; ++id)
        ASSERT_TRUE(
            store.Append("app", "Lobby", {id, "u" + std::to_string(id), Value(int32_t(id))}, 4, &error))
            << error;
    ASSERT_TRUE(store.Append("other-app", "Lobby", {1, "x", Value("elsewhere")}, 4, &error));

    std::vector<StoredChatMessage> got;
    int64_t lastId = 0;
    ASSERT_TRUE(store.LoadRecent("app", "Lobby", 10, got, lastId, &error)) << error;
    ASSERT_EQ(got.size(), 4u);  // kept: the last four
    EXPECT_EQ(got.front().id, 3);
    EXPECT_EQ(got.back().sender, "u6");
    EXPECT_EQ(got.back().message, Value(int32_t(6)));
    EXPECT_EQ(lastId, 6);

    ASSERT_TRUE(store.LoadRecent("app", "Lobby", 2, got, lastId, &error));
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got.front().id, 5);

    ASSERT_TRUE(store.LoadRecent("app", "Empty", 10, got, lastId, &error));
    EXPECT_TRUE(got.empty());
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
        SqliteChatHistoryStore store(path);
        ASSERT_TRUE(store.Open(&error)) << error;
        for (int64_t id = 1; id <= 3; ++id)
            ASSERT_TRUE(store.Append("app", "Lobby", {id, "u", Value("ok")}, 10, &error));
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
