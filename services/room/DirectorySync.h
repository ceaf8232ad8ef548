// DirectorySync.h -- a relay node's link to the room directory: a worker thread that heartbeats the
// node, publishes its rooms and players, runs the relay's directory requests, and keeps a snapshot of
// the region that the relay's network thread reads without blocking.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "net/Log.h"
#include "services/room/RoomDirectory.h"

namespace orva::room {

struct DirectorySyncConfig {
    DirectoryNode node;  // id, region and address; the load figures come from the relay
    int64_t heartbeatMs = 1000;
    int64_t ttlMs = 5000;
    // Requests waiting for the worker (and answers waiting for the relay). Past either budget a
    // request is refused at once, so a flood of peers or a stalled directory cannot grow the queue.
    size_t maxQueuedJobs = 1024;
    size_t maxQueuedBytes = 4 * 1024 * 1024;
    net::LogSink log;
};

// The request queue as the metrics show it.
struct DirectoryQueueStats {
    size_t jobs = 0, bytes = 0;  // queued or answered but not yet handed back
    uint64_t refused = 0;        // requests refused because the queue was at its budget
};

// What the relay tells the directory about itself, replaced whole on each change.
struct DirectoryLocal {
    uint32_t players = 0, roomCount = 0;
    int64_t countedMs = 0;  // on the clock the relay and the heartbeat share
    std::vector<DirectoryLobbyStats> lobbies;
    std::vector<DirectoryRoom> listed;                        // visible rooms
    std::vector<std::pair<std::string, std::string>> hosted;  // every room: lobby, name
    std::vector<DirectoryUser> users;
};

// The region as the last heartbeat saw it.
struct DirectorySnapshot {
    uint64_t version = 0;
    int64_t takenMs = 0;               // when it was read, on the heartbeat's clock
    std::vector<DirectoryNode> nodes;  // live nodes of the region, this one included
    std::vector<DirectoryRoom> rooms;  // what the other nodes of the region list
};

class DirectorySync {
  public:
    DirectorySync(RoomDirectory& directory, DirectorySyncConfig config);
    ~DirectorySync();
    DirectorySync(const DirectorySync&) = delete;
    DirectorySync& operator=(const DirectorySync&) = delete;

    // The worker thread: heartbeats by the steady clock, requests as they come.
    void start();
    // Without the worker: runs the waiting requests and, when due by nowMs, the heartbeat, on the
    // caller's thread. For relays of one process stepped by one clock (tests, `orva sim`).
    void pump(int64_t nowMs);
    // Ends the heartbeat. With dropNode the node leaves the directory now; without, it stays until its
    // time-to-live runs out, as a node that died would.
    void stop(bool dropNode = true);

    const DirectoryNode& node() const { return config_.node; }
    int64_t ttlMs() const { return config_.ttlMs; }

    // ---- the relay's thread; none of these blocks on the directory.
    void setLocal(DirectoryLocal local);
    std::shared_ptr<const DirectorySnapshot> snapshot() const;
    // Runs work on the worker, then done on the relay's thread inside runCompleted. False, with
    // neither run, when the queue is at its budget; bytes is what the job holds beyond its own cost.
    bool post(std::function<void(RoomDirectory&)> work, std::function<void()> done, size_t bytes = 0);
    // For work that must not be lost (releasing a claim): queued past the budget, but counted in
    // it. There is at most one per claim or room the budget let through, so these stay bounded too.
    void postAlways(std::function<void(RoomDirectory&)> work, size_t bytes = 0);
    void runCompleted();
    DirectoryQueueStats queueStats() const;

  private:
    struct Job {
        std::function<void(RoomDirectory&)> work;
        std::function<void()> done;
        size_t bytes = 0;
    };
    bool enqueue(Job job, bool always);
    void run();
    void runJobs(std::unique_lock<std::mutex>& lock);
    void beat(int64_t nowMs);
    void log(net::LogLevel level, const std::string& text) const;

    RoomDirectory& directory_;
    DirectorySyncConfig config_;
    mutable std::mutex mu_;
    std::condition_variable wake_;
    bool stopping_ = false, stopped_ = false;
    std::deque<Job> jobs_;
    std::vector<Job> completed_;  // work done, done still to run
    DirectoryQueueStats queue_;
    uint64_t refusedSinceReport_ = 0;
    int64_t lastFullReportMs_ = INT64_MIN;
    DirectoryLocal local_;
    std::shared_ptr<const DirectorySnapshot> snapshot_ = std::make_shared<DirectorySnapshot>();
    std::thread worker_;
    // the worker's own
    int64_t lastBeatOkMs_ = -1;
    int64_t nextBeatMs_ = INT64_MIN;  // pump's schedule
    bool reported_ = false;           // the directory is unreachable and the log said so
};

}  // namespace orva::room
