// RoomModule.cpp -- runs the room relay inside orva-server on a UDP port, on its own thread.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

#include "apps/server/RoomDirectoryFactory.h"
#include "apps/server/ServerOptions.h"
#include "net/EnetTransport.h"
#include "services/room/RoomServer.h"

namespace orva::server {

namespace {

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
    for (int i = 1; i < net::kErrorCodeCount; ++i)
        out += std::string(name) + "{reason=\"" + kReasonNames[i] + "\"} " + std::to_string(counts[size_t(i)]) +
               "\n";
}

class RoomModule : public ServerModule {
  public:
    explicit RoomModule(const ServerOptions& o) : options_(o) {}
    ~RoomModule() override { stop(); }
    const char* name() const override { return "room"; }

    bool start(std::string* error) override {
        const auto& section = options_.section("room");
        net::EnetOptions enet;
        enet.maxPeers = section.value("maxPeers", enet.maxPeers);
        enet.hosts = section.value("hosts", enet.hosts);
        // Each send tick leaves as one burst of datagrams; ENet's 256 KB default overflows past ~1000
        // clients.
        enet.socketBufferBytes = section.value("socketBufferBytes", 4 << 20);
        sendIntervalMs_ = std::max(1, section.value("sendIntervalMs", 10));
        uint16_t port = 0;
        transport_ =
            net::ListenEnet(options_.bindHost, static_cast<uint16_t>(options_.roomPort), enet, error, &port);
        if (!transport_) return false;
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
        config.log = [](net::LogLevel level, const std::string& text) {
            const char* tag = level == net::LogLevel::Info      ? "info"
                              : level == net::LogLevel::Warning ? "warning"
                                                                : "error";
            std::printf("room: [%s] %s\n", tag, text.c_str());
        };
        if (!joinDirectory(config, error)) return false;
        server_ = std::make_unique<room::RoomServer>(*transport_, std::move(config));
        if (enet.hosts > 1)
            std::printf("room: listening on UDP %s:%u (%d ENet hosts on the port, up to %zu peers each)\n",
                        options_.bindHost.c_str(), port, enet.hosts, enet.maxPeers);
        else
            std::printf("room: listening on UDP %s:%u\n", options_.bindHost.c_str(), port);
        std::fflush(stdout);
        stop_ = false;
        thread_ = std::thread([this] { run(); });
        return true;
    }

    void stop() override {
        if (!thread_.joinable()) return;
        stop_ = true;
        thread_.join();
        server_.reset();
        transport_.reset();  // tells every connected peer goodbye
        if (sync_) sync_->stop();  // leaves the directory now rather than at its time-to-live
        sync_.reset();
        directory_.reset();
        std::printf("room: stopped\n");
    }

  private:
    // With a directory.url, this relay is one node of its region: registered before it serves.
    bool joinDirectory(room::RoomServerConfig& config, std::string* error) {
        auto settings = DirectorySettings::FromJson(options_.section("directory"));
        if (settings.url.empty()) return true;
        directory_ = MakeRoomDirectory(settings, error);
        if (!directory_) return false;
        room::DirectorySyncConfig dc;
        dc.node.id = settings.nodeId;
        dc.node.region = settings.region;
        dc.node.address = settings.publicAddress;
        dc.heartbeatMs = settings.heartbeatMs;
        dc.ttlMs = settings.ttlMs;
        dc.log = config.log;
        sync_ = std::make_shared<room::DirectorySync>(*directory_, dc);
        sync_->start();
        config.directory = sync_;
        std::printf("room: node %s of region %s, redirects come to %s\n", settings.nodeId.c_str(),
                    settings.region.c_str(), settings.publicAddress.c_str());
        return true;
    }

    void run() {
        int64_t nextTick = NowMs(), nextSnapshot = 0;
        while (!stop_) {
            int64_t now = NowMs();
            int wait = static_cast<int>(std::clamp<int64_t>(nextTick - now, 0, sendIntervalMs_));
            server_->receive(NowMs(), wait);
            now = NowMs();
            if (now >= nextTick) {
                server_->tick(now);
                server_->flush();
                nextTick = std::max(nextTick + sendIntervalMs_, now);
                if (now >= nextSnapshot) {
                    // The relay is single-threaded: the metrics thread reads a copy taken here.
                    std::lock_guard<std::mutex> lock(statsMutex_);
                    stats_ = server_->stats();
                    nextSnapshot = now + 1000;
                }
            }
        }
        server_->flush();
    }

  public:
    void metrics(std::string& out) const override {
        room::RoomServer::Stats s;
        {
            std::lock_guard<std::mutex> lock(statsMutex_);
            s = stats_;
        }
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
        ByReason(out, "orva_room_refused_total", "Requests refused, by reason.", s.refusedBy);
        ByReason(out, "orva_room_peers_dropped_total", "Peers disconnected by the relay, by reason.",
                 s.peersDroppedBy);
        out += "# HELP orva_room_dropped_total Messages dropped, by reason.\n"
               "# TYPE orva_room_dropped_total counter\n"
               "orva_room_dropped_total{reason=\"view_gone\"} " + std::to_string(s.droppedViewGone) + "\n"
               "orva_room_dropped_total{reason=\"not_owner\"} " + std::to_string(s.droppedNotOwner) + "\n";
    }

  private:
    ServerOptions options_;
    mutable std::mutex statsMutex_;
    room::RoomServer::Stats stats_;
    int sendIntervalMs_ = 10;
    std::unique_ptr<net::Transport> transport_;
    std::unique_ptr<room::RoomDirectory> directory_;
    std::shared_ptr<room::DirectorySync> sync_;
    std::unique_ptr<room::RoomServer> server_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace

std::unique_ptr<ServerModule> MakeRoomModule(const ServerOptions& options) {
    return std::make_unique<RoomModule>(options);
}

}  // namespace orva::server
