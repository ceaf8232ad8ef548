/*
 * Simulates client-server links in memory, on a clock that moves only through advance. The
 * endpoints from listen and connect share one Impl, which holds the clock, the random generator,
 * the inboxes and the links. A send computes an arrival time from the link's conditions and queues
 * an event in the receiver's inbox; poll hands out what is due by nowMs, so callers alternate
 * sends, advance and polls. Closing one side queues a Disconnected for the other, and the link
 * record stays until both sides are closed. Nothing is locked, so one network belongs on one
 * thread.
 */
#include "net/LoopbackTransport.h"

#include <algorithm>
#include <map>
#include <random>

namespace orva::net {

namespace {

struct Direction {
    LinkConditions conditions;
    double lastReliableAtMs = 0;  // reliable datagrams never overtake each other
    double openAtMs = 0;          // nothing arrives before the connection does
    // Per unreliable channel: datagrams older than the last delivered one are stale.
    uint64_t nextSequence[kChannelCount] = {};
    uint64_t lastDelivered[kChannelCount] = {};
};

struct Link {
    uint32_t client = 0, server = 0;  // endpoint ids
    PeerId serverSidePeer = 0;
    Direction up, down;  // client -> server, server -> client
    bool clientOpen = true, serverOpen = true;
    size_t downPendingBytes = 0;  // sent by the server, not yet polled by the client
};

// The link is held by id, not pointer, because its record may be erased while events still wait;
// poll skips those.
struct Pending {
    TransportEvent event;
    uint32_t link = 0;
    bool sequenced = false;
    uint64_t sequence = 0;
};

struct Endpoint {
    bool isServer = false;
    std::string address;
    PeerId nextPeer = 1;
    std::map<PeerId, uint32_t> peers;  // peer id -> link id
    // Keyed by arrival time, then by a network-wide counter, so events due at the same moment come
    // out in the order they were queued.
    std::multimap<std::pair<double, uint64_t>, Pending> inbox;
};

}  // namespace

struct LoopbackNetwork::Impl {
    std::mt19937_64 rng;
    double nowMs = 0;
    uint64_t order = 0;
    // Endpoints and links draw ids from this one counter; starting at 1 leaves 0 to mean none.
    uint32_t nextId = 1;
    std::map<uint32_t, Endpoint> endpoints;
    std::map<uint32_t, Link> links;
    Counters counters;

    explicit Impl(uint64_t seed) : rng(seed) {}

    double uniform(double hi) { return hi <= 0 ? 0 : std::uniform_real_distribution<double>(0, hi)(rng); }
    // At 0 percent nothing is drawn from rng, so a link without loss, reordering or jitter does
    // not disturb the random sequence the other links see.
    bool chance(double percent) { return percent > 0 && uniform(100) < percent; }

    void enqueue(uint32_t endpoint, double atMs, Pending p) {
        auto it = endpoints.find(endpoint);
        if (it == endpoints.end()) return;
        it->second.inbox.emplace(std::make_pair(atMs, order++), std::move(p));
    }

    // Sends from `from` over `link`; returns false when that side is closed.
    bool send(uint32_t from, uint32_t linkId, Channel ch, const uint8_t* data, size_t size) {
        auto it = links.find(linkId);
        if (it == links.end()) return false;
        Link& l = it->second;
        bool fromClient = l.client == from;
        // Both sides must be open: once the receiver has closed, the sender gets false even before
        // it polls the Disconnected.
        if (!(fromClient ? l.clientOpen : l.serverOpen) || !(fromClient ? l.serverOpen : l.clientOpen))
            return false;
        Direction& d = fromClient ? l.up : l.down;
        const LinkConditions& c = d.conditions;
        ++counters.sent;
        Pending p;
        p.event.kind = TransportEvent::Kind::Received;
        p.event.peer = fromClient ? l.serverSidePeer : kServerPeer;
        p.event.channel = ch;
        p.event.data.assign(data, data + size);
        p.link = linkId;
        double at = nowMs + c.latencyMs + uniform(c.jitterMs);
        if (ch == Channel::Reliable) {
            // With latency 50, jitter 10 and retransmitMs 0, a resend costs 2 x 50 + 10 + 10 = 120
            // ms, so two losses in a row add 240.
            double rto = c.retransmitMs > 0 ? c.retransmitMs : 2 * c.latencyMs + c.jitterMs + 10;
            // The cap ends the loop even at 100 percent loss: the datagram then arrives 30
            // timeouts late.
            for (int attempt = 0; attempt < 30 && chance(c.lossPercent); ++attempt) {
                at += rto;
                ++counters.retransmitted;
            }
            // If sends at 0 and 5 ms draw arrivals 170 and 55, both become due at 170, and the
            // queue order keeps the first one ahead.
            at = std::max({at, d.lastReliableAtMs, d.openAtMs});
            d.lastReliableAtMs = at;
        } else {
            // A lost datagram still returns true, as on a real network. Returning here also keeps
            // its bytes out of downPendingBytes, which no poll would take off again.
            if (chance(c.lossPercent)) return ++counters.dropped, true;
            // With latency 50 and jitter 10 this adds up to 2 x 50 + 10 + 1 = 111 ms. A datagram
            // overtaken this way is dropped as stale once a newer one has been polled.
            if (chance(c.reorderPercent)) at += uniform(2 * c.latencyMs + c.jitterMs + 1);
            at = std::max(at, d.openAtMs);
            p.sequenced = true;
            p.sequence = ++d.nextSequence[static_cast<size_t>(ch)];
        }
        if (!fromClient) l.downPendingBytes += size;
        enqueue(fromClient ? l.server : l.client, at, std::move(p));
        return true;
    }

    // Closes `from`'s side; the other side hears of it after everything reliable already sent, or
    // (timedOut) after timeoutMs with nothing more delivered from `from`.
    void close(uint32_t from, uint32_t linkId, bool timedOut = false, double timeoutMs = 0) {
        auto it = links.find(linkId);
        if (it == links.end()) return;
        Link& l = it->second;
        bool fromClient = l.client == from;
        bool& mine = fromClient ? l.clientOpen : l.serverOpen;
        bool& theirs = fromClient ? l.serverOpen : l.clientOpen;
        if (!mine) return;
        mine = false;
        if (fromClient) {
            auto ep = endpoints.find(l.server);
            if (ep != endpoints.end()) ep->second.peers.erase(l.serverSidePeer);
        }
        if (theirs) {
            Direction& d = fromClient ? l.up : l.down;
            // Resends can push lastReliableAtMs past the plain latency: with reliable data due at
            // 170, a close at 10 over latency 50 is also due at 170 and, queued later, comes out
            // after the data.
            double at =
                timedOut ? nowMs + timeoutMs : std::max(nowMs + d.conditions.latencyMs, d.lastReliableAtMs);
            Pending p;
            p.event.kind = TransportEvent::Kind::Disconnected;
            p.event.timedOut = timedOut;
            p.event.peer = fromClient ? l.serverSidePeer : kServerPeer;
            p.link = linkId;
            enqueue(fromClient ? l.server : l.client, at, std::move(p));
        } else {
            // The other side closed first, so there is no one to tell; its Disconnected, if still
            // unread here, is skipped by poll because the link is gone.
            links.erase(it);
        }
    }

    bool poll(uint32_t id, TransportEvent& out) {
        auto ep = endpoints.find(id);
        if (ep == endpoints.end()) return false;
        auto& inbox = ep->second.inbox;
        while (!inbox.empty() && inbox.begin()->first.first <= nowMs) {
            Pending p = std::move(inbox.begin()->second);
            inbox.erase(inbox.begin());
            auto lit = links.find(p.link);
            if (lit == links.end()) continue;
            Link& l = lit->second;
            bool atClient = l.client == id;
            // Taken off before the checks below, so datagrams that are then discarded leave the
            // backlog too.
            if (atClient && p.event.kind == TransportEvent::Kind::Received)
                l.downPendingBytes -= p.event.data.size();
            bool& open = atClient ? l.clientOpen : l.serverOpen;
            if (!open) continue;
            if (p.event.kind == TransportEvent::Kind::Disconnected) {
                open = false;
                if (!atClient) ep->second.peers.erase(l.serverSidePeer);
                // Erasing the link ends the life of l and open; code after this point must not use
                // them.
                if (!l.clientOpen && !l.serverOpen) links.erase(lit);
            } else if (p.sequenced) {
                Direction& d = atClient ? l.down : l.up;
                uint64_t& last = d.lastDelivered[static_cast<size_t>(p.event.channel)];
                // If 1, 3 and 2 arrive in that order, 1 and 3 are delivered; when 2 comes, last is
                // 3, so it is dropped.
                if (p.sequence <= last) {
                    ++counters.dropped;
                    continue;
                }
                last = p.sequence;
            }
            if (p.event.kind == TransportEvent::Kind::Received) ++counters.delivered;
            out = std::move(p.event);
            return true;
        }
        return false;
    }

    void destroyEndpoint(uint32_t id) {
        // Ids are collected first because close may erase from links, which would break a loop
        // over it.
        std::vector<uint32_t> mine;
        for (auto& [lid, l] : links)
            if (l.client == id || l.server == id) mine.push_back(lid);
        for (uint32_t lid : mine) close(id, lid);
        endpoints.erase(id);
        // A link whose other side is still open must stay, since poll needs its record to deliver
        // the queued Disconnected.
        for (uint32_t lid : mine) {
            auto it = links.find(lid);
            if (it != links.end() && !it->second.clientOpen && !it->second.serverOpen) links.erase(it);
        }
    }
};

namespace {

// The shared pointer keeps Impl alive when the LoopbackNetwork is destroyed before its endpoints.
class LoopbackEndpoint : public Transport {
  public:
    LoopbackEndpoint(std::shared_ptr<LoopbackNetwork::Impl> net, uint32_t id)
        : net_(std::move(net)), id_(id) {}
    ~LoopbackEndpoint() override { net_->destroyEndpoint(id_); }

    // The int is ignored: waiting could not help, as the clock stands still until advance is
    // called.
    bool poll(TransportEvent& event, int) override { return net_->poll(id_, event); }

    bool send(PeerId peer, Channel channel, const uint8_t* data, size_t size) override {
        uint32_t link = linkOf(peer);
        return link && net_->send(id_, link, channel, data, size);
    }

    // This side gets no Disconnected of its own, and poll discards whatever the link still has in
    // its inbox.
    void disconnect(PeerId peer) override {
        if (uint32_t link = linkOf(peer)) net_->close(id_, link);
    }

    size_t pendingBytes(PeerId peer) const override {
        uint32_t link = linkOf(peer);
        auto it = net_->links.find(link);
        return link && it != net_->links.end() && it->second.client != id_ ? it->second.downPendingBytes : 0;
    }

    uint32_t linkOf(PeerId peer) const {
        auto ep = net_->endpoints.find(id_);
        if (ep == net_->endpoints.end()) return 0;
        if (ep->second.isServer) {
            auto it = ep->second.peers.find(peer);
            return it == ep->second.peers.end() ? 0 : it->second;
        }
        if (peer != kServerPeer) return 0;
        for (auto& [lid, l] : net_->links)
            if (l.client == id_) return lid;
        return 0;
    }

    uint32_t id() const { return id_; }

  private:
    std::shared_ptr<LoopbackNetwork::Impl> net_;
    uint32_t id_;
};

}  // namespace

LoopbackNetwork::LoopbackNetwork(uint64_t seed) : impl_(std::make_shared<Impl>(seed)) {}
LoopbackNetwork::~LoopbackNetwork() = default;

double LoopbackNetwork::nowMs() const {
    return impl_->nowMs;
}
void LoopbackNetwork::advance(double ms) {
    impl_->nowMs += std::max(0.0, ms);
}
LoopbackNetwork::Counters LoopbackNetwork::counters() const {
    return impl_->counters;
}

std::unique_ptr<Transport> LoopbackNetwork::listen(const std::string& address) {
    for (auto& [id, ep] : impl_->endpoints)
        if (ep.isServer && ep.address == address) return nullptr;
    uint32_t id = impl_->nextId++;
    Endpoint& ep = impl_->endpoints[id];
    ep.isServer = true;
    ep.address = address;
    return std::make_unique<LoopbackEndpoint>(impl_, id);
}

std::unique_ptr<Transport> LoopbackNetwork::connect(const std::string& address, LinkConditions up,
                                                    LinkConditions down) {
    uint32_t id = impl_->nextId++;
    impl_->endpoints[id];
    uint32_t server = 0;
    for (auto& [sid, ep] : impl_->endpoints)
        if (ep.isServer && ep.address == address) server = sid;
    uint32_t linkId = impl_->nextId++;
    Link& l = impl_->links[linkId];
    l.client = id;
    l.server = server;
    l.up.conditions = up;
    l.down.conditions = down;
    if (!server) {
        // With the server side marked closed, sends fail at once, and polling the Disconnected
        // erases the link.
        l.serverOpen = false;
        Pending p;
        p.event.kind = TransportEvent::Kind::Disconnected;
        p.link = linkId;
        impl_->enqueue(id, impl_->nowMs, std::move(p));
        return std::make_unique<LoopbackEndpoint>(impl_, id);
    }
    Endpoint& s = impl_->endpoints[server];
    l.serverSidePeer = s.nextPeer++;
    s.peers[l.serverSidePeer] = linkId;
    // The handshake takes one trip each way without jitter or loss: with up 30 and down 20, the
    // server sees Connected after 30 ms and the client after 50.
    double atServer = impl_->nowMs + up.latencyMs;
    double atClient = atServer + down.latencyMs;
    // A client may send or disconnect right after connect; these floors keep the result from being
    // due before Connected, which wins a tie because it is queued first.
    l.up.openAtMs = l.up.lastReliableAtMs = atServer;
    l.down.openAtMs = l.down.lastReliableAtMs = atClient;
    Pending toServer;
    toServer.event.kind = TransportEvent::Kind::Connected;
    toServer.event.peer = l.serverSidePeer;
    toServer.link = linkId;
    impl_->enqueue(server, atServer, std::move(toServer));
    Pending toClient;
    toClient.event.kind = TransportEvent::Kind::Connected;
    toClient.link = linkId;
    impl_->enqueue(id, atClient, std::move(toClient));
    return std::make_unique<LoopbackEndpoint>(impl_, id);
}

void LoopbackNetwork::vanish(Transport& client, double timeoutMs) {
    auto* ep = dynamic_cast<LoopbackEndpoint*>(&client);
    if (!ep) return;
    for (auto& [lid, l] : impl_->links)
        if (l.client == ep->id()) {
            // What it had in flight is lost with it.
            auto server = impl_->endpoints.find(l.server);
            // A named copy: clang 14 cannot capture a structured binding.
            auto linkId = lid;
            if (server != impl_->endpoints.end())
                std::erase_if(server->second.inbox, [&](const auto& kv) { return kv.second.link == linkId; });
            // close may erase the link the loop stands on, so the return must follow directly.
            impl_->close(ep->id(), lid, true, timeoutMs);
            return;
        }
}

void LoopbackNetwork::setConditions(Transport& client, LinkConditions up, LinkConditions down) {
    auto* ep = dynamic_cast<LoopbackEndpoint*>(&client);
    if (!ep) return;
    for (auto& [lid, l] : impl_->links)
        if (l.client == ep->id()) l.up.conditions = up, l.down.conditions = down;
}

}  // namespace orva::net
