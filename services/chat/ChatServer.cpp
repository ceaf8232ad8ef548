/*
 * Serves chat clients over TCP from one thread: a poll loop reads bytes, decodes them into frames
 * for the chat service, and sends what the service hands back through the output interface. Events
 * from the bus arrive on another thread, so they pass through a locked inbox, and an eventfd wakes
 * the loop for them. Connections are only marked dead during a round and are erased at its end,
 * which keeps pointers to them valid until then. Starting builds store, writer, loop and bus in
 * order of dependence; stopping ends the loop's thread before taking them down.
 */
#include "services/chat/ChatServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>

#include "services/chat/MemoryChatHistoryStore.h"
#include "services/chat/PostgresChatHistoryStore.h"
#include "services/chat/SqliteChatHistoryStore.h"

namespace orva::services::chat {

using namespace net::chat;

namespace {
constexpr auto kCloseLinger = std::chrono::seconds(2);  // a closing peer that stops reading is cut off
constexpr size_t kReadBudgetBytes = 256 * 1024;         // per connection per poll round, for fairness
}  // namespace

// Belongs to the loop's thread once that runs. RequestStop and PostBusEvent are the exceptions:
// they touch just the atomic flag, the locked inbox and the wake descriptor.
class ChatServer::Loop : public ChatOutput {
  public:
    // service_ is the first member, so the others do not exist yet while it is constructed; its
    // constructor may keep *this but must not call it.
    Loop(ChatServiceConfig config, ChatHistoryStore& store) : service_(std::move(config), store, *this) {}
    ~Loop() override {
        for (auto& [id, c] : conns_) ::close(c->fd);
        if (listenFd_ >= 0) ::close(listenFd_);
        if (wakeFd_ >= 0) ::close(wakeFd_);
    }

    bool Bind(const std::string& host, int port, int& boundPort, std::string* error);
    void Run();
    void RequestStop() {
        // Set before the write, so the loop sees it when it wakes. The write's result can be
        // ignored, as poll returns within 100 ms anyway.
        stop_ = true;
        uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(wakeFd_, &one, sizeof one);
    }

    void Send(ConnectionId id, const SharedBytes& frame) override;
    void Close(ConnectionId id) override;

    void SetBus(ChatBus* bus) {
        bus_ = bus;
        service_.SetBus(bus);
    }
    // From the bus's own thread: queued for the loop, within a byte budget like a client's backlog.
    void PostBusEvent(std::vector<uint8_t> payload) {
        {
            std::lock_guard<std::mutex> lock(inboxMutex_);
            if (inboxBytes_ + payload.size() > service_.Config().limits.maxPendingSendBytes) {
                // Counted here and reported by DrainBus, one log line for a whole round of drops.
                ++inboxDropped_;
                return;
            }
            // Added before the move, which leaves payload without its bytes.
            inboxBytes_ += payload.size();
            inbox_.push_back(std::move(payload));
        }
        uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(wakeFd_, &one, sizeof one);
    }

  private:
    void DrainBus();

    // Goes from open to closing to dead, or straight from open to dead. Dead without closing means
    // that the service has yet to be told, which Sweep relies on.
    struct Conn {
        int fd = -1;
        ConnectionId id = 0;
        ChatFrameDecoder decoder;
        std::deque<std::pair<SharedBytes, size_t>> out;  // frame and bytes of it already written
        // Bytes in out not yet written; Send raises it and Flush lowers it by what the socket
        // took.
        size_t pendingBytes = 0;
        Clock::time_point openedAt, lastReceived;
        Clock::time_point closingSince;
        bool closing = false;  // the service is done with it: flush, then close
        bool dead = false;     // gone; removed after the current round
        explicit Conn(size_t maxFrame) : decoder(maxFrame) {}
    };

    void Log(ChatLogLevel level, const std::string& text) { service_.Config().log(level, text); }
    void Accept();
    void Read(Conn& c);
    void Flush(Conn& c);
    void Drop(Conn& c, const char* why);
    void Sweep();
    void CheckIdle();
    Conn* Find(ConnectionId id) {
        auto it = conns_.find(id);
        return it == conns_.end() ? nullptr : it->second.get();
    }

    ChatService service_;
    // Held by pointer so that a Conn keeps its address when the map grows; Run's order list
    // depends on that.
    std::unordered_map<ConnectionId, std::unique_ptr<Conn>> conns_;
    int listenFd_ = -1;
    int wakeFd_ = -1;
    std::atomic<bool> stop_{false};
    ConnectionId nextId_ = 1;
    Clock::time_point acceptPausedUntil_;
    ChatBus* bus_ = nullptr;
    // Guards the inbox and its two counters, which the bus thread shares with the loop.
    std::mutex inboxMutex_;
    std::deque<std::vector<uint8_t>> inbox_;
    size_t inboxBytes_ = 0;
    size_t inboxDropped_ = 0;
};

// Swaps the inbox out under the lock, so the bus thread can go on posting while the service works
// through the events. Runs once per poll round, which also gives the bus its tick when nothing has
// arrived.
void ChatServer::Loop::DrainBus() {
    std::deque<std::vector<uint8_t>> events;
    size_t dropped = 0;
    {
        std::lock_guard<std::mutex> lock(inboxMutex_);
        events.swap(inbox_);
        inboxBytes_ = 0;
        std::swap(dropped, inboxDropped_);
    }
    if (dropped)
        Log(ChatLogLevel::Error, "chat bus: " + std::to_string(dropped) + " events dropped, this node fell behind");
    for (auto& e : events) service_.OnBusEvent(e);
    if (bus_) bus_->Tick();
}

// Tries the resolved addresses in turn and keeps the first that both binds and listens. With port
// 0 the system picks a free port, and boundPort tells the caller which.
bool ChatServer::Loop::Bind(const std::string& host, int port, int& boundPort, std::string* error) {
    wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd_ < 0) return *error = std::string("eventfd: ") + std::strerror(errno), false;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // AI_PASSIVE matters when host is empty: the null name then resolves to the wildcard
    // addresses.
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* res = nullptr;
    std::string service = std::to_string(port);
    if (int rc = ::getaddrinfo(host.empty() ? nullptr : host.c_str(), service.c_str(), &hints, &res); rc != 0)
        return *error = "cannot resolve " + host + ": " + gai_strerror(rc), false;
    std::string lastError = "no address";
    for (addrinfo* a = res; a; a = a->ai_next) {
        int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        // Lets a restarted server bind its port while old connections are still in TIME_WAIT.
        int yes = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (::bind(fd, a->ai_addr, a->ai_addrlen) == 0 && ::listen(fd, 256) == 0) {
            listenFd_ = fd;
            break;
        }
        // Saved before the close, which may overwrite errno.
        lastError = std::strerror(errno);
        ::close(fd);
    }
    ::freeaddrinfo(res);
    if (listenFd_ < 0) return *error = "cannot listen on " + host + ":" + service + ": " + lastError, false;
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
    boundPort = addr.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port)
                                           : ntohs(reinterpret_cast<sockaddr_in*>(&addr)->sin_port);
    return true;
}

// Each round rebuilds the poll list: slot 0 is the wake descriptor, slot 1 the listener, and slot
// i + 2 belongs to order[i]. The list and order must be filled in step.
void ChatServer::Loop::Run() {
    std::vector<pollfd> fds;
    std::vector<Conn*> order;
    while (!stop_) {
        fds.clear();
        order.clear();
        fds.push_back({wakeFd_, POLLIN, 0});
        // Out of descriptors, the listening socket stays readable; look at it again a little later.
        bool acceptPaused = Clock::now() < acceptPausedUntil_;
        // A paused listener keeps its slot with no events requested, so the indexes behind it do
        // not shift.
        fds.push_back({listenFd_, short(acceptPaused ? 0 : POLLIN), 0});
        for (auto& [id, c] : conns_) {
            // A closing connection is no longer read, just flushed.
            short events = c->closing ? 0 : POLLIN;
            if (!c->out.empty()) events |= POLLOUT;
            fds.push_back({c->fd, events, 0});
            order.push_back(c.get());
        }
        // The timeout bounds how late idle checks and the bus tick can be on a quiet server. After
        // EINTR the revents are still 0 and the round simply finds nothing ready.
        int n = ::poll(fds.data(), fds.size(), 100);
        if (n < 0 && errno != EINTR) {
            Log(ChatLogLevel::Error, std::string("poll: ") + std::strerror(errno));
            break;
        }
        if (fds[0].revents & POLLIN) {
            uint64_t v;
            // One read sets the eventfd counter back to 0, however many wakeups were written
            // since.
            [[maybe_unused]] auto r = ::read(wakeFd_, &v, sizeof v);
        }
        // New connections join conns_ but not order, so they are first polled in the next round.
        if (fds[1].revents & POLLIN) Accept();
        for (size_t i = 0; i < order.size(); ++i) {
            Conn& c = *order[i];
            short re = fds[i + 2].revents;
            // Handling an earlier connection may have dropped this one, for example when a frame
            // sent to it exceeded its backlog.
            if (c.dead) continue;
            if (re & (POLLIN | POLLHUP | POLLERR)) Read(c);
            if (!c.dead && (re & POLLOUT)) Flush(c);
        }
        DrainBus();
        CheckIdle();
        // Comes last, so connections that died in any of the steps before are removed in the same
        // round.
        Sweep();
    }
    service_.CloseAll(ChatErrorCode::ServerStopping);
    // One last attempt that does not block, so a client that has stopped reading cannot hold up
    // the shutdown.
    for (auto& [id, c] : conns_) Flush(*c);
}

// Takes waiting connections until accept4 fails, normally with EAGAIN because the listener does
// not block.
void ChatServer::Loop::Accept() {
    for (;;) {
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                Log(ChatLogLevel::Error, std::string("cannot accept connections: ") + std::strerror(errno));
                // Without the pause poll would return at once each round and fill the log with
                // this error.
                acceptPausedUntil_ = Clock::now() + std::chrono::milliseconds(200);
            }
            return;
        }
        if (conns_.size() >= service_.Config().limits.maxConnections) {
            auto frame = EncodeChatFrame(ChatOp::Disconnect,
                                         {{"code", net::Value(int32_t(ChatErrorCode::ServerFull))}});
            // A single attempt to give the reason: the socket is closed right after, and the
            // service does not hear of this client.
            [[maybe_unused]] auto w = ::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            ::close(fd);
            Log(ChatLogLevel::Warning, "connection refused: server full");
            continue;
        }
        // Sends small frames at once instead of holding them back to be merged.
        int yes = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        auto c = std::make_unique<Conn>(service_.Config().limits.maxFrameBytes);
        c->fd = fd;
        c->id = nextId_++;
        c->openedAt = c->lastReceived = Clock::now();
        // Copied before c is moved away. The entry goes into the map before OnOpen, because the
        // service may send or close right there and Find has to succeed.
        ConnectionId id = c->id;
        conns_.emplace(id, std::move(c));
        service_.OnOpen(id);
    }
}

void ChatServer::Loop::Read(Conn& c) {
    uint8_t buf[16 * 1024];
    size_t total = 0;
    // Sixteen full buffers of 16 KB use up the 256 KB budget. What is left in the socket makes
    // poll report it again in the next round.
    while (total < kReadBudgetBytes && !c.closing && !c.dead) {
        ssize_t n = ::recv(c.fd, buf, sizeof buf, MSG_DONTWAIT);
        // The peer has closed its side; a null reason drops the connection without a log line.
        if (n == 0) return Drop(c, nullptr);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return;
            return Drop(c, std::strerror(errno));
        }
        total += static_cast<size_t>(n);
        // Any bytes count as activity, even part of a frame.
        c.lastReceived = Clock::now();
        c.decoder.Append(buf, static_cast<size_t>(n));
        std::vector<uint8_t> body;
        std::string error;
        // The service may close the connection from inside any frame; stop reading it then.
        while (!c.closing && !c.dead) {
            // One read may bring several frames or a fragment; on NeedMore the next read appends
            // to what the decoder has.
            auto r = c.decoder.Next(body, &error);
            if (r == ChatFrameDecoder::Result::NeedMore) break;
            if (r == ChatFrameDecoder::Result::Error) {
                service_.OnMalformed(c.id, error);
                break;
            }
            ChatFrame frame;
            if (!DecodeChatFrame(body.data(), body.size(), frame, &error)) {
                service_.OnMalformed(c.id, error);
                break;
            }
            service_.OnFrame(c.id, frame);
        }
    }
}

// Appends to the connection's queue and writes right away if nothing was waiting. Otherwise the
// socket was full, and the loop flushes in order once poll reports it writable.
void ChatServer::Loop::Send(ConnectionId id, const SharedBytes& frame) {
    Conn* c = Find(id);
    if (!c || c->dead || c->closing) return;
    bool wasIdle = c->out.empty();
    c->out.emplace_back(frame, 0);
    c->pendingBytes += frame->size();
    // The new frame counts too: with a limit of 1000 and 900 pending, one of 101 bytes drops the
    // connection.
    if (c->pendingBytes > service_.Config().limits.maxPendingSendBytes) return Drop(*c, "reader too slow");
    if (wasIdle) Flush(*c);
}

// Frames queued earlier still go out, while Send refuses new ones from here on. What does not fit
// now is flushed by the loop until the linger time runs out.
void ChatServer::Loop::Close(ConnectionId id) {
    Conn* c = Find(id);
    if (!c || c->dead) return;
    c->closing = true;
    c->closingSince = Clock::now();
    Flush(*c);
}

void ChatServer::Loop::Flush(Conn& c) {
    while (!c.out.empty()) {
        // Both names refer into the queue's front entry, so they must not be used after pop_front.
        // If 600 of 1000 bytes are taken, the offset stays at 600 and the next call continues
        // there.
        auto& [frame, offset] = c.out.front();
        ssize_t n = ::send(c.fd, frame->data() + offset, frame->size() - offset, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return;
            return Drop(c, std::strerror(errno));
        }
        offset += static_cast<size_t>(n);
        c.pendingBytes -= static_cast<size_t>(n);
        if (offset == frame->size()) c.out.pop_front();
    }
    // Reached with an empty queue only. Shutting down the sending side lets the peer read to the
    // end; Sweep then closes the descriptor.
    if (c.closing) {
        ::shutdown(c.fd, SHUT_WR);
        c.dead = true;
    }
}

// Only marks the connection, so callers further up may still hold a reference to it. Repeated
// calls do nothing, which leaves the first reason in the log.
void ChatServer::Loop::Drop(Conn& c, const char* why) {
    if (c.dead) return;
    if (why) Log(ChatLogLevel::Warning, "connection " + std::to_string(c.id) + " dropped: " + why);
    c.dead = true;
    // Told later, in Sweep, so the service never hears of a drop in the middle of its own fan-out.
}

void ChatServer::Loop::CheckIdle() {
    auto now = Clock::now();
    auto idle = std::chrono::milliseconds(service_.Config().limits.idleTimeoutMs);
    // Counts from the opening, whatever the client sends: with a limit of 10 seconds, one that
    // keeps talking but does not log in is still listed.
    auto login = std::chrono::milliseconds(service_.Config().limits.loginTimeoutMs);
    // Collected first, so the service is called after the walk over conns_ has ended.
    std::vector<ConnectionId> idleIds;
    for (auto& [id, c] : conns_) {
        if (c->dead) continue;
        if (c->closing) {
            if (now - c->closingSince > kCloseLinger) c->dead = true;
        } else if (now - c->lastReceived > idle || (now - c->openedAt > login && !service_.IsLoggedIn(id))) {
            idleIds.push_back(id);
        }
    }
    for (auto id : idleIds) service_.OnIdle(id);
}

void ChatServer::Loop::Sweep() {
    // Telling the service may send to others and drop them too, so repeat until nothing is left.
    for (bool again = true; again;) {
        again = false;
        for (auto it = conns_.begin(); it != conns_.end();) {
            Conn& c = *it->second;
            if (!c.dead) {
                ++it;
                continue;
            }
            // A closing connection was ended by the service itself and needs no OnClosed.
            bool serviceKnows = !c.closing;
            // Copied because the erase destroys c.
            ConnectionId id = c.id;
            ::close(c.fd);
            it = conns_.erase(it);
            if (serviceKnows) {
                service_.OnClosed(id);
                again = true;
                break;
            }
        }
    }
}

ChatServer::ChatServer(ChatServerConfig config) : config_(std::move(config)) {}

ChatServer::~ChatServer() {
    Stop();
}

bool ChatServer::Start(std::string* error) {
    if (running_) return true;
    const std::string& db = config_.databasePath;
    // Two connections to one history: the writer thread's, and the chat thread's for reads, so a
    // channel's first subscriber does not wait behind a batch being written.
    if (db.empty()) {
        // reader_ stays null here: a second memory store would be empty, so reads go through the
        // store being written.
        store_ = std::make_unique<MemoryChatHistoryStore>();
    } else if (db.rfind("postgresql://", 0) == 0 || db.rfind("postgres://", 0) == 0) {
        auto pg = std::make_unique<PostgresChatHistoryStore>(db);
        auto reader = std::make_unique<PostgresChatHistoryStore>(db);
        // If either fails, both are freed on return and the members stay as they were.
        if (!pg->Open(error) || !reader->Open(error)) return false;
        store_ = std::move(pg);
        reader_ = std::move(reader);
    } else {
        auto sqlite = std::make_unique<SqliteChatHistoryStore>(config_.databasePath);
        auto reader = std::make_unique<SqliteChatHistoryStore>(config_.databasePath);
        if (!sqlite->Open(error) || !reader->Open(error)) return false;
        store_ = std::move(sqlite);
        reader_ = std::move(reader);
    }
    {
        ChatHistoryWriterConfig w;
        w.maxQueueBytes = config_.historyQueueBytes;
        w.log = config_.service.log;
        // HistoryStats may run on another thread and reads writer_ under the same lock.
        std::lock_guard<std::mutex> lock(writerMutex_);
        writer_ = std::make_unique<ChatHistoryWriter>(*store_, reader_ ? *reader_ : *store_, std::move(w));
    }
    loop_ = std::make_unique<Loop>(config_.service, *writer_);
    if (!loop_->Bind(config_.bindHost, config_.port, port_, error)) {
        loop_.reset();
        return false;
    }
    // The bus starts after Bind, because PostBusEvent writes to the wake descriptor created there.
    // Events that arrive before the loop runs wait in the inbox.
    if (!config_.redisUrl.empty()) {
        RedisChatBusConfig bus;
        bus.url = config_.redisUrl;
        bus.password = config_.redisPassword;
        bus.nodeId = config_.nodeId;
        bus.log = config_.service.log;
        if (!bus.log) bus.log = [](ChatLogLevel, const std::string& text) { std::printf("%s\n", text.c_str()); };
        // The callback holds a plain pointer, so the bus has to be destroyed before the loop, here
        // on failure as well as in Stop.
        Loop* loop = loop_.get();
        bus_ = std::make_unique<RedisChatBus>(std::move(bus),
                                              [loop](std::vector<uint8_t> e) { loop->PostBusEvent(std::move(e)); });
        if (!bus_->Start(error)) {
            bus_.reset();
            loop_.reset();
            return false;
        }
        // Needs no lock, as the loop's thread does not exist yet.
        loop_->SetBus(bus_.get());
    }
    running_ = true;
    thread_ = std::thread([this] { loop_->Run(); });
    return true;
}

bool ChatServer::BusSubscribed() const {
    return bus_ && bus_->Subscribed();
}

ChatHistoryStats ChatServer::HistoryStats() const {
    std::lock_guard<std::mutex> lock(writerMutex_);
    return writer_ ? writer_->Stats() : ChatHistoryStats{};
}

// Takes things down in reverse order of use. Once the loop's thread is joined nothing calls the
// service any more, and the loop goes before the writer that its service refers to.
void ChatServer::Stop() {
    if (!running_) return;
    loop_->RequestStop();
    thread_.join();
    bus_.reset();  // its thread posts to the loop, so it goes first
    loop_.reset();
    // Every message a client saw delivered is written before the server goes.
    if (writer_) writer_->Stop();
    {
        // Held just for the removal; the writer has already drained outside the lock, so
        // HistoryStats could answer meanwhile.
        std::lock_guard<std::mutex> lock(writerMutex_);
        writer_.reset();
    }
    // The stores go after the writer, which keeps references to them.
    reader_.reset();
    store_.reset();
    running_ = false;
}

}  // namespace orva::services::chat
