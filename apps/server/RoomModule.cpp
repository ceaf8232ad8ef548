// RoomModule.cpp -- runs the room relay inside orva-server: one or more relay threads, each on a UDP port.
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "apps/server/RoomDirectoryFactory.h"
#include "apps/server/ServerOptions.h"
#include "net/EnetTransport.h"
#include "services/room/MemoryRoomDirectory.h"
#include "services/room/RoomServer.h"

namespace orva::server {

namespace {

// Milliseconds of the steady clock, so a change of the system time neither stalls nor hurries the
// ticks. Only differences between two values mean anything.
int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Label values for ErrorCode, in its order.
constexpr const char* kReasonNames[net::kErrorCodeCount] = {
    "ok",        "game_full",   "game_closed",   "game_not_found",  "game_exists",     "no_match_found",
    "version_mismatch", "expected_value_mismatch", "not_in_room", "not_allowed", "invalid_request",
    "already_in_room",  "protocol_error", "rate_exceeded", "server_full", "timeout", "wrong_password",
    "budget_exceeded",  "too_slow", "redirect_loop", "directory_unavailable"};

// One counter with a sample per reason, zeros included, so every series exists from the start.
void ByReason(std::string& out, const char* name, const char* help,
              const std::array<uint64_t, net::kErrorCodeCount>& counts) {
    out += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " counter\n";
    // Index 0 is "ok", which is no reason for a refusal, so the samples start at 1.
    for (int i = 1; i < net::kErrorCodeCount; ++i)
        out += std::string(name) + "{reason=\"" + kReasonNames[i] + "\"} " + std::to_string(counts[size_t(i)]) +
               "\n";
}

// The counters of several relay threads as one.
void Add(room::RoomServer::Stats& to, const room::RoomServer::Stats& s) {
    to.peers += s.peers, to.rooms += s.rooms, to.playersInRooms += s.playersInRooms;
    to.playersInLobby += s.playersInLobby, to.lobbies += s.lobbies, to.roomBytes += s.roomBytes;
    // The one figure that is not a sum: two threads whose largest rooms hold 3 MB and 5 MB report
    // 5 MB, not 8.
    to.largestRoomBytes = std::max(to.largestRoomBytes, s.largestRoomBytes);
    to.messagesIn += s.messagesIn, to.messagesOut += s.messagesOut, to.framesOut += s.framesOut;
    to.refused += s.refused, to.dropped += s.dropped, to.peersDropped += s.peersDropped;
    to.logLinesSuppressed += s.logLinesSuppressed, to.bytesIn += s.bytesIn, to.bytesOut += s.bytesOut;
    to.peersTimedOut += s.peersTimedOut, to.droppedViewGone += s.droppedViewGone;
    to.droppedNotOwner += s.droppedNotOwner, to.voiceFramesIn += s.voiceFramesIn;
    to.voiceFramesOut += s.voiceFramesOut, to.droppedVoiceRate += s.droppedVoiceRate;
    for (size_t i = 0; i < to.refusedBy.size(); ++i) to.refusedBy[i] += s.refusedBy[i];
    for (size_t i = 0; i < to.peersDroppedBy.size(); ++i) to.peersDroppedBy[i] += s.peersDroppedBy[i];
}

// One relay thread: its own ENet host(s) on a port of its own and the rooms created on it. Threads
// share nothing on the message path; the metrics thread reads a copy of the counters.
struct RelayThread {
    // The thread's place in threads_. Its port offset, the suffix of its node id and its core all
    // derive from it.
    int index = 0;
    // The port really bound, filled in by ListenEnet; it differs from the configured one when that
    // is 0.
    uint16_t port = 0;
    // Declared before server, which works on it: members are destroyed in reverse order, so the
    // server goes first here just as it does in stop().
    std::unique_ptr<net::Transport> transport;
    std::shared_ptr<room::DirectorySync> sync;  // its node in the directory, when there is one
    std::unique_ptr<room::RoomServer> server;
    std::thread thread;
    // Guards stats, which run() writes from the relay thread and metrics() reads from the caller's
    // thread.
    mutable std::mutex statsMutex;
    // A copy that run() renews about once a second, so the server's live counters are touched by
    // their own thread only.
    room::RoomServer::Stats stats;
};

// start() binds every port and builds every server before it launches the first thread, run() is
// the loop of each thread, and stop() joins them all before it tears anything down. metrics()
// walks threads_ without a lock on the vector, so it must not overlap start() or stop().
class RoomModule : public ServerModule {
  public:
    explicit RoomModule(const ServerOptions& o) : options_(o) {}
    // Destroying a std::thread that is still joinable ends the process, so the destructor stops
    // the relay too. After an earlier stop() this call finds no threads and returns.
    ~RoomModule() override { stop(); }
    const char* name() const override { return "room"; }

    // On failure *error is set, false is returned and no relay thread has been launched.
    bool start(std::string* error) override {
        const auto& section = options_.section("room");
        net::EnetOptions enet;
        enet.maxPeers = section.value("maxPeers", enet.maxPeers);
        enet.hosts = section.value("hosts", enet.hosts);
        // Each send tick leaves as one burst of datagrams; ENet's 256 KB default overflows past ~1000
        // clients.
        enet.socketBufferBytes = section.value("socketBufferBytes", 4 << 20);
        // At least 1 ms: with 0 the loop in run() would spin without waiting, and a negative value
        // would give its clamp an upper bound below the lower one.
        sendIntervalMs_ = std::max(1, section.value("sendIntervalMs", 10));
        int threads = std::clamp(section.value("threads", 1), 1, 64);
        bool pin = section.value("pinThreads", false);
        auto settings = DirectorySettings::FromJson(options_.section("directory"));
        // The threads of one process are nodes of one directory: the region's when a url names one,
        // else one of their own, so that each lobby lists every thread's rooms and a client is
        // redirected to the thread that hosts its room.
        if (!settings.url.empty()) {
            // Only the log callback is taken from this config; the limits in it are used further
            // down, once per thread.
            directory_ = MakeRoomDirectory(settings, error, serverConfig(section).log);
            if (!directory_) return false;
        } else if (threads > 1) {
            directory_ = std::make_unique<room::MemoryRoomDirectory>();
        }
        // All ports are bound before any thread runs, so one port in use fails the whole start
        // rather than leaving part of the relay serving.
        for (int i = 0; i < threads; ++i) {
            auto t = std::make_unique<RelayThread>();
            t->index = i;
            // Thread i listens on the room port + i; with port 0 each picks a free one.
            uint16_t want = options_.roomPort == 0 ? 0 : static_cast<uint16_t>(options_.roomPort + i);
            // This must come before joinDirectory, which builds the node's address from the port
            // stored in t->port.
            t->transport = net::ListenEnet(options_.bindHost, want, enet, error, &t->port);
            if (!t->transport) {
                // The records already built can simply be dropped, because none of their threads
                // has been started and there is nothing to join.
                threads_.clear();
                return false;
            }
            auto config = serverConfig(section);
            // The server and the record share the node, so stop() can still take it out of the
            // directory after the server is gone. With one thread and no url there is no directory
            // and sync stays null.
            if (directory_) t->sync = config.directory = joinDirectory(settings, *t, threads, config.log);
            // The config is moved into the server, which is why each pass of the loop builds a
            // fresh one.
            t->server = std::make_unique<room::RoomServer>(*t->transport, std::move(config));
            threads_.push_back(std::move(t));
        }
        // Printed once every port is bound, so no line announces a relay that then fails to start.
        // With 4 threads and 2 hosts the first line ends in "(relay thread 0 of 4, 2 ENet hosts on
        // the port, up to N peers each)".
        for (auto& t : threads_) {
            std::string extra;
            if (threads > 1) extra += "relay thread " + std::to_string(t->index) + " of " + std::to_string(threads);
            if (enet.hosts > 1)
                extra += (extra.empty() ? "" : ", ") + std::to_string(enet.hosts) +
                         " ENet hosts on the port, up to " + std::to_string(enet.maxPeers) + " peers each";
            std::printf("room: listening on UDP %s:%u%s\n", options_.bindHost.c_str(), t->port,
                        extra.empty() ? "" : (" (" + extra + ")").c_str());
            // Nodes of the in-process directory are not announced, since no other process can see
            // them.
            if (t->sync && !settings.url.empty())
                std::printf("room: node %s of region %s, redirects come to %s\n", t->sync->node().id.c_str(),
                            settings.region.c_str(), t->sync->node().address.c_str());
        }
        // Output to a pipe or file is buffered in blocks, so without this the lines could show up
        // much later.
        std::fflush(stdout);
        // Cleared before the first thread starts; a value left from an earlier stop() would end
        // every loop at once.
        stop_ = false;
        // The list is empty when pinning is off or the allowed cores cannot be read, and the
        // threads then run wherever the system puts them.
        std::vector<int> cores = pin ? AllowedCores() : std::vector<int>{};
        for (auto& t : threads_) {
            // The records live on the heap and stay until stop() has joined their threads, so the
            // thread may keep this plain pointer.
            RelayThread* rt = t.get();
            rt->thread = std::thread([this, rt] { run(*rt); });
            std::string name = "room-relay-" + std::to_string(rt->index);
            // Linux allows 15 characters and the terminator; the longest name here, room-relay-63,
            // has 13.
            pthread_setname_np(rt->thread.native_handle(), name.c_str());
            if (!cores.empty()) {
                cpu_set_t set;
                CPU_ZERO(&set);
                // Threads beyond the number of cores wrap around: with allowed cores 2, 3, 6 and
                // 7, thread 5 takes entry 5 % 4 = 1, which is core 3.
                CPU_SET(cores[static_cast<size_t>(rt->index) % cores.size()], &set);
                pthread_setaffinity_np(rt->thread.native_handle(), sizeof set, &set);
            }
        }
        return true;
    }

    void stop() override {
        if (threads_.empty()) return;
        // Each loop sees the flag when its current receive() returns, and that call is asked to
        // wait no longer than sendIntervalMs_.
        stop_ = true;
        for (auto& t : threads_)
            if (t->thread.joinable()) t->thread.join();
        // A second loop, so that nothing is destroyed while another relay thread may still be
        // running; with several threads they are all nodes of one directory.
        for (auto& t : threads_) {
            // The server goes before the transport and the node it was built on.
            t->server.reset();
            t->transport.reset();  // tells every connected peer goodbye
            if (t->sync) t->sync->stop();  // leaves the directory now rather than at its time-to-live
            t->sync.reset();
        }
        // An empty vector is also what makes a second stop() return at once.
        threads_.clear();
        // Last, because each DirectorySync was built on *directory_ and must be gone before it.
        directory_.reset();
        std::printf("room: stopped\n");
    }

  private:
    // A missing key keeps the default of RoomServerConfig. RoomDefaults in the config code lists
    // the same keys, so a new limit belongs in both places or its key is reported as unknown.
    room::RoomServerConfig serverConfig(const nlohmann::json& section) const {
        room::RoomServerConfig config;
        config.messagesPerSecond = section.value("messagesPerSecond", config.messagesPerSecond);
        config.messageBurst = section.value("messageBurst", config.messageBurst);
        config.bytesPerSecond = section.value("bytesPerSecond", config.bytesPerSecond);
        config.byteBurst = section.value("byteBurst", config.byteBurst);
        config.maxPropertyTableBytes = section.value("maxPropertyTableBytes", config.maxPropertyTableBytes);
        config.maxRoomBytes = section.value("maxRoomBytes", config.maxRoomBytes);
        config.maxServerBytes = section.value("maxServerBytes", config.maxServerBytes);
        config.maxPeerBacklogBytes = section.value("maxPeerBacklogBytes", config.maxPeerBacklogBytes);
        config.maxCachedEntries = section.value("maxCachedEntries", config.maxCachedEntries);
        config.maxRoomsPerLobby = section.value("maxRoomsPerLobby", config.maxRoomsPerLobby);
        // The callback captures nothing, so copies of it may outlive this module. Every relay
        // thread may call it, and writing a line with one printf keeps lines of different threads
        // from mixing.
        config.log = [](net::LogLevel level, const std::string& text) {
            const char* tag = level == net::LogLevel::Info      ? "info"
                              : level == net::LogLevel::Warning ? "warning"
                                                                : "error";
            std::printf("room: [%s] %s\n", tag, text.c_str());
        };
        return config;
    }

    // A relay thread's node: with several threads, the node id gets the thread's number and each
    // thread's address its port (the public port + N, or the port it got when the room port is 0).
    std::shared_ptr<room::DirectorySync> joinDirectory(const DirectorySettings& settings, const RelayThread& t,
                                                       int threads, const net::LogSink& log) {
        room::DirectorySyncConfig dc;
        // Check demands a nodeId when there is a url, so the fallback serves the in-process
        // directory, where the names need to differ only among the threads.
        std::string id = settings.nodeId.empty() ? "relay" : settings.nodeId;
        // With nodeId "eu1" and 4 threads, thread 2 becomes "eu1.2"; a single thread keeps "eu1"
        // unchanged.
        dc.node.id = threads > 1 ? id + "." + std::to_string(t.index) : id;
        dc.node.region = settings.region;
        std::string host = options_.bindHost.empty() || options_.bindHost == "0.0.0.0" ? "127.0.0.1"
                                                                                       : options_.bindHost;
        int port = t.port;
        if (size_t colon = settings.publicAddress.rfind(':'); colon != std::string::npos) {
            host = settings.publicAddress.substr(0, colon);
            // With public port 7000, thread 2 is announced at 7002, so a port mapping in front of
            // the relay has to keep the ports consecutive. With room port 0 the bound ports follow
            // no such pattern, and each thread announces its own.
            if (options_.roomPort != 0) port = std::atoi(settings.publicAddress.c_str() + colon + 1) + t.index;
        } else if (t.index == 0 && host == "127.0.0.1" && options_.bindHost != "127.0.0.1") {
            std::printf("room: warning: redirects between relay threads name 127.0.0.1; set directory.publicAddress "
                        "to the HOST:PORT clients reach thread 0 at (thread N at PORT + N)\n");
        }
        // A single thread announces publicAddress exactly as written, even with room port 0.
        dc.node.address = threads == 1 && !settings.publicAddress.empty() ? settings.publicAddress
                                                                          : host + ":" + std::to_string(port);
        dc.heartbeatMs = settings.heartbeatMs;
        dc.ttlMs = settings.ttlMs;
        // Check has limited both values to positive ranges, so the conversion to an unsigned type
        // cannot turn a negative number into a huge limit.
        dc.maxQueuedJobs = size_t(settings.maxQueuedJobs);
        dc.maxQueuedBytes = size_t(settings.maxQueuedBytes);
        dc.log = log;
        auto sync = std::make_shared<room::DirectorySync>(*directory_, dc);
        sync->start();
        return sync;
    }

    // The cores this process may run on, in order; relay thread i takes the i-th.
    static std::vector<int> AllowedCores() {
        // Reads the affinity mask instead of counting cores, so limits set from outside, by
        // taskset or a container's cpuset, are respected and the core numbers may have gaps.
        std::vector<int> out;
        cpu_set_t set;
        // An empty list tells start() to leave the threads unpinned.
        if (sched_getaffinity(0, sizeof set, &set) != 0) return out;
        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET(c, &set)) out.push_back(c);
        return out;
    }

    // The loop of one relay thread, and the only code that drives its server until stop() has
    // joined it. It receives until the next tick is due, then ticks and flushes.
    void run(RelayThread& t) {
        // Zero lies in the past for NowMs(), so the first tick already publishes the counters.
        int64_t nextTick = NowMs(), nextSnapshot = 0;
        while (!stop_) {
            int64_t now = NowMs();
            // The wait is the time left to the next tick: 7 ms before it receive() may wait 7, and
            // once the tick is overdue it gets 0 and does not hold it up.
            int wait = static_cast<int>(std::clamp<int64_t>(nextTick - now, 0, sendIntervalMs_));
            t.server->receive(NowMs(), wait);
            now = NowMs();
            // receive() may come back before the tick is due; the loop then just receives again,
            // so traffic does not raise the tick rate.
            if (now >= nextTick) {
                t.server->tick(now);
                t.server->flush();
                // On time, the schedule keeps its rhythm: due at 100 and run at 101, the next tick
                // is at 110. After a stall, due at 100 and run at 135, it is 135 rather than 110,
                // so missed ticks are not replayed in a burst.
                nextTick = std::max(nextTick + sendIntervalMs_, now);
                if (now >= nextSnapshot) {
                    // The lock is held just for this copy, about once a second, so a metrics
                    // request hardly delays the relay.
                    std::lock_guard<std::mutex> lock(t.statsMutex);
                    t.stats = t.server->stats();
                    nextSnapshot = now + 1000;
                }
            }
        }
        // Sends what was queued since the last tick, while the transport still exists.
        t.server->flush();
    }

  public:
    // Runs on the caller's thread and appends to out, which already holds the text of the modules
    // asked before. The room counters may be about a second old.
    void metrics(std::string& out) const override {
        room::RoomServer::Stats s;
        room::DirectoryQueueStats q;
        for (auto& t : threads_) {
            std::lock_guard<std::mutex> lock(t->statsMutex);
            Add(s, t->stats);
            // Without a directory the queue figures keep their initial values, yet their series
            // are still written below.
            if (!t->sync) continue;
            // Unlike the counters above, this is asked of the node directly and not taken from the
            // copy run() makes.
            auto tq = t->sync->queueStats();
            q.jobs += tq.jobs, q.bytes += tq.bytes, q.refused += tq.refused;
        }
        // Writes one sample with its HELP and TYPE lines. std::to_string prints a double with six
        // decimals, so 12 peers read 12.000000, which the text format accepts.
        auto metric = [&](const char* type, const char* name, const char* help, double v) {
            out += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n" +
                   name + " " + std::to_string(v) + "\n";
        };
        auto gauge = [&](const char* name, const char* help, double v) { metric("gauge", name, help, v); };
        auto counter = [&](const char* name, const char* help, double v) {
            metric("counter", name, help, v);
        };
        gauge("orva_room_peers", "Connected relay peers.", double(s.peers));
        gauge("orva_room_rooms", "Open rooms.", double(s.rooms));
        gauge("orva_room_players_in_rooms", "Players inside rooms.", double(s.playersInRooms));
        gauge("orva_room_players_in_lobby", "Players in a lobby.", double(s.playersInLobby));
        gauge("orva_room_lobbies", "Lobbies (one per application version).", double(s.lobbies));
        gauge("orva_room_bytes", "Bytes held by rooms (tables and buffered calls).", double(s.roomBytes));
        gauge("orva_room_largest_room_bytes", "Bytes held by the largest room.", double(s.largestRoomBytes));
        counter("orva_room_messages_in_total", "Messages received.", double(s.messagesIn));
        counter("orva_room_messages_out_total", "Messages sent.", double(s.messagesOut));
        counter("orva_room_frames_out_total", "Frames sent.", double(s.framesOut));
        counter("orva_room_bytes_in_total", "Bytes of frames received.", double(s.bytesIn));
        counter("orva_room_bytes_out_total", "Bytes of frames sent.", double(s.bytesOut));
        counter("orva_room_peers_timed_out_total", "Peers that vanished without a goodbye.", double(s.peersTimedOut));
        gauge("orva_room_directory_queue_jobs", "Directory requests queued or awaiting their answer.",
              double(q.jobs));
        gauge("orva_room_directory_queue_bytes", "Bytes those requests hold.", double(q.bytes));
        counter("orva_room_directory_refused_total", "Directory requests refused because the queue was full.",
                double(q.refused));
        ByReason(out, "orva_room_refused_total", "Requests refused, by reason.", s.refusedBy);
        ByReason(out, "orva_room_peers_dropped_total", "Peers disconnected by the relay, by reason.",
                 s.peersDroppedBy);
        // Written by hand because two samples share one name, and HELP and TYPE may appear once
        // per name.
        out += "# HELP orva_room_dropped_total Messages dropped, by reason.\n"
               "# TYPE orva_room_dropped_total counter\n"
               "orva_room_dropped_total{reason=\"view_gone\"} " + std::to_string(s.droppedViewGone) + "\n"
               "orva_room_dropped_total{reason=\"not_owner\"} " + std::to_string(s.droppedNotOwner) + "\n";
    }

  private:
    ServerOptions options_;
    // Set by start() before the threads exist and only read afterwards, so it needs no lock.
    int sendIntervalMs_ = 10;
    // Declared before threads_ and therefore destroyed after them, since their nodes work on it.
    std::unique_ptr<room::RoomDirectory> directory_;  // the one the relay threads are nodes of
    std::vector<std::unique_ptr<RelayThread>> threads_;
    // Atomic because stop() sets it while every relay thread reads it.
    std::atomic<bool> stop_{false};
};

}  // namespace

std::unique_ptr<ServerModule> MakeRoomModule(const ServerOptions& options) {
    return std::make_unique<RoomModule>(options);
}

}  // namespace orva::server
