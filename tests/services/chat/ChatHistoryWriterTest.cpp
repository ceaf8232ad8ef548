// History writes on their own thread: live delivery while the database is stuck, reads that see the
// queue, trimming, a full queue, a failing database, flushing on stop, and the stores keeping the ids
// they are given.
#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <map>
#include <filesystem>
#include <mutex>
#include <thread>

#include "services/chat/ChatBus.h"
#include "services/chat/ChatHistoryWriter.h"
#include "services/chat/ChatServer.h"
#include "services/chat/MemoryChatHistoryStore.h"
#include "services/chat/PostgresChatHistoryStore.h"
#include "services/chat/SqliteChatHistoryStore.h"
#include "tests/services/chat/PostgresUrl.h"
#include "tests/services/chat/RawChatClient.h"
#include "tests/support/PostgresServerProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/Wait.h"

using namespace orva::services::chat;
using orva::testing::RawChatClient;
using namespace orva::net;
using namespace orva::net::chat;

namespace {

// One history seen through two doors, like the server's two connections: writes wait while the latch
// is shut, reads never do.
struct SharedHistory {
    // Guards the store and the flags alike. Both doors take it, because the writer's thread and
    // the test's thread reach the same memory store.
    std::mutex mutex;
    MemoryChatHistoryStore memory;
    std::condition_variable opened;
    bool open = true;
    bool fail = false;
    // Counted before the wait at the latch, so a test can tell that a write has begun even while
    // it is stuck there.
    int writesStarted = 0;
    // Nobody needs waking here: writes that arrive later see the flag, and a write already past
    // the latch holds the mutex until it is done.
    void Shut() {
        std::lock_guard<std::mutex> lock(mutex);
        open = false;
    }
    void Fail(bool on) {
        std::lock_guard<std::mutex> lock(mutex);
        fail = on;
    }
    void Open() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            open = true;
        }
        // Notified after the lock is released, so a woken write can take the mutex straight away.
        opened.notify_all();
    }
};

class WriteDoor : public ChatHistoryStore {
  public:
    explicit WriteDoor(SharedHistory& h) : h_(h) {}
    bool LoadRecent(const std::string&, const std::string&, size_t, std::vector<StoredChatMessage>&, int64_t&,
                    std::string* error) override {
        // The comma operator sets the error text first and then yields false. An error pointer is
        // therefore required, here and in the other refusals of the two doors.
        return *error = "reads go through the other door", false;
    }
    bool AppendBatch(std::vector<ChatHistoryWrite>& batch, size_t keep, std::string* error) override {
        std::unique_lock<std::mutex> lock(h_.mutex);
        ++h_.writesStarted;
        // Waiting gives up the mutex, which is what lets ReadDoor go on reading and lets a test
        // call Open while the write is held back.
        h_.opened.wait(lock, [&] { return h_.open; });
        // Looked at after the latch opens, so a write held back earlier follows the setting in
        // force when it is let through. A failed batch leaves the memory store untouched.
        if (h_.fail) return *error = "disk on fire", false;
        return h_.memory.AppendBatch(batch, keep, error);
    }

  private:
    SharedHistory& h_;
};

class ReadDoor : public ChatHistoryStore {
  public:
    explicit ReadDoor(SharedHistory& h) : h_(h) {}
    bool LoadRecent(const std::string& app, const std::string& channel, size_t limit,
                    std::vector<StoredChatMessage>& out, int64_t& lastId, std::string* error) override {
        std::lock_guard<std::mutex> lock(h_.mutex);
        return h_.memory.LoadRecent(app, channel, limit, out, lastId, error);
    }
    bool AppendBatch(std::vector<ChatHistoryWrite>&, size_t, std::string* error) override {
        return *error = "writes go through the other door", false;
    }

  private:
    SharedHistory& h_;
};

// The service's answers, decoded, per connection.
struct Output : ChatOutput {
    std::map<ConnectionId, std::vector<ChatFrame>> frames;
    void Send(ConnectionId id, const SharedBytes& bytes) override {
        ChatFrame f;
        std::string error;
        // The first four bytes are the frame's length prefix; the decoder wants only the body
        // behind it.
        EXPECT_TRUE(DecodeChatFrame(bytes->data() + 4, bytes->size() - 4, f, &error)) << error;
        frames[id].push_back(std::move(f));
    }
    void Close(ConnectionId) override {}
    // Ids of every message delivered live to `id`, in order.
    std::vector<int64_t> LiveIds(ConnectionId id) {
        // One Messages frame can carry several ids, so they are flattened into a single list in
        // the order they arrived.
        std::vector<int64_t> out;
        for (auto& f : frames[id])
            if (f.op == ChatOp::Messages)
                for (auto& v : *FieldArray(f.body, "ids")) out.push_back(v.asLong());
        return out;
    }
    // Searches from the newest frame back and returns the entry for the first channel of that
    // reply, or null if there was none. The pointer leads into the stored frames, so read it
    // before more output arrives for this connection: a growing vector may move them.
    const ValueTable* LastSubscribe(ConnectionId id) {
        for (auto it = frames[id].rbegin(); it != frames[id].rend(); ++it)
            if (it->op == ChatOp::SubscribeResult) return &FieldArray(it->body, "results")->at(0).get<ValueTable>();
        return nullptr;
    }
};

// The other nodes as Redis would join them: events handed over at once, one id counter per channel.
struct FakeBus : ChatBus {
    std::string id;
    std::vector<ChatService*> others;
    std::map<std::string, int64_t>* counters = nullptr;
    const std::string& NodeId() const override { return id; }
    bool Publish(const std::vector<uint8_t>& event) override {
        // The other service handles the event inside this call, on the publisher's thread, so a
        // test can look at the other node as soon as Publish returns.
        for (auto* other : others) other->OnBusEvent(event);
        return true;
    }
    void SetUserHere(const std::string&, bool) override {}
    bool UserElsewhere(const std::string&) override { return false; }
    int64_t NextMessageId(const std::string& key, int64_t known) override {
        auto& v = (*counters)[key];
        // Continues from whichever is further on, the shared counter or the id the caller already
        // knows. With the counter at 3 and a known id of 0 the result is 4; with no counter yet
        // and a known id of 6 it is 7.
        return v = std::max(v, known) + 1;
    }
};

struct Node {
    // Without a shared history the node uses its own. Both doors are bound to the chosen one, so
    // the writer's reads and writes meet in the same memory store.
    explicit Node(size_t queueBytes = 1 << 20, SharedHistory* shared = nullptr)
        : history(shared ? *shared : own), write(history), read(history) {
        ChatHistoryWriterConfig w;
        w.maxQueueBytes = queueBytes;
        // The writer may log from its own thread while a test counts lines, hence the lock here
        // and in LogCount.
        w.log = [this](ChatLogLevel, const std::string& line) {
            std::lock_guard<std::mutex> lock(logMutex);
            log.push_back(line);
        };
        writer = std::make_unique<ChatHistoryWriter>(write, read, std::move(w));
        ChatServiceConfig c;
        // The service keeps four messages per channel, which is where the four-id lists expected
        // by the tests come from.
        c.limits.historyPerChannel = 4;
        // High enough that the bursts of up to 40 messages below are not refused by the rate
        // limit.
        c.limits.burstMessages = c.limits.messagesPerSecond = 1000;
        c.log = [](ChatLogLevel, const std::string&) {};
        service = std::make_unique<ChatService>(std::move(c), *writer, output);
    }
    void Connect(ConnectionId id, const std::string& user) {
        service->OnOpen(id);
        service->OnFrame(id, {ChatOp::Connect,
                              {{"app", Value("app")},
                               {"version", Value("1")},
                               {"user", Value(user)},
                               {"protocol", Value(int32_t(kChatProtocolVersion))}}});
    }
    void Subscribe(ConnectionId id, const char* channel) {
        service->OnFrame(id, {ChatOp::Subscribe,
                              {{"channels", Value(ValueArray{Value(channel)})}, {"history", Value(int32_t(10))}}});
    }
    void Publish(ConnectionId id, const char* channel, int n) {
        service->OnFrame(id, {ChatOp::Publish, {{"channel", Value(channel)}, {"message", Value(int32_t(n))}}});
    }
    size_t LogCount(const std::string& part) {
        std::lock_guard<std::mutex> lock(logMutex);
        return std::count_if(log.begin(), log.end(), [&](auto& l) { return l.find(part) != std::string::npos; });
    }
    // Reads through the door and not through the writer, so it shows what has reached the store
    // and leaves out what is still queued.
    std::vector<int64_t> StoredIds(const char* channel) {
        std::vector<StoredChatMessage> got;
        int64_t last = 0;
        std::string error;
        EXPECT_TRUE(read.LoadRecent("app", channel, 100, got, last, &error)) << error;
        std::vector<int64_t> ids;
        for (auto& m : got) ids.push_back(m.id);
        return ids;
    }

    // Both nodes of a cluster, sharing one history, numbering through one bus.
    static void Join(Node& a, Node& b, std::map<std::string, int64_t>& counters) {
        // Both nodes need their service built already, since each bus keeps a raw pointer to the
        // other's. The single counter map is what stops the two from giving the same id twice.
        a.bus.id = "a", b.bus.id = "b";
        a.bus.others = {b.service.get()}, b.bus.others = {a.service.get()};
        a.bus.counters = b.bus.counters = &counters;
        a.service->SetBus(&a.bus);
        b.service->SetBus(&b.bus);
    }

    SharedHistory own;
    // Members are built in the order they are declared, so this reference must stay after own and
    // before the doors that are built from it.
    SharedHistory& history;
    FakeBus bus;
    WriteDoor write;
    ReadDoor read;
    Output output;
    std::mutex logMutex;
    std::vector<std::string> log;
    // Declared after the doors, the log and its mutex, and so destroyed before them: the writer
    // refers to all of these. The service comes last because it refers to the writer and the
    // output.
    std::unique_ptr<ChatHistoryWriter> writer;
    std::unique_ptr<ChatService> service;
};

std::vector<int64_t> Ids(const ValueTable& subscribeResult) {
    std::vector<int64_t> out;
    for (auto& v : *FieldArray(subscribeResult, "ids")) out.push_back(v.asLong());
    return out;
}

}  // namespace

TEST(ChatHistoryWriter, LiveDeliveryGoesOnWhileWritesWaitAndReadsSeeTheQueue) {
    Node node;
    // Shut before the first message, so that nothing can reach the store until the test opens it
    // again.
    node.history.Shut();
    node.Connect(1, "alice");
    node.Subscribe(1, "Lobby");
    for (int i = 1; i <= 5; ++i) node.Publish(1, "Lobby", i);
    // Every message went out at once, numbered in sending order, while none is stored yet.
    EXPECT_EQ(node.output.LiveIds(1), (std::vector<int64_t>{1, 2, 3, 4, 5}));
    // The count is five whether or not the writer's thread has already picked some up: a message
    // held at the latch still counts as queued.
    EXPECT_EQ(node.writer->Stats().queuedMessages, 5u);
    EXPECT_TRUE(node.StoredIds("Lobby").empty());

    // The channel closes and opens again: its history comes from the queue, trimmed to the kept four.
    node.service->OnFrame(1, {ChatOp::Unsubscribe, {{"channels", Value(ValueArray{Value("Lobby")})}}});
    // With the channel gone from the service, the history bob receives has to come through the
    // writer.
    EXPECT_EQ(node.service->ChannelCount(), 0u);
    node.Connect(2, "bob");
    node.Subscribe(2, "Lobby");
    auto* joined = node.output.LastSubscribe(2);
    ASSERT_TRUE(joined);
    EXPECT_EQ(Ids(*joined), (std::vector<int64_t>{2, 3, 4, 5}));
    node.Publish(2, "Lobby", 6);
    EXPECT_EQ(node.output.LiveIds(2), (std::vector<int64_t>{6}));  // after the queued ones, not a repeat

    node.history.Open();
    node.writer->Flush();
    // Six messages were sent and four are kept, so ids 1 and 2 are trimmed.
    EXPECT_EQ(node.StoredIds("Lobby"), (std::vector<int64_t>{3, 4, 5, 6}));
    auto stats = node.writer->Stats();
    EXPECT_EQ(stats.written, 6u);
    EXPECT_LT(stats.batches, 6u);  // those that waited went in together
    EXPECT_EQ(stats.queuedBytes, 0u);
}

// A message another node sent but has not stored yet is in the history of a channel opening here.
TEST(ChatHistoryWriter, AChannelOpeningOnAnotherNodeSeesWhatIsNotStoredYet) {
    SharedHistory shared;
    // Two nodes with separate services and writers but one history, as two servers on one database
    // would have.
    Node a(1 << 20, &shared), b(1 << 20, &shared);
    std::map<std::string, int64_t> counters;
    Node::Join(a, b, counters);
    shared.Shut();
    a.Connect(1, "alice");
    a.Subscribe(1, "Lobby");
    for (int i = 1; i <= 3; ++i) a.Publish(1, "Lobby", i);
    EXPECT_TRUE(a.StoredIds("Lobby").empty());
    b.Connect(2, "bob");
    b.Subscribe(2, "Lobby");
    auto* joined = b.output.LastSubscribe(2);
    ASSERT_TRUE(joined);
    // The shared store is still empty, so the bus is the only way these three messages can have
    // reached node b.
    EXPECT_EQ(Ids(*joined), (std::vector<int64_t>{1, 2, 3}));
    b.Publish(2, "Lobby", 4);
    // Bob's message takes id 4 from the shared counter, and alice gets it over the bus while the
    // store is still shut.
    EXPECT_EQ(a.output.LiveIds(1), (std::vector<int64_t>{1, 2, 3, 4}));
    shared.Open();
    // Each node has a write queue of its own, so both must be flushed before the store is
    // complete.
    a.writer->Flush();
    b.writer->Flush();
    EXPECT_EQ(a.StoredIds("Lobby"), (std::vector<int64_t>{1, 2, 3, 4}));
}

TEST(ChatHistoryWriter, FullQueueAndFailingDatabaseKeepTheChatGoing) {
    {
        Node node(1024);  // a handful of messages
        node.history.Shut();
        node.Connect(1, "alice");
        node.Subscribe(1, "Lobby");
        for (int i = 1; i <= 40; ++i) node.Publish(1, "Lobby", i);
        EXPECT_EQ(node.output.LiveIds(1).size(), 40u);
        // Taken while the latch is still shut, so nothing has been written and each of the 40
        // messages is either queued or dropped.
        auto stats = node.writer->Stats();
        EXPECT_GT(stats.dropped, 0u);
        EXPECT_LE(stats.queuedBytes, 1024u);
        EXPECT_EQ(stats.dropped + stats.queuedMessages, 40u);
        EXPECT_EQ(node.LogCount("write queue full"), 1u);  // once per run, not once per message
        node.history.Open();
        node.writer->Flush();
        EXPECT_TRUE(orva::test::WaitFor([&] { return node.LogCount("has room again") == 1; }));
        // The first ones were stored under the ids they were delivered with, the last four kept.
        auto q = int64_t(stats.queuedMessages);
        EXPECT_EQ(node.StoredIds("Lobby"), (std::vector<int64_t>{q - 3, q - 2, q - 1, q}));
    }
    {
        Node node;
        // The latch stays open here, so writes fail at once instead of waiting.
        node.history.Fail(true);
        node.Connect(1, "alice");
        node.Subscribe(1, "Lobby");
        for (int i = 1; i <= 3; ++i) node.Publish(1, "Lobby", i);
        EXPECT_EQ(node.output.LiveIds(1), (std::vector<int64_t>{1, 2, 3}));
        node.writer->Flush();
        // A failed batch is counted and given up. Flush returns even so, and the messages are not
        // tried again later.
        EXPECT_EQ(node.writer->Stats().failed, 3u);
        // The writer says so after the queue empties, so Flush may return first.
        EXPECT_TRUE(orva::test::WaitFor([&] { return node.LogCount("disk on fire; history is best effort") >= 1; }));
        node.history.Fail(false);
        // Numbering goes on at 4 although the first three were never stored, because the ids had
        // already been delivered.
        node.Publish(1, "Lobby", 4);
        node.writer->Flush();
        EXPECT_TRUE(orva::test::WaitFor([&] { return node.LogCount("writing again; 3 messages") == 1; }));
        EXPECT_EQ(node.StoredIds("Lobby"), (std::vector<int64_t>{4}));
    }
}

TEST(ChatHistoryWriter, StopWritesEverythingQueuedFirst) {
    Node node;
    node.history.Shut();
    node.Connect(1, "alice");
    node.Subscribe(1, "Lobby");
    for (int i = 1; i <= 5; ++i) node.Publish(1, "Lobby", i);
    // Waits until a write is held at the latch, so that Stop is called with work both begun and
    // outstanding. The counter belongs to the history's mutex, so it is read under it.
    ASSERT_TRUE(orva::test::WaitFor([&] {
        std::lock_guard<std::mutex> lock(node.history.mutex);
        return node.history.writesStarted > 0;
    }));
    // Stop does not return before the queue is written, which the shut latch prevents. Called on
    // this thread it would block before the latch could be opened.
    std::thread stopper([&] { node.writer->Stop(); });
    // Stopping refuses new messages (probes on a channel of their own) but still owes the queued ones.
    std::vector<ChatHistoryWrite> probe{{"app", "Probe", {0, "alice", Value("late")}}};
    std::string error;
    EXPECT_TRUE(orva::test::WaitFor([&] {
        // A fresh copy for each try, since AppendBatch may change the ids in the batch it is
        // given. Probes accepted before the stop takes hold are stored under their own channel and
        // leave Lobby's ids alone.
        auto batch = probe;
        return !node.writer->AppendBatch(batch, 4, &error);
    }));
    // Opened only after a probe was refused, so the queued messages are certain to be written
    // while the writer is already stopping.
    node.history.Open();
    stopper.join();
    EXPECT_EQ(node.StoredIds("Lobby"), (std::vector<int64_t>{2, 3, 4, 5}));
    EXPECT_EQ(node.writer->Stats().queuedMessages, 0u);
}

// Ids the chat thread gives are kept, a taken or missing one becomes the next free one.
TEST(ChatHistoryWriter, StoresKeepGivenIdsAndRenumberTakenOnes) {
    auto check = [](ChatHistoryStore& store, const char* name) {
        // The same checks run for three stores; this puts the store's name into each failure
        // message.
        SCOPED_TRACE(name);
        std::vector<ChatHistoryWrite> batch{{"app", "Lobby", {1, "a", Value("one")}},
                                            {"app", "Lobby", {2, "b", Value("two")}},
                                            {"app", "Other", {1, "c", Value("elsewhere")}}};
        std::string error;
        ASSERT_TRUE(store.AppendBatch(batch, 3, &error)) << error;
        EXPECT_EQ(batch[1].message.id, 2);
        EXPECT_EQ(batch[2].message.id, 1);
        // Lobby stands at 2 by now. The given id 2 is taken and becomes 3, the free 10 is kept and
        // leaves a gap, and 0 asks for the next one, 11.
        std::vector<ChatHistoryWrite> more{{"app", "Lobby", {2, "late", Value("taken")}},
                                           {"app", "Lobby", {10, "gap", Value("ten")}},
                                           {"app", "Lobby", {0, "none", Value("next")}}};
        ASSERT_TRUE(store.AppendBatch(more, 3, &error)) << error;
        EXPECT_EQ(more[0].message.id, 3);
        EXPECT_EQ(more[1].message.id, 10);
        EXPECT_EQ(more[2].message.id, 11);
        std::vector<StoredChatMessage> got;
        int64_t last = 0;
        ASSERT_TRUE(store.LoadRecent("app", "Lobby", 10, got, last, &error)) << error;
        std::vector<int64_t> ids;
        for (auto& m : got) ids.push_back(m.id);
        // With three kept and 11 as the last id, trimming by id keeps 9 to 11, of which only 10
        // and 11 exist. Trimming by count keeps the three newest rows: 3, 10 and 11.
        EXPECT_EQ(last, 11);
        // Trimmed by id for the databases, by count for memory.
        EXPECT_TRUE(ids == (std::vector<int64_t>{10, 11}) || ids == (std::vector<int64_t>{3, 10, 11}))
            << ids.size();
        EXPECT_EQ(got.back().sender, "none");
    };
    MemoryChatHistoryStore memory;
    check(memory, "memory");
    {
        const orva::test::TempDir dir("orva-chat-writer");
        SqliteChatHistoryStore sqlite((dir / "ids.db").string());
        std::string error;
        ASSERT_TRUE(sqlite.Open(&error)) << error;
        check(sqlite, "sqlite");
    }
    std::string why;
    auto db = orva::test::FreshPostgresDatabase(&why);
    // Skipped only at this point, so the memory and SQLite stores have been checked even where
    // PostgreSQL is absent.
    if (!db) GTEST_SKIP() << "no PostgreSQL to test with: " << why;
    PostgresChatHistoryStore pg(*db);
    std::string error;
    ASSERT_TRUE(pg.Open(&error)) << error;
    check(pg, "postgresql");
}

// The whole server on PostgreSQL: what was delivered is in the history after a stop and a start.
TEST(ChatHistoryWriter, PostgresHistoryIsCompleteAfterARestart) {
    std::string why;
    auto db = orva::test::FreshPostgresDatabase(&why);
    if (!db) GTEST_SKIP() << "no PostgreSQL to test with: " << why;
    // Called once per server, so both runs get the same settings and, above all, the same
    // database.
    auto config = [&] {
        ChatServerConfig c;
        c.databasePath = orva::testing::PostgresUrl(*db);
        c.service.appIds = {"test-app"};
        c.service.limits.burstMessages = c.service.limits.messagesPerSecond = 1000;
        c.service.log = [](ChatLogLevel, const std::string&) {};
        return c;
    };
    constexpr int kMessages = 150;
    {
        ChatServer server(config());
        std::string error;
        ASSERT_TRUE(server.Start(&error)) << error;
        RawChatClient a(server.Port());
        ASSERT_TRUE(a.Login("alice"));
        ASSERT_TRUE(a.Join({"Lobby"}));
        for (int i = 0; i < kMessages; ++i) a.Publish("Lobby", Value(int32_t(i)));
        // Waiting for all 150 echoes proves that the server accepted each message before it is
        // stopped.
        for (int i = 0; i < kMessages; ++i) ASSERT_TRUE(a.Expect(ChatOp::Messages)) << i;
        // Delivery does not wait for storage, so the complete history expected below depends on
        // Stop writing out what is still queued.
        server.Stop();
    }
    ChatServer server(config());
    std::string error;
    ASSERT_TRUE(server.Start(&error)) << error;
    RawChatClient b(server.Port());
    ASSERT_TRUE(b.Login("bob"));
    b.Send(ChatOp::Subscribe, {{"channels", Value(ValueArray{Value("Lobby")})}, {"history", Value(int32_t(100))}});
    auto r = b.Expect(ChatOp::SubscribeResult);
    ASSERT_TRUE(r);
    auto& entry = FieldArray(r->body, "results")->at(0).get<ValueTable>();
    auto& messages = *FieldArray(entry, "messages");
    auto& ids = *FieldArray(entry, "ids");
    ASSERT_EQ(messages.size(), 100u);
    for (size_t i = 0; i < messages.size(); ++i) {
        // The newest 100 of 150 begin at message 50, which has id 51 because messages count from 0
        // and ids from 1. The last is message 149 with id 150.
        EXPECT_EQ(messages[i], Value(int32_t(kMessages - 100 + i)));
        EXPECT_EQ(ids[i].asLong(), int64_t(kMessages - 100 + i + 1));
    }
}
