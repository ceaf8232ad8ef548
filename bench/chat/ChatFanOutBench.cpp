// Messages delivered per second to a channel of 100 subscribers on loopback TCP: the chat service
// next to a bare fan-out relay written here as the baseline, both measured in the same run.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "net/ChatProtocol.h"
#include "services/chat/ChatServer.h"

using namespace orva::net;
using namespace orva::net::chat;
using namespace orva::services::chat;

namespace {

constexpr int kSubscribers = 100;
constexpr int kMessagesPerBatch = 200;
// Reader r serves sockets r, r + 4, r + 8 and so on, so 100 subscribers make 25 sockets for each
// thread.
constexpr int kReaders = 4;

// Returns a connected, blocking socket that the caller must close, or -1 after closing the failed
// one itself.
int ConnectTo(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    // Without Nagle's algorithm, small writes go out at once instead of waiting for earlier data
    // to be acknowledged.
    int yes = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    return fd;
}

// Loops because send may take only part of the buffer. MSG_NOSIGNAL turns a closed peer into an
// error return rather than a SIGPIPE. A failure is not reported here; during a batch it shows up
// as missing deliveries, when WaitFor times out.
void SendAll(int fd, const std::vector<uint8_t>& bytes) {
    size_t at = 0;
    while (at < bytes.size()) {
        ssize_t n = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (n <= 0) return;
        at += static_cast<size_t>(n);
    }
}

// Blocks until one whole frame arrived on fd; false on a closed socket.
bool ReadFrame(int fd, ChatFrameDecoder& decoder) {
    std::vector<uint8_t> body;
    std::string error;
    for (;;) {
        // The decoder is asked before the socket, since an earlier recv may have brought more than
        // one frame. Reading first could block while a complete frame is already buffered.
        auto r = decoder.Next(body, &error);
        if (r == ChatFrameDecoder::Result::Frame) return true;
        if (r == ChatFrameDecoder::Result::Error) return false;
        uint8_t buf[4096];
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return false;
        decoder.Append(buf, static_cast<size_t>(n));
    }
}

// The subscribers' side: sockets, and one thread counting every frame that reaches any of them.
class Subscribers {
  public:
    // Connects the subscribers one by one and starts the readers last: fds_ and decoders_ have no
    // lock, and growing them could move elements a reader is using.
    bool Open(int port, bool chatLogin) {
        for (int i = 0; i < kSubscribers; ++i) {
            int fd = ConnectTo(port);
            if (fd < 0) return false;
            fds_.push_back(fd);
            decoders_.emplace_back(16 * 1024 * 1024);
            if (!chatLogin) continue;
            SendAll(fd, EncodeChatFrame(ChatOp::Connect, {{"app", Value("bench")},
                                                          {"version", Value("1")},
                                                          {"user", Value("user" + std::to_string(i))},
                                                          {"protocol", Value(kChatProtocolVersion)}}));
            SendAll(fd,
                    EncodeChatFrame(ChatOp::Subscribe, {{"channels", Value(ValueArray{Value("Lobby")})}}));
            // Two requests went out, so two frames are awaited on this thread. They are consumed
            // here and never reach delivered_.
            if (!ReadFrame(fd, decoders_.back()) || !ReadFrame(fd, decoders_.back())) return false;
        }
        // Several readers, so the subscribers' side is not what limits either relay.
        for (int r = 0; r < kReaders; ++r) readers_.emplace_back([this, r] { Count(r); });
        return true;
    }
    // The readers are joined before the sockets close, so none polls a closed descriptor. The 20
    // ms poll time-out in Count bounds how long an idle reader takes to see stop_.
    ~Subscribers() {
        stop_ = true;
        for (auto& t : readers_) t.join();
        for (int fd : fds_) ::close(fd);
    }
    // Needs a successful Open first, as front() on an empty vector is undefined.
    int Publisher() const { return fds_.front(); }  // also a subscriber, as in the real lobby
    // Waits until `target` frames were counted; false after the time-out.
    bool WaitFor(int64_t target) {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Spins without sleeping, so no wake-up delay enters the measured time. The deadline is
        // checked only while the count is short, so a target already reached returns true even
        // when late.
        while (delivered_.load() < target)
            if (std::chrono::steady_clock::now() > end) return false;
        return true;
    }
    int64_t Delivered() const { return delivered_.load(); }

  private:
    // Each reader touches only the sockets and decoders of its own stride, so they need no lock;
    // delivered_ is the shared total and is atomic.
    void Count(int reader) {
        std::vector<pollfd> polls;
        std::vector<size_t> index;
        for (size_t i = reader; i < fds_.size(); i += kReaders) {
            polls.push_back({fds_[i], POLLIN, 0});
            index.push_back(i);
        }
        std::vector<uint8_t> body;
        std::string error;
        uint8_t buf[65536];
        while (!stop_) {
            if (::poll(polls.data(), polls.size(), 20) <= 0) continue;
            for (size_t i = 0; i < polls.size(); ++i) {
                if (!(polls[i].revents & POLLIN)) continue;
                // One read per ready socket and pass. Whatever exceeds the buffer keeps the socket
                // readable, so the next poll returns at once.
                ssize_t n = ::recv(polls[i].fd, buf, sizeof buf, MSG_DONTWAIT);
                if (n <= 0) continue;
                auto& decoder = decoders_[index[i]];
                decoder.Append(buf, static_cast<size_t>(n));
                // Frames are summed locally and added once per read, which keeps the readers from
                // contending on the atomic for every frame. A partial frame stays in the decoder
                // until its rest arrives.
                int64_t frames = 0;
                while (decoder.Next(body, &error) == ChatFrameDecoder::Result::Frame) ++frames;
                delivered_ += frames;
            }
        }
    }
    std::vector<int> fds_;
    std::vector<ChatFrameDecoder> decoders_;
    std::vector<std::thread> readers_;
    std::atomic<bool> stop_{false};
    // Grows over all batches and is never reset, so targets are set relative to its current value.
    std::atomic<int64_t> delivered_{0};
};

// The baseline: a poll loop that copies each frame it reads to every connection, and nothing more.
class BareFanOut {
  public:
    // The zero port in addr lets the kernel pick a free one, which getsockname reads back.
    // Listening begins before the thread starts, so clients may connect as soon as the constructor
    // returns.
    BareFanOut() {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(listen_, 256);
        socklen_t len = sizeof addr;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { Run(); });
    }
    ~BareFanOut() {
        stop_ = true;
        thread_.join();
        for (auto& c : conns_) ::close(c.fd);
        ::close(listen_);
    }
    int Port() const { return port_; }

  private:
    struct Conn {
        int fd;
        ChatFrameDecoder in{64 * 1024};
        // Bytes the socket has not accepted yet, oldest first.
        std::vector<uint8_t> out;
    };
    // Only this thread touches conns_ while it runs. The poll list is rebuilt on each pass with
    // the listener at index 0, so conns_[i] belongs to polls[i + 1].
    void Run() {
        std::vector<uint8_t> body;
        std::string error;
        uint8_t buf[65536];
        while (!stop_) {
            std::vector<pollfd> polls{{listen_, POLLIN, 0}};
            // POLLOUT is requested only with output pending; an idle socket is nearly always
            // writable and would turn the loop into a busy spin.
            for (auto& c : conns_) polls.push_back({c.fd, short(POLLIN | (c.out.empty() ? 0 : POLLOUT)), 0});
            if (::poll(polls.data(), polls.size(), 20) <= 0) continue;
            if (polls[0].revents & POLLIN) {
                int fd;
                while ((fd = ::accept4(listen_, nullptr, nullptr, SOCK_NONBLOCK)) >= 0) {
                    int yes = 1;
                    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
                    conns_.push_back(Conn{fd, ChatFrameDecoder(64 * 1024), {}});
                }
            }
            // Connections accepted in this pass have no poll entry yet. With 3 polled and 2 new,
            // polls holds 4 entries and conns_ 5, so the loop handles 0 to 2 and leaves the new
            // ones to the next pass.
            for (size_t i = 0; i + 1 < polls.size() && i < conns_.size(); ++i) {
                if (polls[i + 1].revents & POLLIN) {
                    ssize_t n = ::recv(conns_[i].fd, buf, sizeof buf, MSG_DONTWAIT);
                    if (n > 0) {
                        conns_[i].in.Append(buf, static_cast<size_t>(n));
                        while (conns_[i].in.Next(body, &error) == ChatFrameDecoder::Result::Frame) {
                            uint32_t size = static_cast<uint32_t>(body.size());
                            // The sender gets its own copy too, so one message yields 100
                            // deliveries.
                            for (auto& c : conns_) {
                                auto* p = reinterpret_cast<uint8_t*>(&size);
                                c.out.insert(c.out.end(), p, p + 4);
                                c.out.insert(c.out.end(), body.begin(), body.end());
                                Flush(c);
                            }
                        }
                    }
                }
                if (polls[i + 1].revents & POLLOUT) Flush(conns_[i]);
            }
        }
    }
    // Sends what the kernel takes without blocking and keeps the remainder for the next frame or
    // POLLOUT. On an error the buffer stays as it was.
    static void Flush(Conn& c) {
        ssize_t n = ::send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) c.out.erase(c.out.begin(), c.out.begin() + n);
    }
    int listen_ = -1;
    int port_ = 0;
    std::vector<Conn> conns_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
};

std::vector<uint8_t> Batch() {
    std::vector<uint8_t> all;
    for (int i = 0; i < kMessagesPerBatch; ++i) {
        auto f = EncodeChatFrame(
            ChatOp::Publish,
            {{"channel", Value("Lobby")}, {"message", Value("hello lobby, message " + std::to_string(i))}});
        all.insert(all.end(), f.begin(), f.end());
    }
    return all;
}

// Publishes one batch and returns the seconds until every subscriber had all of it.
double TimeBatch(Subscribers& subs, const std::vector<uint8_t>& batch) {
    // The target is a sum over all subscribers: on the bare relay the first batch waits for 200 *
    // 100 = 20000 frames, the second for 40000.
    int64_t target = subs.Delivered() + int64_t(kMessagesPerBatch) * kSubscribers;
    auto start = std::chrono::steady_clock::now();
    SendAll(subs.Publisher(), batch);
    if (!subs.WaitFor(target)) return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// state.range(0): 0 keeps history in memory, 1 in a SQLite file as orva-server does.
void BM_ChatFanOut100(benchmark::State& state) {
    ChatServerConfig config;
    // The process id keeps the directories of simultaneous runs apart.
    auto dbDir = std::filesystem::temp_directory_path() / ("orva-chat-bench-" + std::to_string(::getpid()));
    if (state.range(0) == 1) {
        std::filesystem::create_directories(dbDir);
        config.databasePath = (dbDir / "chat.db").string();
    }
    config.service.log = [](ChatLogLevel, const std::string&) {};
    // One connection publishes 200 messages in a burst, so the limits are raised far beyond that
    // to keep throttling out of the result.
    config.service.limits.messagesPerSecond = 1e9;
    config.service.limits.burstMessages = 1e9;
    ChatServer server(config);
    std::string error;
    if (!server.Start(&error)) return state.SkipWithError(error.c_str());
    BareFanOut bare;
    // Declared after both relays and so destroyed before them: readers stop and client sockets
    // close while the relays still exist.
    Subscribers chatSubs, bareSubs;
    if (!chatSubs.Open(server.Port(), true) || !bareSubs.Open(bare.Port(), false))
        return state.SkipWithError("cannot connect subscribers");
    auto batch = Batch();
    double chatSeconds = 0, bareSeconds = 0;
    for (auto _ : state) {
        double c = TimeBatch(chatSubs, batch);
        double b = TimeBatch(bareSubs, batch);
        if (c < 0 || b < 0) return state.SkipWithError("deliveries timed out");
        chatSeconds += c;
        bareSeconds += b;
        // Only the chat batch counts as the iteration's time; the bare batch appears in the
        // counters alone.
        state.SetIterationTime(c);
    }
    // Both relays deliver the same number, 20 * 200 * 100 = 400000 over 20 iterations, so the
    // ratio below needs only the seconds: 2 s for chat against 1 s bare gives 0.5.
    double delivered = double(state.iterations()) * kMessagesPerBatch * kSubscribers;
    state.counters["chat_deliveries_per_s"] = delivered / chatSeconds;
    state.counters["bare_deliveries_per_s"] = delivered / bareSeconds;
    state.counters["chat_vs_bare"] = bareSeconds / chatSeconds;  // 1.0 = as fast as the bare relay
    // The server stops before its database directory is removed. For argument 0 the directory was
    // not created, and remove_all accepts a missing path.
    server.Stop();
    std::filesystem::remove_all(dbDir);
}
BENCHMARK(BM_ChatFanOut100)->Arg(0)->Arg(1)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
