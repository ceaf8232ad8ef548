/*
 * Measures the round trip to every region at once, with one Probe and one connection per region.
 * The constructor opens the connections, and each update() steps the unfinished probes: Hello and
 * the first Ping go out on connecting, and each matching Pong triggers the next Ping. A probe ends
 * after enough rounds, on disconnection or on time-out, and finish() stores its lowest round trip
 * in results_. Probes and results share an index, so results keep the order the regions were given
 * in.
 */
#include "net/client/RegionPinger.h"

#include <cmath>

namespace orva::net {

// One region's connection and progress; bestMs stays -1 until a Pong matches, which is also the
// unreachable result.
struct RegionPinger::Probe {
    size_t index = 0;
    std::unique_ptr<Transport> transport;
    double startedMs = 0;
    double sentAtMs = 0;
    int32_t outstanding = -1;  // the ClientTime of the ping in flight; -1: none
    int rounds = 0;
    int bestMs = -1;
    bool finished = false;
};

RegionPinger::RegionPinger(std::vector<std::string> regions, Opener open, Clock clock, Options options)
    : options_(std::move(options)), clock_(std::move(clock)) {
    double now = clock_();
    for (size_t i = 0; i < regions.size(); ++i) {
        results_.push_back({regions[i], -1});
        auto p = std::make_unique<Probe>();
        p->index = i;
        p->startedMs = now;
        p->transport = open ? open(regions[i]) : nullptr;
        // With no transport the probe is finished from the start, so done() does not wait for it
        // and its result stays -1.
        if (!p->transport) p->finished = true;
        probes_.push_back(std::move(p));
    }
}

RegionPinger::~RegionPinger() {
    for (auto& p : probes_)
        if (p->transport) p->transport->disconnect(kServerPeer);
}

bool RegionPinger::done() const {
    for (const auto& p : probes_)
        if (!p->finished) return false;
    return true;
}

void RegionPinger::finish(Probe& p, int pingMs) {
    p.finished = true;
    results_[p.index].pingMs = pingMs;
    if (p.transport) {
        p.transport->disconnect(kServerPeer);
        p.transport->flush();
    }
}

void RegionPinger::update() {
    double now = clock_();
    for (auto& p : probes_)
        if (!p->finished) step(*p, now);
}

void RegionPinger::step(Probe& p, double now) {
    auto sendPing = [&] {
        // Milliseconds since the probe started, which keeps the value small enough for int32; the
        // Pong must echo it exactly. sentAtMs keeps the unrounded clock time for the measurement.
        p.outstanding = static_cast<int32_t>(std::lround(now - p.startedMs));
        p.sentAtMs = now;
        Message ping(Op::Ping);
        ping.set(Key::ClientTime, Value(p.outstanding));
        auto bytes = EncodeMessage(ping);
        std::vector<uint8_t> frame;
        AppendToFrame(frame, bytes.data(), bytes.size());
        p.transport->send(kServerPeer, Channel::Reliable, frame.data(), frame.size());
        p.transport->flush();
    };
    TransportEvent ev;
    std::vector<FrameSlice> slices;
    while (!p.finished && p.transport->poll(ev, 0)) {
        // A region that answered at least once keeps its best time even if the connection then
        // drops.
        if (ev.kind == TransportEvent::Kind::Disconnected) return finish(p, p.bestMs);
        if (ev.kind == TransportEvent::Kind::Connected) {
            Message hello(Op::Hello);
            hello.set(Key::ProtocolVersion, Value(kProtocolVersion))
                .set(Key::AppVersion, Value(options_.appVersion))
                .set(Key::Region, Value(results_[p.index].region));
            auto bytes = EncodeMessage(hello);
            std::vector<uint8_t> frame;
            AppendToFrame(frame, bytes.data(), bytes.size());
            p.transport->send(kServerPeer, Channel::Reliable, frame.data(), frame.size());
            // The first Ping follows Hello at once, without waiting for a reply.
            sendPing();
            continue;
        }
        // Anything malformed or unexpected from the relay is ignored; only a matching Pong counts.
        if (!SplitFrame(ev.data.data(), ev.data.size(), slices, nullptr, options_.limits)) continue;
        for (const FrameSlice& s : slices) {
            Message m;
            if (!DecodeMessage(s.data, s.size, m, nullptr, options_.limits) || m.op != Op::Pong) continue;
            const Value* echoed = m.find(Key::ClientTime);
            // Rejects a late or repeated echo, which would otherwise be timed against the wrong
            // send.
            if (!echoed || !echoed->is<int32_t>() || p.outstanding < 0 ||
                echoed->get<int32_t>() != p.outstanding)
                continue;
            // Both times are those of update() calls, so the result includes the wait for the next
            // call: sent at 1000 and seen at 1042 gives 42 ms.
            int rtt = static_cast<int>(std::lround(now - p.sentAtMs));
            p.bestMs = p.bestMs < 0 ? rtt : std::min(p.bestMs, rtt);
            p.outstanding = -1;
            if (++p.rounds >= options_.rounds) return finish(p, p.bestMs);
            sendPing();
            // The rest of this frame cannot answer the Ping just sent, so go back to polling.
            break;
        }
    }
    // Checked after polling, so a Pong already waiting still counts. Rounds completed before the
    // time-out also count.
    if (!p.finished && now - p.startedMs >= options_.timeoutMs) finish(p, p.bestMs);
}

std::string RegionPinger::best() const {
    const RegionPing* best = nullptr;
    // The strict comparison keeps the earlier region on a tie.
    for (const RegionPing& r : results_)
        if (r.reachable() && (!best || r.pingMs < best->pingMs)) best = &r;
    return best ? best->region : std::string();
}

std::string RegionPinger::summary() const {
    std::string out;
    for (const RegionPing& r : results_) {
        if (!out.empty()) out += ", ";
        out += r.region + (r.reachable() ? " " + std::to_string(r.pingMs) + " ms" : " unreachable");
    }
    return out;
}

}  // namespace orva::net
