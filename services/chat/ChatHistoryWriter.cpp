/*
 * Takes chat messages into a queue bounded by bytes and lets one background thread move them to a
 * store in batches. Callers and that thread share the queue and its counters under mutex_, which
 * is released during store calls, so queueing does not wait for the database. Entries stay queued
 * until their write has ended, and reads merge them with what the store returns. Stopping lets the
 * thread work off the queue before it is joined; if a write begun after the stop fails twice, the
 * rest is given up.
 */
#include "services/chat/ChatHistoryWriter.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "net/ValueCodec.h"

namespace orva::services::chat {

namespace {
// Added to the size of each entry, so that even tiny messages use up the queue's budget.
constexpr size_t kEntryOverheadBytes = 64;
constexpr auto kFailureReportEvery = std::chrono::seconds(10);
}  // namespace

ChatHistoryWriter::ChatHistoryWriter(ChatHistoryStore& store, ChatHistoryStore& reader,
                                     ChatHistoryWriterConfig config)
    : store_(store), reader_(reader), config_(std::move(config)) {
    // A limit of 0 would give empty batches, and Run would spin on a queue that never shrinks.
    if (config_.maxBatchMessages == 0) config_.maxBatchMessages = 1;
    // Started last, since Run relies on the members and the corrected batch size.
    thread_ = std::thread([this] { Run(); });
}

ChatHistoryWriter::~ChatHistoryWriter() {
    Stop();
}

// Called without mutex_ held, so a slow log callback does not block the queue and may itself ask
// for Stats.
void ChatHistoryWriter::Log(ChatLogLevel level, const std::string& text) const {
    if (config_.log)
        config_.log(level, text);
    else
        std::fprintf(stdout, "%s\n", text.c_str());
}

bool ChatHistoryWriter::AppendBatch(std::vector<ChatHistoryWrite>& batch, size_t keep, std::string* error) {
    bool all = true;
    std::string report;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto& w : batch) {
            size_t bytes = kEntryOverheadBytes + w.app.size() + w.channel.size() + w.message.sender.size() +
                           net::EncodeValue(w.message.message).size();
            // Judged entry by entry: after a large message is refused, a smaller one behind it may
            // still fit. With a limit of 1000 and 900 queued, 100 bytes are taken and 101 refused.
            if (stopping_ || queuedBytes_ + bytes > config_.maxQueueBytes) {
                all = false;
                ++stats_.dropped;
                ++droppedInRun_;
                if (!full_ && !stopping_) {
                    full_ = true;
                    report = "chat history: write queue full (" + std::to_string(queuedBytes_) +
                             " bytes waiting for the database); messages are delivered live but not stored "
                             "until it drains, history is best effort";
                }
                continue;
            }
            queuedBytes_ += bytes;
            // Queued as a copy, because the caller's batch may be gone by the time the thread
            // writes it.
            queue_.push_back({w, keep, bytes});
        }
    }
    wake_.notify_one();
    // Once per run, here; the count comes when the queue has room again.
    if (!report.empty()) Log(ChatLogLevel::Error, report);
    if (!all) error->clear();
    return all;
}

bool ChatHistoryWriter::WriteBatch(std::vector<ChatHistoryWrite>& batch, size_t keep, std::string* error) {
    std::lock_guard<std::mutex> lock(storeMutex_);
    return store_.AppendBatch(batch, keep, error);
}

void ChatHistoryWriter::Run() {
    bool failing = false;
    uint64_t lostSinceReport = 0, lostInRun = 0;
    auto lastReport = std::chrono::steady_clock::now() - kFailureReportEvery;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        // The wait ends on an empty queue only when stopping, so messages still queued at a stop
        // get their turn first.
        if (queue_.empty()) break;
        // Consecutive messages with the same trimming rule share one transaction.
        size_t keep = queue_.front().keep, n = 0;
        std::vector<ChatHistoryWrite> batch;
        // Copied but not removed, so LoadRecent still finds these messages while they are being
        // written. Keeps of 100, 100, 50 give a batch of two, then one of one.
        while (n < queue_.size() && n < config_.maxBatchMessages && queue_[n].keep == keep)
            batch.push_back(queue_[n++].write);
        writing_ = n;
        // Noted before the write: if the stop arrives while a write is failing, the next batch
        // still gets its try.
        bool stopping = stopping_;
        lock.unlock();

        // The store may write new ids into what it is given. The untouched batch serves the retry
        // and shows below which ids changed.
        std::vector<ChatHistoryWrite> attempt = batch;
        std::string error;
        bool ok = WriteBatch(attempt, keep, &error);
        // One more try at once: a dropped connection is only noticed by the statement that fails on it.
        if (!ok) {
            attempt = batch;
            ok = WriteBatch(attempt, keep, &error);
        }
        std::vector<std::pair<ChatLogLevel, std::string>> lines;
        uint64_t renumbered = 0;
        if (ok) {
            for (size_t i = 0; i < n; ++i) {
                // A message queued with id 0 asked for a number, so getting one is no renumbering.
                if (attempt[i].message.id == batch[i].message.id || batch[i].message.id == 0) continue;
                ++renumbered;
                lines.emplace_back(ChatLogLevel::Warning, "chat history: message " + std::to_string(batch[i].message.id) + " of channel " +
                                batch[i].channel + " is stored as " + std::to_string(attempt[i].message.id) +
                                " (another node used its id first)");
            }
            if (failing) {
                failing = false;
                lines.emplace_back(ChatLogLevel::Info, "chat history: writing again; " + std::to_string(lostInRun) +
                                " messages were not stored");
                lostSinceReport = lostInRun = 0;
            }
        } else {
            // One count restarts with each report, the other runs until writing works again. If
            // batches of 5 fail at 0, 4 and 11 seconds, the reports say 5 and then 10, and the
            // recovery line says 15.
            lostSinceReport += n;
            lostInRun += n;
            auto now = std::chrono::steady_clock::now();
            if (!failing || now - lastReport >= kFailureReportEvery) {
                lines.emplace_back(ChatLogLevel::Error, "chat history: cannot store " + std::to_string(lostSinceReport) +
                                " messages: " + error +
                                "; history is best effort until the database answers, live messages still go out");
                lastReport = now;
                lostSinceReport = 0;
            }
            failing = true;
        }

        lock.lock();
        // The first n entries are still this batch, since appends go to the back and only this
        // thread removes.
        for (size_t i = 0; i < n; ++i) {
            queuedBytes_ -= queue_.front().bytes;
            queue_.pop_front();
        }
        writing_ = 0;
        ++stats_.batches;
        (ok ? stats_.written : stats_.failed) += n;
        stats_.renumbered += renumbered;
        if (!ok && stopping) {
            // Stopping with the database gone: do not make the shutdown wait on it once per batch.
            stats_.failed += queue_.size();
            if (!queue_.empty())
                lines.emplace_back(ChatLogLevel::Error, "chat history: stopping, " + std::to_string(queue_.size()) +
                                " queued messages are not stored");
            queue_.clear();
            queuedBytes_ = 0;
        }
        // Waiting for half the limit keeps the full and room-again lines from alternating around
        // the edge. The flag governs reporting only; a message that fits is accepted before it
        // clears.
        if (full_ && queuedBytes_ <= config_.maxQueueBytes / 2) {
            full_ = false;
            lines.emplace_back(ChatLogLevel::Info, "chat history: write queue has room again; " + std::to_string(droppedInRun_) +
                            " messages were not stored");
            droppedInRun_ = 0;
        }
        if (queue_.empty()) idle_.notify_all();
        lock.unlock();
        for (auto& [level, line] : lines) Log(level, line);
        lock.lock();
    }
    idle_.notify_all();
}

// Merges stored and queued messages by id. With 5, 6, 7 stored, 7 and 8 queued and a limit of 3,
// the second 7 is skipped, 8 goes in, 5 is cut off and lastId becomes 8.
bool ChatHistoryWriter::LoadRecent(const std::string& app, const std::string& channel, size_t limit,
                                   std::vector<StoredChatMessage>& out, int64_t& lastId, std::string* error) {
    // Queued first, read second: a message written in between is then in both, never in neither.
    std::vector<StoredChatMessage> pending;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto& e : queue_)
            if (e.write.channel == channel && e.write.app == app) pending.push_back(e.write.message);
    }
    bool ok;
    // A shared store does no locking of its own, so the read has to wait for the batch being
    // written.
    if (&reader_ == &store_) {
        std::lock_guard<std::mutex> lock(storeMutex_);
        ok = reader_.LoadRecent(app, channel, limit, out, lastId, error);
    } else {
        ok = reader_.LoadRecent(app, channel, limit, out, lastId, error);
    }
    if (!ok) return false;
    for (auto& m : pending) {
        auto at = std::lower_bound(out.begin(), out.end(), m.id,
                                   [](const StoredChatMessage& s, int64_t id) { return s.id < id; });
        // Without an id a queued message has no place in the order yet.
        if (m.id <= 0 || (at != out.end() && at->id == m.id)) continue;
        out.insert(at, m);
        lastId = std::max(lastId, m.id);
    }
    if (out.size() > limit) out.erase(out.begin(), out.end() - static_cast<std::ptrdiff_t>(limit));
    return true;
}

// Entries leave the queue after their write, so an empty queue means that no batch is under way.
// Messages appended during the wait prolong it.
void ChatHistoryWriter::Flush() {
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [&] { return queue_.empty(); });
}

void ChatHistoryWriter::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the mutex, or the thread could check the flag, miss the notification and then
        // sleep on.
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

ChatHistoryStats ChatHistoryWriter::Stats() const {
    std::lock_guard<std::mutex> lock(mutex_);
    ChatHistoryStats s = stats_;
    s.queuedMessages = queue_.size();
    s.queuedBytes = queuedBytes_;
    return s;
}

}  // namespace orva::services::chat
