// ChatHistoryWriter.h -- puts a history store's writes on a thread of their own, so a slow database
// delays the history and not the chat.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

#include "services/chat/ChatHistoryStore.h"
#include "services/chat/ChatService.h"

namespace orva::services::chat {

struct ChatHistoryWriterConfig {
    // Messages waiting to be written, counted by their encoded size; past it a message is not stored
    // (it is still delivered live).
    size_t maxQueueBytes = 16 * 1024 * 1024;
    size_t maxBatchMessages = 256;  // written in one transaction
    ChatLogFn log;                  // called from the writer thread too
};

struct ChatHistoryStats {
    uint64_t written = 0;     // messages stored
    uint64_t failed = 0;      // lost because the database refused or was unreachable
    uint64_t dropped = 0;     // not queued because the queue was full
    uint64_t renumbered = 0;  // stored under another id than delivered (another node used it first)
    uint64_t batches = 0;     // transactions written
    size_t queuedMessages = 0;
    size_t queuedBytes = 0;
};

// Append() only queues; the writer thread stores consecutive messages in one transaction, in the order
// they were appended. LoadRecent() reads `reader` and adds the channel's messages still queued, so a
// read sees every message appended before it. The chat thread calls Append and LoadRecent; Flush and
// Stats may be called from anywhere.
class ChatHistoryWriter : public ChatHistoryStore {
  public:
    // `reader` may be `store` itself (reads then wait for the batch being written) or a second
    // connection to the same history (reads never wait for the writer).
    ChatHistoryWriter(ChatHistoryStore& store, ChatHistoryStore& reader, ChatHistoryWriterConfig config);
    ~ChatHistoryWriter() override;  // flushes
    ChatHistoryWriter(const ChatHistoryWriter&) = delete;
    ChatHistoryWriter& operator=(const ChatHistoryWriter&) = delete;

    bool LoadRecent(const std::string& app, const std::string& channel, size_t limit,
                    std::vector<StoredChatMessage>& out, int64_t& lastId, std::string* error) override;
    // False when the queue is full (logged once per run, so `error` stays empty).
    bool AppendBatch(std::vector<ChatHistoryWrite>& batch, size_t keep, std::string* error) override;

    // Writes everything queued, then returns; later appends are written as before.
    void Flush();
    // Writes everything queued and ends the writer thread; appends after it are refused.
    void Stop();
    ChatHistoryStats Stats() const;

  private:
    struct Entry {
        ChatHistoryWrite write;
        size_t keep = 0;
        size_t bytes = 0;
    };
    void Run();
    void Log(ChatLogLevel level, const std::string& text) const;
    bool WriteBatch(std::vector<ChatHistoryWrite>& batch, size_t keep, std::string* error);

    ChatHistoryStore& store_;
    ChatHistoryStore& reader_;
    ChatHistoryWriterConfig config_;
    mutable std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::deque<Entry> queue_;  // the front `writing_` entries are in the transaction being written
    size_t writing_ = 0;
    size_t queuedBytes_ = 0;
    bool stopping_ = false;
    bool full_ = false;           // dropping since the queue filled; cleared once it has room again
    uint64_t droppedInRun_ = 0;
    ChatHistoryStats stats_;
    std::mutex storeMutex_;  // held while the store writes, and by reads that share its connection
    std::thread thread_;
};

}  // namespace orva::services::chat
