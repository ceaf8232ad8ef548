#include "net/EnetTransport.h"

#include <enet/enet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <vector>
#include <memory>
#include <mutex>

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

class EnetEndpoint : public Transport {
  public:
    EnetEndpoint(ENetHost* host, bool isServer) : host_(host), isServer_(isServer) {}
    ~EnetEndpoint() override {
        for (auto& [id, peer] : peers_) enet_peer_disconnect_now(peer, kGoodbye);
        enet_host_flush(host_);
        enet_host_destroy(host_);
    }

    bool poll(TransportEvent& out, int timeoutMs) override {
        ENetEvent ev;
        // Events already received are handed out first: each enet_host_service walks every peer to
        // send, so calling it once per event costs O(peers) per packet on a busy server.
        while (enet_host_check_events(host_, &ev) > 0 ||
               enet_host_service(host_, &ev, static_cast<enet_uint32>(timeoutMs < 0 ? 0 : timeoutMs)) > 0) {
            timeoutMs = 0;
            switch (ev.type) {
                case ENET_EVENT_TYPE_CONNECT: {
                    PeerId id = isServer_ ? nextPeer_++ : kServerPeer;
                    // ENet's throttle drops unreliable packets whenever the round trip wobbles; state
                    // streams are small and already batched, so only real loss should drop them.
                    enet_peer_throttle_configure(ev.peer, ENET_PEER_PACKET_THROTTLE_INTERVAL, 0, 0);
                    ev.peer->data = reinterpret_cast<void*>(static_cast<uintptr_t>(id) + 1);
                    peers_[id] = ev.peer;
                    out.kind = TransportEvent::Kind::Connected;
                    out.timedOut = false;
                    out.peer = id;
                    out.data.clear();
                    return true;
                }
                case ENET_EVENT_TYPE_DISCONNECT: {
                    if (!ev.peer->data) continue;  // one we closed ourselves
                    PeerId id = idOf(ev.peer);
                    ev.peer->data = nullptr;
                    peers_.erase(id);
                    pending_.erase(id);
                    out.kind = TransportEvent::Kind::Disconnected;
                    out.timedOut = ev.data != kGoodbye;
                    out.peer = id;
                    out.data.clear();
                    return true;
                }
                case ENET_EVENT_TYPE_RECEIVE: {
                    if (!ev.peer->data) {
                        enet_packet_destroy(ev.packet);
                        continue;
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
                    continue;
            }
        }
        return false;  // a failed connection attempt surfaces above as a disconnect of the pending peer
    }

    bool send(PeerId peer, Channel channel, const uint8_t* data, size_t size) override {
        auto it = peers_.find(peer);
        if (it == peers_.end()) return false;
        enet_uint32 flags = channel == Channel::Reliable ? ENET_PACKET_FLAG_RELIABLE : 0;
        ENetPacket* packet = enet_packet_create(data, size, flags);
        if (!packet) return false;
        // ENet frees a packet once it is acknowledged (or sent, when unreliable); until then it counts.
        auto& counter = pending_[peer];
        if (!counter) counter = std::make_shared<size_t>(0);
        *counter += size;
        packet->userData = new std::shared_ptr<size_t>(counter);
        packet->freeCallback = [](ENetPacket* p) {
            auto* c = static_cast<std::shared_ptr<size_t>*>(p->userData);
            **c -= p->dataLength;
            delete c;
        };
        if (enet_peer_send(it->second, static_cast<enet_uint8>(channel), packet) != 0) {
            enet_packet_destroy(packet);
            return false;
        }
        return true;
    }

    void flush() override { enet_host_flush(host_); }

    void disconnect(PeerId peer) override {
        auto it = peers_.find(peer);
        if (it == peers_.end()) return;
        it->second->data = nullptr;
        enet_peer_disconnect_later(it->second, kGoodbye);
        peers_.erase(it);
        pending_.erase(peer);
    }

    size_t pendingBytes(PeerId peer) const override {
        auto it = pending_.find(peer);
        return it == pending_.end() ? 0 : *it->second;
    }

    int socketFd() const { return static_cast<int>(host_->socket); }

    // A client's pending connection attempt is tracked like a peer so that a refusal is reported.
    void adoptPending(ENetPeer* peer) {
        peer->data = reinterpret_cast<void*>(static_cast<uintptr_t>(kServerPeer) + 1);
        peers_[kServerPeer] = peer;
    }

  private:
    static PeerId idOf(ENetPeer* p) { return static_cast<PeerId>(reinterpret_cast<uintptr_t>(p->data) - 1); }
    ENetHost* host_;
    bool isServer_;
    PeerId nextPeer_ = 1;
    std::map<PeerId, ENetPeer*> peers_;
    std::map<PeerId, std::shared_ptr<size_t>> pending_;  // shared with the packets still queued
};

// Several server hosts as one transport. A peer's id carries its host: id = local id * hosts + host.
class MultiHostEndpoint : public Transport {
  public:
    explicit MultiHostEndpoint(std::vector<std::unique_ptr<EnetEndpoint>> hosts) : hosts_(std::move(hosts)) {
        for (auto& h : hosts_) fds_.push_back({h->socketFd(), POLLIN, 0});
    }

    bool poll(TransportEvent& out, int timeoutMs) override {
        if (take(out)) return true;
        if (timeoutMs <= 0) return false;
        for (auto& f : fds_) f.revents = 0;
        if (::poll(fds_.data(), fds_.size(), timeoutMs) <= 0) return false;
        return take(out);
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
    // One event from the hosts in turn, so a busy host cannot starve the others.
    bool take(TransportEvent& out) {
        for (size_t k = 0; k < hosts_.size(); ++k) {
            size_t i = (next_ + k) % hosts_.size();
            if (hosts_[i]->poll(out, 0)) {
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
