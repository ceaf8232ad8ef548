#include "net/EnetTransport.h"

#include <enet/enet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace orva::net {

namespace {

constexpr size_t kChannels = kChannelCount;
constexpr enet_uint32 kGoodbye = 1;  // disconnect data of a deliberate close; a time-out carries 0

bool InitEnet(std::string* error) {
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] {
        ok = enet_initialize() == 0;
        if (ok) std::atexit(enet_deinitialize);
    });
    if (!ok && error) *error = "ENet failed to initialise";
    return ok;
}

int64_t NowUs() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// Bytes queued to one peer and not yet freed by ENet. Packets still queued when the peer goes keep it
// alive: it is freed with the last of them. Single-threaded like the endpoint.
struct Backlog {
    size_t bytes = 0;
    size_t refs = 1;  // the peer's entry, plus one per packet in ENet's hands
    void release() {
        if (--refs == 0) delete this;
    }
};

class EnetEndpoint : public Transport {
  public:
    EnetEndpoint(ENetHost* host, bool isServer) : host_(host), isServer_(isServer) {}
    ~EnetEndpoint() override {
        for (auto& [id, peer] : peers_) enet_peer_disconnect_now(peer.peer, kGoodbye);
        enet_host_flush(host_);
        enet_host_destroy(host_);  // frees every queued packet, and with the last, each backlog
        for (auto& [id, peer] : peers_) peer.backlog->release();
    }

    bool poll(TransportEvent& out, int timeoutMs) override {
        if (takeQueued(out)) return true;
        int64_t deadline = NowUs() + static_cast<int64_t>(std::max(0, timeoutMs)) * 1000;
        for (;;) {
            int64_t now = NowUs();
            int64_t due = lastServiceUs_ + serviceGapUs();
            if (now < due) {
                // Too soon to walk every peer again: let datagrams gather in the socket meanwhile.
                if (deadline <= now) return false;
                std::this_thread::sleep_for(std::chrono::microseconds(std::min(due, deadline) - now));
                continue;
            }
            service();
            if (takeQueued(out)) return true;
            now = NowUs();
            if (deadline <= now) return false;
            pollfd fd{socketFd(), POLLIN, 0};
            if (::poll(&fd, 1, static_cast<int>((deadline - now + 999) / 1000)) <= 0) return false;
        }
    }

    // One event ENet already holds, without touching the socket.
    bool takeQueued(TransportEvent& out) {
        if (held_) {
            held_ = false;
            std::swap(out, heldEvent_);
            return true;
        }
        ENetEvent ev;
        while (enet_host_check_events(host_, &ev) > 0)
            if (convert(ev, out)) return true;
        return false;
    }

    // Reads what the socket holds (up to 256 datagrams) and sends what is due (acknowledgements,
    // resends, pings); the events wait for takeQueued(). ENet walks every peer twice for it, so on a busy
    // server the calls are spaced by serviceGapUs(). ENet is given an event to fill: without one, a
    // peer's connection completes only when its event is taken, and whatever it sent in the same
    // burst is refused.
    void service() {
        lastServiceUs_ = NowUs();
        ENetEvent ev;
        if (!held_ && enet_host_service(host_, &ev, 0) > 0) held_ = convert(ev, heldEvent_);
    }

    // About 0.25 us per peer, at most 1 ms: nothing for a few peers; for thousands, each walk carries many
    // datagrams instead of one.
    int64_t serviceGapUs() const { return std::min<int64_t>(1000, static_cast<int64_t>(peers_.size()) / 4); }

    bool send(PeerId peer, Channel channel, const uint8_t* data, size_t size) override {
        auto it = peers_.find(peer);
        if (it == peers_.end()) return false;
        enet_uint32 flags = channel == Channel::Reliable ? ENET_PACKET_FLAG_RELIABLE : 0;
        ENetPacket* packet = enet_packet_create(data, size, flags);
        if (!packet) return false;
        // ENet frees a packet once it is acknowledged (or sent, when unreliable); until then it counts.
        Backlog* backlog = it->second.backlog;
        backlog->bytes += size;
        ++backlog->refs;
        packet->userData = backlog;
        packet->freeCallback = [](ENetPacket* p) {
            auto* b = static_cast<Backlog*>(p->userData);
            b->bytes -= p->dataLength;
            b->release();
        };
        if (enet_peer_send(it->second.peer, static_cast<enet_uint8>(channel), packet) != 0) {
            enet_packet_destroy(packet);
            return false;
        }
        return true;
    }

    void flush() override { enet_host_flush(host_); }

    void disconnect(PeerId peer) override {
        auto it = peers_.find(peer);
        if (it == peers_.end()) return;
        it->second.peer->data = nullptr;
        enet_peer_disconnect_later(it->second.peer, kGoodbye);
        forget(it);
    }

    size_t pendingBytes(PeerId peer) const override {
        auto it = peers_.find(peer);
        return it == peers_.end() ? 0 : it->second.backlog->bytes;
    }

    int socketFd() const { return static_cast<int>(host_->socket); }

    // A client's pending connection attempt is tracked like a peer so that a refusal is reported.
    void adoptPending(ENetPeer* peer) {
        peer->data = reinterpret_cast<void*>(static_cast<uintptr_t>(kServerPeer) + 1);
        peers_[kServerPeer] = {peer, new Backlog};
    }

  private:
    struct PeerEntry {
        ENetPeer* peer = nullptr;
        Backlog* backlog = nullptr;
    };

    void forget(std::unordered_map<PeerId, PeerEntry>::iterator it) {
        it->second.backlog->release();
        peers_.erase(it);
    }

    // True when `ev` is one to hand out (it is then in `out`).
    bool convert(ENetEvent& ev, TransportEvent& out) {
        switch (ev.type) {
            case ENET_EVENT_TYPE_CONNECT: {
                PeerId id = isServer_ ? nextPeer_++ : kServerPeer;
                // ENet's throttle drops unreliable packets whenever the round trip wobbles; state
                // streams are small and already batched, so only real loss should drop them.
                enet_peer_throttle_configure(ev.peer, ENET_PEER_PACKET_THROTTLE_INTERVAL, 0, 0);
                ev.peer->data = reinterpret_cast<void*>(static_cast<uintptr_t>(id) + 1);
                auto [it, fresh] = peers_.try_emplace(id);
                if (fresh) it->second.backlog = new Backlog;
                it->second.peer = ev.peer;
                out.kind = TransportEvent::Kind::Connected;
                out.timedOut = false;
                out.peer = id;
                out.data.clear();
                return true;
            }
            case ENET_EVENT_TYPE_DISCONNECT: {
                if (!ev.peer->data) return false;  // one we closed ourselves
                PeerId id = idOf(ev.peer);
                ev.peer->data = nullptr;
                if (auto it = peers_.find(id); it != peers_.end()) forget(it);
                out.kind = TransportEvent::Kind::Disconnected;
                out.timedOut = ev.data != kGoodbye;
                out.peer = id;
                out.data.clear();
                return true;
            }
            case ENET_EVENT_TYPE_RECEIVE: {
                if (!ev.peer->data) {
                    enet_packet_destroy(ev.packet);
                    return false;
                }
                out.kind = TransportEvent::Kind::Received;
                out.timedOut = false;
                out.peer = idOf(ev.peer);
                // An unknown channel id (a peer may ask for more) counts as plain unreliable.
                out.channel = ev.channelID < kChannels ? static_cast<Channel>(ev.channelID) : Channel::Unreliable;
                out.data.assign(ev.packet->data, ev.packet->data + ev.packet->dataLength);
                enet_packet_destroy(ev.packet);
                return true;
            }
            default:
                return false;
        }
    }

    static PeerId idOf(ENetPeer* p) { return static_cast<PeerId>(reinterpret_cast<uintptr_t>(p->data) - 1); }
    ENetHost* host_;
    bool isServer_;
    PeerId nextPeer_ = 1;
    int64_t lastServiceUs_ = INT64_MIN / 2;
    std::unordered_map<PeerId, PeerEntry> peers_;
    bool held_ = false;  // heldEvent_ came out of service() and is handed out first
    TransportEvent heldEvent_;

    friend class MultiHostEndpoint;
};

// Several server hosts as one transport. A peer's id carries its host: id = local id * hosts + host.
class MultiHostEndpoint : public Transport {
  public:
    explicit MultiHostEndpoint(std::vector<std::unique_ptr<EnetEndpoint>> hosts) : hosts_(std::move(hosts)) {
        for (auto& h : hosts_) fds_.push_back({h->socketFd(), POLLIN, 0});
    }

    bool poll(TransportEvent& out, int timeoutMs) override {
        // What the hosts already hold goes first: servicing a host walks all its peers, so a host
        // is serviced only once none has anything left.
        if (take(out)) return true;
        int64_t deadline = NowUs() + static_cast<int64_t>(std::max(0, timeoutMs)) * 1000;
        for (;;) {
            int64_t now = NowUs();
            int64_t due = lastServiceUs_ + gapUs();
            if (now < due) {
                if (deadline <= now) return false;
                std::this_thread::sleep_for(std::chrono::microseconds(std::min(due, deadline) - now));
                continue;
            }
            lastServiceUs_ = now;
            for (auto& h : hosts_) h->service();
            if (take(out)) return true;
            now = NowUs();
            if (deadline <= now) return false;
            for (auto& f : fds_) f.revents = 0;
            if (::poll(fds_.data(), fds_.size(), static_cast<int>((deadline - now + 999) / 1000)) <= 0)
                return false;
        }
    }
    bool send(PeerId peer, Channel channel, const uint8_t* data, size_t size) override {
        return hosts_[peer % hosts_.size()]->send(peer / hosts_.size(), channel, data, size);
    }
    void flush() override {
        for (auto& h : hosts_) h->flush();
    }
    size_t pendingBytes(PeerId peer) const override {
        return hosts_[peer % hosts_.size()]->pendingBytes(peer / hosts_.size());
    }
    void disconnect(PeerId peer) override { hosts_[peer % hosts_.size()]->disconnect(peer / hosts_.size()); }

  private:
    // The hosts' peers together set the gap, as one host with all of them would.
    int64_t gapUs() const {
        size_t peers = 0;
        for (auto& h : hosts_) peers += h->peers_.size();
        return std::min<int64_t>(1000, static_cast<int64_t>(peers) / 4);
    }

    // One queued event from the hosts in turn, so a busy host cannot starve the others.
    bool take(TransportEvent& out) {
        for (size_t k = 0; k < hosts_.size(); ++k) {
            size_t i = (next_ + k) % hosts_.size();
            if (hosts_[i]->takeQueued(out)) {
                out.peer = out.peer * static_cast<PeerId>(hosts_.size()) + static_cast<PeerId>(i);
                next_ = (i + 1) % hosts_.size();
                return true;
            }
        }
        return false;
    }

    std::vector<std::unique_ptr<EnetEndpoint>> hosts_;
    std::vector<pollfd> fds_;
    size_t next_ = 0;
    int64_t lastServiceUs_ = INT64_MIN / 2;
};

// A server host whose socket shares its port with the others (SO_REUSEPORT), bound to addr.
ENetHost* CreateSharedHost(const ENetAddress& addr, size_t maxPeers) {
    ENetHost* h = enet_host_create(nullptr, maxPeers, kChannels, 0, 0);
    if (!h) return nullptr;
    int yes = 1;
    if (::setsockopt(h->socket, SOL_SOCKET, SO_REUSEPORT, &yes, sizeof yes) != 0 ||
        enet_socket_bind(h->socket, &addr) != 0 || enet_socket_get_address(h->socket, &h->address) != 0) {
        enet_host_destroy(h);
        return nullptr;
    }
    return h;
}

// True when nothing holds the port: a plain bind fails on a port held even by SO_REUSEPORT sockets,
// so the shared hosts never join another server's group on the same port.
bool PortFree(const ENetAddress& addr) {
    ENetSocket s = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
    if (s == ENET_SOCKET_NULL) return false;
    bool ok = enet_socket_bind(s, &addr) == 0;
    enet_socket_destroy(s);
    return ok;
}

std::unique_ptr<Transport> ListenShared(ENetAddress addr, const EnetOptions& options, std::string* error,
                                        const std::string& shown, uint16_t* boundPort) {
    auto fail = [&] {
        if (error) *error = "cannot bind UDP " + shown + ":" + std::to_string(addr.port);
        return nullptr;
    };
    if (addr.port != 0 && !PortFree(addr)) return fail();
    std::vector<std::unique_ptr<EnetEndpoint>> hosts;
    for (int i = 0; i < options.hosts; ++i) {
        ENetHost* h = CreateSharedHost(addr, options.maxPeers);
        if (!h) return fail();
        if (i == 0) addr.port = h->address.port;  // port 0: the others join the one the first got
        if (options.socketBufferBytes > 0) {
            enet_socket_set_option(h->socket, ENET_SOCKOPT_RCVBUF, options.socketBufferBytes);
            enet_socket_set_option(h->socket, ENET_SOCKOPT_SNDBUF, options.socketBufferBytes);
        }
        hosts.push_back(std::make_unique<EnetEndpoint>(h, true));
    }
    if (boundPort) *boundPort = addr.port;
    return std::make_unique<MultiHostEndpoint>(std::move(hosts));
}

}  // namespace

std::unique_ptr<Transport> ListenEnet(const std::string& host, uint16_t port, const EnetOptions& options,
                                      std::string* error, uint16_t* boundPort) {
    if (!InitEnet(error)) return nullptr;
    ENetAddress addr;
    addr.port = port;
    if (host.empty() || host == "0.0.0.0") {
        addr.host = ENET_HOST_ANY;
    } else if (enet_address_set_host_ip(&addr, host.c_str()) != 0 &&
               enet_address_set_host(&addr, host.c_str()) != 0) {
        if (error) *error = "cannot resolve " + host;
        return nullptr;
    }
    if (options.hosts > 1) return ListenShared(addr, options, error, host, boundPort);
    ENetHost* h = enet_host_create(&addr, options.maxPeers, kChannels, 0, 0);
    if (!h) {
        if (error) *error = "cannot bind UDP " + host + ":" + std::to_string(port);
        return nullptr;
    }
    if (options.socketBufferBytes > 0) {
        enet_socket_set_option(h->socket, ENET_SOCKOPT_RCVBUF, options.socketBufferBytes);
        enet_socket_set_option(h->socket, ENET_SOCKOPT_SNDBUF, options.socketBufferBytes);
    }
    if (boundPort) {
        ENetAddress bound;
        *boundPort = enet_socket_get_address(h->socket, &bound) == 0 ? bound.port : port;
    }
    return std::make_unique<EnetEndpoint>(h, true);
}

std::unique_ptr<Transport> ConnectEnet(const std::string& host, uint16_t port, std::string* error) {
    if (!InitEnet(error)) return nullptr;
    ENetAddress addr;
    addr.port = port;
    if (enet_address_set_host_ip(&addr, host.c_str()) != 0 &&
        enet_address_set_host(&addr, host.c_str()) != 0) {
        if (error) *error = "cannot resolve " + host;
        return nullptr;
    }
    ENetHost* h = enet_host_create(nullptr, 1, kChannels, 0, 0);
    if (!h) {
        if (error) *error = "cannot create UDP socket";
        return nullptr;
    }
    ENetPeer* peer = enet_host_connect(h, &addr, kChannels, 0);
    if (!peer) {
        enet_host_destroy(h);
        if (error) *error = "cannot start connection";
        return nullptr;
    }
    auto ep = std::make_unique<EnetEndpoint>(h, false);
    ep->adoptPending(peer);
    return ep;
}

}  // namespace orva::net
