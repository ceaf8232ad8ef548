// DirectorySync.cpp -- the heartbeat and the request queue of one relay node.
#include "services/room/DirectorySync.h"

#include <algorithm>
#include <chrono>

namespace orva::room {

namespace {

// What a job costs besides the bytes its caller names: the job, its two closures and their captures.
constexpr size_t kJobBytes = 256;
// Least time between two queue-full warnings; refusals in between are only counted and appear in
// the next one.
constexpr int64_t kFullReportPeriodMs = 10000;

int64_t SteadyMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

DirectorySync::DirectorySync(RoomDirectory& directory, DirectorySyncConfig config)
    : directory_(directory), config_(std::move(config)) {}

DirectorySync::~DirectorySync() {
    stop();
}

void DirectorySync::log(net::LogLevel level, const std::string& text) const {
    if (config_.log) config_.log(level, text);
}

void DirectorySync::start() {
    // A second start, or one after stop(), does nothing.
    if (worker_.joinable() || stopped_) return;
    // Registered before the relay serves, so its first claims find the node live.
    int64_t now = SteadyMs();
    beat(now);
    worker_ = std::thread([this] { run(); });
}

// The worker is joined before the node is dropped, so no heartbeat can register it again
// afterwards. Because stopped_ makes later calls return early, the destructor's stop() does not
// undo an earlier stop(false).
void DirectorySync::stop(bool dropNode) {
    {
        std::lock_guard lock(mu_);
        if (stopped_) return;
        stopped_ = stopping_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
    if (dropNode) directory_.dropNode(config_.node.id);
}

void DirectorySync::setLocal(DirectoryLocal local) {
    std::lock_guard lock(mu_);
    local_ = std::move(local);
}

// The lock covers only the pointer copy. A reader keeps its snapshot alive for as long as it holds
// the pointer, even after a heartbeat has installed a newer one.
std::shared_ptr<const DirectorySnapshot> DirectorySync::snapshot() const {
    std::lock_guard lock(mu_);
    return snapshot_;
}

bool DirectorySync::post(std::function<void(RoomDirectory&)> work, std::function<void()> done, size_t bytes) {
    return enqueue({std::move(work), std::move(done), bytes}, false);
}

void DirectorySync::postAlways(std::function<void(RoomDirectory&)> work, size_t bytes) {
    enqueue({std::move(work), {}, bytes}, true);
}

// Shared by post() and postAlways(). The warning text is built under the lock but logged after it,
// so the log sink never runs with mu_ held.
bool DirectorySync::enqueue(Job job, bool always) {
    // The overhead becomes part of the job's own size, so runCompleted() later subtracts exactly
    // what was added here.
    job.bytes += kJobBytes;
    std::string report;
    {
        std::lock_guard lock(mu_);
        // The totals include running jobs and answers not yet collected, so room appears only when
        // runCompleted() is called. With a budget of 1024 jobs, the 1025th is refused.
        bool full = queue_.jobs + 1 > config_.maxQueuedJobs || queue_.bytes + job.bytes > config_.maxQueuedBytes;
        if (full && !always) {
            ++queue_.refused;
            ++refusedSinceReport_;
            int64_t now = SteadyMs();
            // INT64_MIN means nothing was reported yet; testing it first avoids an overflowing
            // subtraction.
            if (lastFullReportMs_ != INT64_MIN && now - lastFullReportMs_ < kFullReportPeriodMs) return false;
            report = "room directory: request queue full (" + std::to_string(queue_.jobs) + " jobs, " +
                     std::to_string(queue_.bytes) + " bytes); refused " + std::to_string(refusedSinceReport_) +
                     " request(s) since the last report";
            lastFullReportMs_ = now;
            refusedSinceReport_ = 0;
        } else {
            ++queue_.jobs;
            queue_.bytes += job.bytes;
            jobs_.push_back(std::move(job));
        }
    }
    if (!report.empty()) {
        log(net::LogLevel::Warning, report);
        return false;
    }
    wake_.notify_all();
    return true;
}

// Budget is given back before the callbacks run, and they run without the lock, so a callback may
// post its next request at once. Jobs from postAlways() have no callback but are still counted off
// here.
void DirectorySync::runCompleted() {
    std::vector<Job> done;
    {
        std::lock_guard lock(mu_);
        done.swap(completed_);
        for (auto& d : done) --queue_.jobs, queue_.bytes -= d.bytes;
    }
    for (auto& d : done)
        if (d.done) d.done();
}

DirectoryQueueStats DirectorySync::queueStats() const {
    std::lock_guard lock(mu_);
    return queue_;
}

// Does nothing while a worker thread exists, so jobs and heartbeats have one driver. nextBeatMs_
// starts at INT64_MIN, which makes the first call beat.
void DirectorySync::pump(int64_t nowMs) {
    if (worker_.joinable()) return;
    std::unique_lock lock(mu_);
    if (stopped_) return;
    runJobs(lock);
    if (nowMs < nextBeatMs_) return;
    // Moved on before the beat, so a failed heartbeat also waits a full period before the next
    // try.
    nextBeatMs_ = nowMs + config_.heartbeatMs;
    lock.unlock();
    beat(nowMs);
}

// Expects the lock held and returns with it held, but releases it around each job so the relay can
// keep queuing while the directory is slow. Jobs added meanwhile run in the same loop, in order.
void DirectorySync::runJobs(std::unique_lock<std::mutex>& lock) {
    while (!jobs_.empty()) {
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        job.work(directory_);
        job.work = nullptr;  // its captures go now, not when the relay takes the answer
        lock.lock();
        completed_.push_back(std::move(job));
    }
}

void DirectorySync::run() {
    int64_t nextBeatMs = SteadyMs() + config_.heartbeatMs;
    std::unique_lock lock(mu_);
    while (!stopping_) {
        // Sleeps until a job, a stop or the next heartbeat. The remaining time is clamped at zero
        // for when jobs ran past the due moment.
        wake_.wait_for(lock, std::chrono::milliseconds(std::max<int64_t>(0, nextBeatMs - SteadyMs())),
                       [&] { return stopping_ || !jobs_.empty(); });
        if (stopping_) break;
        runJobs(lock);
        if (SteadyMs() >= nextBeatMs) {
            lock.unlock();
            int64_t now = SteadyMs();
            beat(now);
            nextBeatMs = now + config_.heartbeatMs;
            lock.lock();
        }
    }
}

// Register, publish, then read the region back. After a lapse longer than the time-to-live the
// directory has forgotten this node's claims, so they are made again.
void DirectorySync::beat(int64_t nowMs) {
    DirectoryLocal local;
    {
        std::lock_guard lock(mu_);
        // Copied so that the slow directory calls below do not hold the lock the relay needs.
        local = local_;
    }
    DirectoryNode node = config_.node;
    node.players = local.players;
    node.rooms = local.roomCount;
    node.lobbies = local.lobbies;
    // How old the counts already are: counted at 10000 and sent at 10400 gives 400. A countedMs of
    // 0 means no count yet and sends 0.
    node.ageMs = local.countedMs > 0 ? std::max<int64_t>(0, nowMs - local.countedMs) : 0;
    // Worked out before lastBeatOkMs_ moves on. Its initial -1 keeps the first heartbeat from
    // counting as a lapse; with a time-to-live of 5000, a success at 20000 has lapsed at 25000.
    bool lapsed = lastBeatOkMs_ >= 0 && nowMs - lastBeatOkMs_ >= config_.ttlMs;
    // On failure lastBeatOkMs_ and the snapshot stay as they were, so the lapse is measured from
    // the last success and readers keep the old view. reported_ limits the log to one error per
    // outage.
    if (!directory_.registerNode(node, config_.ttlMs)) {
        if (!reported_) log(net::LogLevel::Error, "room directory: heartbeat of node " + node.id + " failed");
        reported_ = true;
        return;
    }
    if (reported_) log(net::LogLevel::Info, "room directory: node " + node.id + " registered again");
    reported_ = false;
    if (lapsed) {
        log(net::LogLevel::Warning, "room directory: node " + node.id + " lapsed; claiming its rooms again");
        for (auto& [lobby, name] : local.hosted) {
            auto c = directory_.claimRoom(lobby, name, node.id);
            // Another node may have claimed the room during the lapse; that is logged and the
            // remaining rooms are still tried.
            if (c.reached && !c.ours(node.id))
                log(net::LogLevel::Error,
                    "room directory: room " + name + " is now claimed by node " + c.owner);
        }
    }
    lastBeatOkMs_ = nowMs;
    directory_.publishRooms(node.id, local.listed);
    directory_.publishPlayers(node.id, local.users);
    auto next = std::make_shared<DirectorySnapshot>();
    next->takenMs = nowMs;
    next->nodes = directory_.nodes(node.region);
    for (auto& r : directory_.rooms(node.region))
        if (r.nodeId != node.id) next->rooms.push_back(std::move(r));
    // The new snapshot is filled in without the lock and only swapped in under it. It is not
    // changed after that, and the higher version lets a reader notice the replacement.
    std::lock_guard lock(mu_);
    next->version = snapshot_->version + 1;
    snapshot_ = std::move(next);
}

}  // namespace orva::room
