// Load driver for the room relay over loopback UDP: C clients in rooms of N, each sending a 30-byte
// state update 10 times a second, against orva-server's relay and against a bare ENet forwarder
// measured in the same run. Reports delivery, relay CPU, memory per client and latency.
#include <enet/enet.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "net/Message.h"
#include "net/StateStream.h"

using namespace orva::net;

namespace {

// Update() writes 12 bytes of time and sequence number at the front, so this must not drop below
// 12.
constexpr size_t kUpdateBytes = 30;
constexpr int kUpdatesPerSecond = 10;
// With --voice on every client also talks: one 42-byte voice frame (a 16 kbit/s Opus frame and its
// sequence number) every 20 ms on the voice channel.
constexpr size_t kVoiceBytes = 42;
constexpr int kVoiceFramesPerSecond = 50;
// Channel 0 carries reliable traffic, 1 unreliable updates and 2 voice.
constexpr size_t kChannels = 3;

// Sender and receiver are threads of the same process, so one steady clock serves both ends and
// latency needs no clock matching.
int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// ---- the baseline: forwards each packet to the other members of the sender's room, nothing else ----

int RunForwarder(uint16_t port, int socketBufferBytes) {
    enet_initialize();
    ENetAddress addr{ENET_HOST_ANY, port};
    // Replaces ENET_HOST_ANY, so the forwarder listens on loopback alone.
    enet_address_set_host_ip(&addr, "127.0.0.1");
    // 4095 is the most peers one ENet host can hold; the two zeros leave bandwidth unlimited.
    ENetHost* host = enet_host_create(&addr, 4095, kChannels, 0, 0);
    if (!host) return std::fprintf(stderr, "forwarder: cannot bind %u\n", port), 1;
    if (socketBufferBytes > 0) {
        enet_socket_set_option(host->socket, ENET_SOCKOPT_RCVBUF, socketBufferBytes);
        enet_socket_set_option(host->socket, ENET_SOCKOPT_SNDBUF, socketBufferBytes);
    }
    // The peers belong to the host; the lists merely point at its slots.
    std::map<uint32_t, std::vector<ENetPeer*>> rooms;
    ENetEvent ev;
    for (;;) {
        // Zero means 5 ms passed without an event and a negative value means an error; both go
        // round again.
        if (enet_host_service(host, &ev, 5) <= 0) continue;
        // A peer that left before naming a room has null data and is in no list.
        if (ev.type == ENET_EVENT_TYPE_DISCONNECT && ev.peer->data) {
            auto& members = rooms[static_cast<uint32_t>(reinterpret_cast<uintptr_t>(ev.peer->data) - 1)];
            // ENet reuses peer slots, so a stale pointer here would send this room's traffic to a
            // later connection.
            std::erase(members, ev.peer);
        } else if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
            if (!ev.peer->data) {  // the first packet names the room
                uint32_t room = 0;
                // A packet shorter than four bytes leaves the sender in room 0.
                if (ev.packet->dataLength >= 4) std::memcpy(&room, ev.packet->data, 4);
                // The room is stored plus one so that room 0 becomes 1 and can be told from null,
                // which means no room yet.
                ev.peer->data = reinterpret_cast<void*>(static_cast<uintptr_t>(room) + 1);
                rooms[room].push_back(ev.peer);
                // The naming packet is consumed here and not forwarded.
                enet_packet_destroy(ev.packet);
                continue;
            }
            auto& members = rooms[static_cast<uint32_t>(reinterpret_cast<uintptr_t>(ev.peer->data) - 1)];
            // One copy of the payload serves the whole room, since ENet counts references to a
            // packet. Of the incoming flags just the reliable one is carried over.
            ENetPacket* out = enet_packet_create(ev.packet->data, ev.packet->dataLength,
                                                 ev.packet->flags & ENET_PACKET_FLAG_RELIABLE);
            for (ENetPeer* m : members)
                if (m != ev.peer) enet_peer_send(m, ev.channelID, out);
            // If no send took the packet, for instance because the sender is alone in its room,
            // the count is still zero and it must be freed here. Otherwise ENet frees it after its
            // last use.
            if (out->referenceCount == 0) enet_packet_destroy(out);
            enet_packet_destroy(ev.packet);
        }
    }
}

// ---- the clients ----

struct Options {
    // Counts per relay thread: main multiplies them by the thread count, so 1000 with two threads
    // runs 2000 clients.
    std::vector<int> clients{500, 1000, 2000, 3000, 4000};
    std::vector<int> roomSizes{8, 16};
    std::vector<std::string> modes{"forwarder", "relay"};
    std::vector<bool> reliability{false, true};
    std::vector<bool> voice{false};
    // Length of the measured window, without the joining, warm-up and draining around it.
    double seconds = 3;
    int threads = 4;
    int relayCore = -1;  // -1: the last core
    int sendIntervalMs = 30;
    int socketBufferBytes = 0;           // relay; 0 keeps orva-server's setting
    int hosts = 1;                       // relay: ENet hosts sharing its port (room.hosts)
    std::vector<int> relayThreads{1};    // relay threads (room.threads); clients are per thread
    int driverThreadPeers = 1000;        // at most this many clients per driver thread
    std::string baselineServer;          // a second orva-server run beside the first, one thread only
    int nice = 0;                        // of the relay and the driver threads (below 0 needs root)
    std::string serverLog;               // the relay's output is appended here; else it is dropped
    int forwarderSocketBufferBytes = 0;  // 0 keeps ENet's default, as the baseline is usually quoted
    std::string serverBin;
};

// State shared by RunPoint and its driver threads. The plain fields are set before the threads
// start and stay fixed afterwards; what changes during a run is atomic.
struct Shared {
    int nice = 0;
    bool relay = true;
    int relayThreads = 1;  // room r lives on the thread at port + r % relayThreads
    uint16_t port = 0;
    bool reliable = false;
    bool voice = false;
    int roomSize = 8;
    int total = 0;
    // One flag per room, set when the room's first client has joined; the other members wait for
    // it before asking to join.
    std::vector<std::atomic<bool>> roomReady;
    std::atomic<int> joined{0};
    std::atomic<bool> sending{false}, stop{false}, counting{false};
    // With the start at INT64_MAX no send time falls inside the window until RunPoint opens it,
    // and the end stays out of reach until RunPoint closes it.
    std::atomic<int64_t> windowStartNs{INT64_MAX}, windowEndNs{INT64_MAX};  // updates sent in here count
    // Atomics cannot be moved, so the vector gets its final size here.
    explicit Shared(size_t rooms) : roomReady(rooms) {}
};

struct Client {
    int index = 0;
    ENetPeer* peer = nullptr;
    // The stage also becomes -1 after a disconnect or a failed reconnect; nothing is sent from
    // that stage.
    int stage = 0;  // 0 connecting, 1 welcomed, 2 join sent, 3 in room, 4 redirected
    int32_t actor = 0;
    uint16_t redirectPort = 0;  // the relay thread a Redirect named
    int32_t hops = 0;
    int64_t nextSendNs = 0, nextVoiceNs = 0;
    uint32_t seq = 0;
    bool joined = false, failed = false;  // each client's failure is counted once
};

// Each driver thread writes its own instance without locking, and RunPoint adds them up after
// joining the threads.
struct ThreadStats {
    uint64_t sent = 0, delivered = 0, failures = 0, voiceSent = 0, voiceHeard = 0, redirects = 0;
    // Buckets 0 to 19999 cover latencies below 2000 ms, and bucket 20000 takes the rest.
    std::vector<uint32_t> histogram = std::vector<uint32_t>(20001, 0);  // 0.1 ms buckets, last = overflow
    std::map<std::string, uint64_t> failedBy;  // what each failure was, printed beside the point
    void fail(const std::string& why, uint64_t n = 1) { failures += n, failedBy[why] += n; }
};

// Encodes one message into a frame of its own. The reliable flag picks the channel as well as the
// packet flag, so a lost unreliable update does not hold up reliable traffic. ENet copies the
// bytes, which lets the local buffer go at return.
void SendFrame(ENetPeer* peer, const Message& m, bool reliable) {
    auto bytes = EncodeMessage(m);
    std::vector<uint8_t> frame;
    AppendToFrame(frame, bytes.data(), bytes.size());
    enet_peer_send(peer, reliable ? 0 : 1,
                   enet_packet_create(frame.data(), frame.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0));
}

// The send time sits at offset 0, where Record() reads it back, followed by the sequence number at
// offset 8; the rest stays zero. Native byte order is enough because the same process reads it.
Bytes Update(int64_t nowNs, uint32_t seq) {
    Bytes b(kUpdateBytes, 0);
    std::memcpy(b.data(), &nowNs, 8);
    std::memcpy(b.data() + 8, &seq, 4);
    return b;
}

// Counts a delivery by when the update was sent, not when it arrived. SendUpdate() applies the
// same window to the same timestamp, so sent and delivered describe one set of updates, and one
// sent just before the end still counts while counting stays on.
void Record(ThreadStats& s, Shared& sh, const uint8_t* data, size_t size) {
    if (size < 8 || !sh.counting) return;
    int64_t sentNs = 0;
    std::memcpy(&sentNs, data, 8);
    if (sentNs < sh.windowStartNs || sentNs >= sh.windowEndNs) return;
    double ms = (NowNs() - sentNs) / 1e6;
    // Tenths of a millisecond: 3.27 ms gives bucket 32, and 2.5 seconds is capped to 20000.
    size_t bucket = std::min<size_t>(20000, static_cast<size_t>(std::max(0.0, ms) * 10));
    ++s.histogram[bucket];
    ++s.delivered;
}

// Handles the messages of one frame in order and moves the client's stage along. A frame or
// message that cannot be read marks the client failed and drops the rest of the frame.
void OnRelayFrame(Client& c, Shared& sh, ThreadStats& s, const uint8_t* data, size_t size) {
    std::vector<FrameSlice> slices;
    if (!SplitFrame(data, size, slices, nullptr)) {
        c.failed = true;
        return s.fail("bad frame");
    }
    for (auto& sl : slices) {
        Message m;
        if (!DecodeMessage(sl.data, sl.size, m, nullptr)) {
            c.failed = true;
            return s.fail("bad message");
        }
        if (m.op == Op::Welcome) {
            // Stage 1 lets Advance() ask for the room on the next pass.
            c.stage = 1;
        } else if (m.op == Op::Joined) {
            // The actor number has to be known before stage 3 allows updates, because the view id
            // in them is computed from it.
            c.actor = m.find(Key::ActorNr)->asInt();
            c.stage = 3;
            c.joined = true;
            // Creates the object whose view id SendUpdate() later uses for its State messages,
            // reliably and ahead of the first update.
            SendFrame(c.peer,
                      Message(Op::Instantiate)
                          .set(Key::ViewId, Value(c.actor * kViewsPerActor + 1))
                          .set(Key::Template, Value("P")),
                      true);
            // Clients are numbered room by room, so with rooms of 8 client 16 is the first of room
            // 2 and its join opens that room to clients 17 to 23.
            if (c.index % sh.roomSize == 0) sh.roomReady[c.index / sh.roomSize] = true;
            // RunPoint waits for this count to reach the number of clients before traffic starts.
            ++sh.joined;
        } else if (m.op == Op::State || m.op == Op::Event) {
            // An unreliable update comes back as State with its payload under Data, a reliable one
            // as Event with it under Content. A message without a byte payload there is not
            // counted.
            const Value* v = m.find(m.op == Op::State ? Key::Data : Key::Content);
            if (auto* b = v ? v->tryGet<Bytes>() : nullptr) Record(s, sh, b->data(), b->size());
        } else if (m.op == Op::Voice) {
            // Voice frames carry no send time, so they are counted by arrival while counting is
            // on.
            if (sh.counting) ++s.voiceHeard;
        } else if (m.op == Op::Redirect) {
            // Another relay thread hosts (or is to host) the room: reconnect there and ask again.
            const Value* a = m.find(Key::Address);
            std::string address = a ? a->asString() : "";
            // Takes the number after the last colon: "host:30001" gives 30001. Without a colon
            // rfind yields npos, which plus one wraps to 0, so the whole string is parsed.
            c.redirectPort = static_cast<uint16_t>(std::atoi(address.c_str() + address.rfind(':') + 1));
            // This only marks the client. ClientThread swaps the connection after the event loop,
            // when this peer's frame is no longer being read.
            c.stage = 4;
            ++c.hops;
        } else if (m.op == Op::OperationFailed || m.op == Op::Bye) {
            const Value* why = m.find(Key::Reason);
            // The stage is left as it is, so a refused create or join stays at 2 and is not sent
            // again.
            c.failed = true;
            s.fail(std::string(m.op == Op::Bye ? "bye: " : "refused: ") + (why ? why->asString() : "-"));
        }
    }
}

// Sends a welcomed client's room request. The first client of a room creates it and the others
// join once it is ready; until then they stay at stage 1 and are tried again on each pass.
void Advance(Client& c, Shared& sh) {
    if (!sh.relay || c.stage != 1) return;
    int room = c.index / sh.roomSize;
    std::string name = "r" + std::to_string(room);
    if (c.index % sh.roomSize == 0) {
        Message m(Op::CreateRoom);
        ValueTable o;
        // The room is exactly as large as the group, so the last member still fits.
        o["MaxPlayers"] = Value(int32_t(sh.roomSize));
        m.set(Key::RoomName, Value(name)).set(Key::Options, Value(std::move(o)));
        // A request repeated after a redirect tells the relay how many redirects came before it.
        if (c.hops > 0) m.set(Key::Hops, Value(c.hops));
        SendFrame(c.peer, m, true);
        // Leaving stage 1 keeps the next pass from sending the request twice.
        c.stage = 2;
    } else if (sh.roomReady[room]) {
        Message m(Op::JoinRoom);
        m.set(Key::RoomName, Value(name));
        if (c.hops > 0) m.set(Key::Hops, Value(c.hops));
        SendFrame(c.peer, m, true);
        c.stage = 2;
    }
}

void SendUpdate(Client& c, Shared& sh, ThreadStats& s, int64_t now) {
    Bytes payload = Update(now, c.seq++);
    // The payload carries this same time, so Record() reaches the same verdict on whether the
    // update belongs to the window.
    if (now >= sh.windowStartNs && now < sh.windowEndNs) ++s.sent;
    // The forwarder gets the bare payload, with no message or frame around it, and Record() reads
    // it directly at the other end.
    if (!sh.relay) {
        enet_peer_send(
            c.peer, sh.reliable ? 0 : 1,
            enet_packet_create(payload.data(), payload.size(), sh.reliable ? ENET_PACKET_FLAG_RELIABLE : 0));
        return;
    }
    // Reliable updates travel as room events, unreliable ones as state of the view made on
    // joining, so the two settings exercise different operations of the relay.
    if (sh.reliable) {
        Message m(Op::RaiseEvent);
        m.set(Key::Code, Value(int32_t(1))).set(Key::Content, Value(std::move(payload)));
        SendFrame(c.peer, m, true);
    } else {
        Message m(Op::State);
        m.set(Key::ViewId, Value(c.actor * kViewsPerActor + 1)).set(Key::Data, Value(std::move(payload)));
        SendFrame(c.peer, m, false);
    }
}

void SendVoice(Client& c, Shared& sh, ThreadStats& s) {
    if (sh.counting) ++s.voiceSent;
    // The filler is the low byte of the update counter; the content is not examined on arrival.
    Bytes frame(kVoiceBytes, static_cast<uint8_t>(c.seq));
    if (!sh.relay) {
        enet_peer_send(c.peer, 2, enet_packet_create(frame.data(), frame.size(), 0));
        return;
    }
    Message m(Op::Voice);
    m.set(Key::Data, Value(std::move(frame)));
    auto bytes = EncodeMessage(m);
    std::vector<uint8_t> out;
    AppendToFrame(out, bytes.data(), bytes.size());
    enet_peer_send(c.peer, 2, enet_packet_create(out.data(), out.size(), 0));
}

// Drives a contiguous range of clients from one ENet host that no other thread touches. Each pass
// opens due connections, takes in network events, then steps every connected client; packets
// queued in that last step leave with the next pass's service call.
void ClientThread(Shared& sh, ThreadStats& s, int first, int count, cpu_set_t cores) {
    sched_setaffinity(0, sizeof cores, &cores);  // off the relay's cores
    // On Linux the nice value belongs to a thread, so each driver sets its own by thread id.
    if (sh.nice != 0) setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), sh.nice);
    // Room for a second connection of some clients, to the relay thread a Redirect names. No more: every
    // service of the host walks every slot, and the drivers must not be what the run measures.
    size_t slots = static_cast<size_t>(count) + static_cast<size_t>(count) / 4 + 16;
    // For 1000 clients this asks for 1266 slots; 4095 is ENet's limit.
    ENetHost* host = enet_host_create(nullptr, std::min<size_t>(4095, slots), kChannels, 0, 0);
    if (!host) return s.fail("no ENet host", static_cast<uint64_t>(count));
    // Asks for 8 MiB each way, so bursts arriving while the thread sleeps or works wait in the
    // socket rather than being dropped there.
    enet_socket_set_option(host->socket, ENET_SOCKOPT_RCVBUF, 8 << 20);
    enet_socket_set_option(host->socket, ENET_SOCKOPT_SNDBUF, 8 << 20);
    ENetAddress addr;
    enet_address_set_host_ip(&addr, "127.0.0.1");
    // Sized once and not resized, because each peer's data points into it.
    std::vector<Client> clients(static_cast<size_t>(count));
    size_t connected = 0;
    int64_t start = NowNs();
    ENetEvent ev;
    while (!sh.stop) {
        int64_t now = NowNs();
        // Connect gradually so the handshake burst does not overflow the relay's socket.
        size_t allowed = std::min<size_t>(clients.size(), 100 + static_cast<size_t>((now - start) / 1000000));
        // One hundred clients connect at once and one more per millisecond after that, so 1000
        // clients are under way after 900 ms.
        for (; connected < allowed; ++connected) {
            Client& c = clients[connected];
            c.index = first + static_cast<int>(connected);
            // Each room goes straight to the relay thread that hosts it, as a redirect would send it.
            addr.port = static_cast<uint16_t>(sh.port + (sh.relay ? (c.index / sh.roomSize) % sh.relayThreads : 0));
            c.peer = enet_host_connect(host, &addr, kChannels, 0);
            // Leads later events back to the client. A null here marks a connection given up after
            // a redirect.
            c.peer->data = &c;
            // Spreads the first sends evenly over one 100 ms interval: client 250 of 1000 starts
            // 25 ms in, so the updates do not all leave together.
            c.nextSendNs = now + static_cast<int64_t>(connected) * 1000000000LL / kUpdatesPerSecond / count;
        }
        // One service (it sends what the last pass queued, then reads the socket), then only what it
        // has already taken in: each service walks every peer.
        for (int got = enet_host_service(host, &ev, 0); got > 0; got = enet_host_check_events(host, &ev)) {
            if (!ev.peer->data) {  // a connection left for another relay thread
                if (ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
                continue;
            }
            Client& c = *static_cast<Client*>(ev.peer->data);
            if (ev.type == ENET_EVENT_TYPE_CONNECT) {
                // As the game's transport does: ENet's throttle would drop updates whenever the round
                // trip wobbles on a loaded machine, and they would count as lost by the server.
                enet_peer_throttle_configure(c.peer, ENET_PEER_PACKET_THROTTLE_INTERVAL, 0, 0);
                // The relay answers Hello with Welcome, which starts the room request; the
                // remaining steps follow from its replies.
                if (sh.relay) {
                    SendFrame(c.peer,
                              Message(Op::Hello)
                                  .set(Key::ProtocolVersion, Value(kProtocolVersion))
                                  .set(Key::AppVersion, Value("bench")),
                              true);
                } else {
                    // The first packet tells the forwarder the room. It sends no answer, so the
                    // client counts as joined at once.
                    uint32_t room = static_cast<uint32_t>(c.index / sh.roomSize);
                    enet_peer_send(c.peer, 0, enet_packet_create(&room, 4, ENET_PACKET_FLAG_RELIABLE));
                    c.stage = 3;
                    c.joined = true;
                    ++sh.joined;
                }
            } else if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
                // Bare packets carry no operation code, so in forwarder mode the channel is what
                // tells voice from updates.
                if (!sh.relay && ev.channelID == 2) {
                    if (sh.counting) ++s.voiceHeard;
                } else if (sh.relay)
                    OnRelayFrame(c, sh, s, ev.packet->data, ev.packet->dataLength);
                else
                    Record(s, sh, ev.packet->data, ev.packet->dataLength);
                // A received packet belongs to the caller; the handlers above only read it.
                enet_packet_destroy(ev.packet);
            } else if (ev.type == ENET_EVENT_TYPE_DISCONNECT) {
                // A connection dropped for a redirect has its data cleared first, so a disconnect
                // that gets here was not requested by the driver.
                s.fail("disconnected at stage " + std::to_string(c.stage));
                c.failed = true;
                c.stage = -1;
            }
        }
        for (size_t k = 0; k < connected; ++k) {
            Client& c = clients[k];
            // The peer is null after a reconnect found no free slot.
            if (!c.peer) continue;
            if (c.stage == 4) {
                // Detached before the new connection is made, so late events on the old one are
                // skipped instead of being applied to this client.
                c.peer->data = nullptr;
                // The "later" form lets packets already queued go out before the connection
                // closes.
                enet_peer_disconnect_later(c.peer, 0);
                addr.port = c.redirectPort;
                c.peer = enet_host_connect(host, &addr, kChannels, 0);
                ++s.redirects;
                if (!c.peer) {
                    s.fail("no ENet slot for a redirect");
                    c.failed = true;
                    c.stage = -1;
                    continue;
                }
                c.peer->data = &c;
                // The new connection starts over with Hello and Welcome; the hop count is kept.
                c.stage = 0;
            }
            Advance(c, sh);
            if (c.stage == 3 && sh.sending && now >= c.nextSendNs) {
                SendUpdate(c, sh, s, now);
                // Adding the interval to the planned time, not to the current one, keeps the rate
                // at ten a second however the passes fall.
                c.nextSendNs += 1000000000LL / kUpdatesPerSecond;
                if (c.nextSendNs < now) c.nextSendNs = now;  // a stalled driver does not burst afterwards
            }
            if (sh.voice && c.stage == 3 && sh.sending && now >= c.nextVoiceNs) {
                SendVoice(c, sh, s);
                // A planned time that has already passed is moved up to now, so missed voice
                // frames are not made up.
                c.nextVoiceNs = std::max<int64_t>(now, c.nextVoiceNs + 1000000000LL / kVoiceFramesPerSecond);
            }
        }
        // Keeps the driver from spinning on its core; the price is a possible half millisecond or
        // so added to measured latency.
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    for (Client& c : clients) {
        // Clients that have already failed were counted then, so this adds just those still
        // waiting when the run stopped.
        if (!c.joined && !c.failed) s.fail("never got into a room");
        if (c.peer) enet_peer_disconnect_now(c.peer, 0);
    }
    enet_host_flush(host);
    enet_host_destroy(host);
}

// ---- the relay process ----

// CPU seconds of a /proc/.../stat file, and the name it carries in parentheses.
double StatCpuSeconds(const std::string& path, std::string* name = nullptr) {
    std::ifstream f(path);
    std::string s((std::istreambuf_iterator<char>(f)), {});
    // The name may itself contain spaces or parentheses, so it is taken from the first opening to
    // the last closing one.
    auto open = s.find('('), close = s.rfind(')');
    // A process or thread that has ended cannot be read, which leaves the text empty and the
    // result 0.
    if (open == std::string::npos || close == std::string::npos) return 0;
    if (name) *name = s.substr(open + 1, close - open - 1);
    // Skips the closing parenthesis and the blank, which puts the stream at field 3.
    std::istringstream in(s.substr(close + 2));
    std::string x;
    unsigned long long utime = 0, stime = 0;
    // Fields are counted from 1 as in the proc manual page: 14 is user time and 15 system time,
    // both in clock ticks. At 100 ticks a second, 250 ticks are 2.5 seconds.
    for (int field = 3; field <= 15; ++field) {
        in >> x;
        if (field == 14) utime = std::stoull(x);
        if (field == 15) stime = std::stoull(x);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct Proc {
    pid_t pid = 0;
    double cpuSeconds() const { return StatCpuSeconds("/proc/" + std::to_string(pid) + "/stat"); }
    // CPU seconds of each relay thread (orva-server names them "room-relay-N"), in thread order.
    std::map<std::string, double> relayThreadCpu() const {
        std::map<std::string, double> out;
        std::error_code ec;
        // With the error code, a directory that cannot be opened gives an empty loop instead of an
        // exception.
        for (auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
            std::string name;
            double cpu = StatCpuSeconds(task.path().string() + "/stat", &name);
            if (name.rfind("room-relay", 0) == 0) out[name] = cpu;
        }
        return out;
    }
    long rssKb() const {
        std::ifstream f("/proc/" + std::to_string(pid) + "/status");
        std::string line;
        // The number after the label is in kilobytes, and atol skips the blanks before it. A
        // process that cannot be read gives 0.
        while (std::getline(f, line))
            if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
        return 0;
    }
};

// The cores the benchmark was started on (all of them, or what taskset gave it), in order.
std::vector<int> AllowedCores() {
    cpu_set_t set;
    std::vector<int> out;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET(c, &set)) out.push_back(c);
    // If the affinity cannot be read, every online core is taken as allowed.
    if (out.empty())
        for (int c = 0; c < static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN)); ++c) out.push_back(c);
    return out;
}

// The relay's cores: `threads` of them from --core, else the last ones the benchmark may use.
std::vector<int> RelayCores(const Options& o, int threads) {
    const std::vector<int> allowed = AllowedCores();
    std::vector<int> out;
    int cores = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
    if (o.relayCore >= 0) {
        // The cores wrap round: --core 6 with four threads on an eight-core machine gives 6, 7, 0
        // and 1.
        for (int i = 0; i < threads; ++i) out.push_back((o.relayCore + i) % cores);
        return out;
    }
    int n = static_cast<int>(allowed.size());
    // With cores 0 to 7 allowed, two threads get 6 and 7. Fewer allowed cores than threads gives
    // all of them.
    for (int i = std::max(0, n - threads); i < n; ++i) out.push_back(allowed[static_cast<size_t>(i)]);
    return out;
}

// Starts the measured process for one point and returns its pid; the caller has to stop it and
// wait for it. The forwarder is this same program run again with --serve-forwarder, so both kinds
// are measured as separate processes.
Proc StartServer(const Options& o, const std::string& mode, int threads, uint16_t port, const std::string& self) {
    Proc p;
    std::string cfg = "/tmp/orva-bench-room-" + std::to_string(getpid()) + ".json";
    {
        // The stream closes with this block, so the settings are written out before the child is
        // started.
        std::ofstream f(cfg);
        f << "{\"room\": {\"sendIntervalMs\": " << o.sendIntervalMs;
        // Optional keys are written only when asked for, which leaves the server's own defaults in
        // force.
        if (o.socketBufferBytes > 0) f << ", \"socketBufferBytes\": " << o.socketBufferBytes;
        if (o.hosts > 1) f << ", \"hosts\": " << o.hosts;
        if (threads > 1) f << ", \"threads\": " << threads << ", \"pinThreads\": true";
        f << "}}";
    }
    p.pid = fork();
    if (p.pid == 0) {
        cpu_set_t set;
        CPU_ZERO(&set);
        for (int core : RelayCores(o, mode == "forwarder" ? 1 : threads)) CPU_SET(core, &set);
        // The core set and nice value survive exec, so setting them in the child confines the
        // server without touching the benchmark.
        sched_setaffinity(0, sizeof set, &set);
        if (o.nice != 0) setpriority(PRIO_PROCESS, 0, o.nice);
        int out = o.serverLog.empty() ? open("/dev/null", O_WRONLY)
                                      : open(o.serverLog.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        // Standard output alone is redirected; errors still reach the terminal.
        dup2(out, 1);
        std::string portArg = std::to_string(port);
        if (mode != "forwarder") {
            const std::string& bin = mode == "relay-base" ? o.baselineServer : o.serverBin;
            std::string dataDir = "/tmp/orva-bench-room-data";
            execl(bin.c_str(), bin.c_str(), "--config", cfg.c_str(), "--room-port",
                  portArg.c_str(), "--bind", "127.0.0.1", "--no-chat", "--no-accounts", "--data",
                  dataDir.c_str(), nullptr);
        } else {
            std::string buffer = std::to_string(o.forwarderSocketBufferBytes);
            execl(self.c_str(), self.c_str(), "--serve-forwarder", portArg.c_str(), buffer.c_str(), nullptr);
        }
        // Reached when exec failed. _exit ends the child without flushing output buffers it copied
        // from the parent.
        _exit(127);
    }
    // Gives the server time to open its port before memory is read and clients connect.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return p;
}

// RunPoint fills the fields up to failures by position, so their order matters.
struct Result {
    std::string mode;
    bool reliable;
    int threads;  // relay threads, each on its own core
    int roomSize, clients;
    double deliveredPerSec, expectedPerSec, ratio, cpuPercent, kbPerClient, medianMs, p99Ms;
    uint64_t failures;
    uint64_t redirects = 0;  // clients a relay thread sent to another
    bool voice = false;
    double voiceRatio = 0;  // voice frames heard against those the room should hear
    // The drivers' CPU as a share of the cores they may use, and the machine's load average: when
    // either is high, the run measured the machine rather than the server.
    double driverPercent = 0, load = 0;
    std::map<std::string, uint64_t> failedBy = {};
    bool good() const { return ratio >= 0.99 && p99Ms < 100 && failures == 0; }  // every client served
};

// Covers every thread of this process, hence all drivers together; RUSAGE_SELF leaves out the
// server child.
double OwnCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return s(u.ru_utime) + s(u.ru_stime);
}

// Walks the buckets until the running count passes the wanted rank and returns that bucket's lower
// edge: for 1000 samples and q = 0.99 it is the first to exceed 990, and bucket 32 means 3.2 ms.
// With no samples it falls through to 2000, which fails the p99 limit.
double Percentile(const std::vector<uint64_t>& h, uint64_t total, double q) {
    uint64_t want = static_cast<uint64_t>(q * static_cast<double>(total)), seen = 0;
    for (size_t i = 0; i < h.size(); ++i)
        if ((seen += h[i]) > want) return static_cast<double>(i) / 10.0;
    return 2000;
}

// Runs one table row: start the server, connect everyone, warm up, measure a window, let updates
// in flight land, then stop the drivers before the server and add up their counts.
Result RunPoint(const Options& o, const std::string& mode, bool reliable, bool voice, int roomSize, int threads,
                int clients, uint16_t port, const std::string& self, std::string& threadCpu) {
    Proc server = StartServer(o, mode, threads, port, self);
    // Memory before any client connects, subtracted later to get the cost per client.
    long rssBefore = server.rssKb();
    // Rounded up so that a partly filled last room has its flag too: 500 clients in rooms of 8
    // need 63.
    size_t rooms = static_cast<size_t>((clients + roomSize - 1) / roomSize);
    Shared sh(rooms);
    sh.relay = mode != "forwarder";
    sh.relayThreads = threads;
    sh.nice = o.nice;
    sh.port = port;
    sh.reliable = reliable;
    sh.voice = voice;
    sh.roomSize = roomSize;
    sh.total = clients;
    // Driver threads run on every core but the relay's.
    cpu_set_t driverCores;
    CPU_ZERO(&driverCores);
    for (int c : AllowedCores()) CPU_SET(c, &driverCores);
    for (int c : RelayCores(o, mode == "forwarder" ? 1 : threads)) CPU_CLR(c, &driverCores);
    // At least --threads drivers, and more when that would exceed the limit per thread: 5000
    // clients at 1000 each need five.
    int drivers = std::max(o.threads, (clients + o.driverThreadPeers - 1) / o.driverThreadPeers);
    std::vector<ThreadStats> stats(static_cast<size_t>(drivers));
    std::vector<std::thread> driverThreads;
    int per = (clients + drivers - 1) / drivers;
    // 1000 clients on four drivers give 250 each, rounded up to 256 for rooms of 8; the last
    // driver takes the remaining 232.
    per = (per + roomSize - 1) / roomSize * roomSize;  // whole rooms per thread keep leaders local
    // Rounding up can use up the clients early; drivers left over are not started and their counts
    // stay zero.
    for (int t = 0, first = 0; t < drivers && first < clients; ++t, first += per)
        driverThreads.emplace_back(ClientThread, std::ref(sh), std::ref(stats[static_cast<size_t>(t)]), first,
                                   std::min(per, clients - first), driverCores);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // After 30 seconds the run goes on with those who joined; the drivers report the others as
    // failures if they are still outside at the end.
    while (sh.joined < clients && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    sh.sending = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));  // warm-up
    // Read after the warm-up, so memory the server took for live traffic is included.
    long rssAfter = server.rssKb();
    double cpu0 = server.cpuSeconds();
    double self0 = OwnCpuSeconds();
    auto threadCpu0 = server.relayThreadCpu();
    int64_t t0 = NowNs();
    // Counting goes on first, but the window start still excludes every update until the next line
    // sets it.
    sh.counting = true;
    sh.windowStartNs = t0;
    std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(o.seconds * 1000)));
    int64_t t1 = NowNs();
    // Clients keep sending past this point, so the last counted updates land under the same load,
    // while the new ones fall outside the window.
    sh.windowEndNs = t1;
    double cpu = server.cpuSeconds() - cpu0;
    double driverCpu = OwnCpuSeconds() - self0;
    auto threadCpu1 = server.relayThreadCpu();
    double load = 0;
    // The one-minute average, so it also reflects load from before this point.
    getloadavg(&load, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // updates still in flight land and count
    sh.counting = false;
    sh.sending = false;
    double window = (t1 - t0) / 1e9;
    threadCpu.clear();
    for (auto& [name, seconds] : threadCpu1) {
        char buf[16];
        // Builds a list such as "87/91", the percentage of one core each relay thread used within
        // the window.
        std::snprintf(buf, sizeof buf, "%s%.0f", threadCpu.empty() ? "" : "/", 100.0 * (seconds - threadCpu0[name]) / window);
        threadCpu += buf;
    }
    sh.stop = true;
    // The counters in stats are plain integers, so they may be read only after the threads have
    // ended.
    for (auto& t : driverThreads) t.join();
    // The drivers have left by now, so stopping the server does not show up as failed clients.
    // Waiting reaps the child before the next point starts.
    kill(server.pid, SIGTERM);
    waitpid(server.pid, nullptr, 0);

    Result r{mode, reliable, threads, roomSize, clients, 0, 0, 0, 0, 0, 0, 0, 0};
    r.voice = voice;
    std::vector<uint64_t> hist(20001, 0);
    uint64_t sent = 0, delivered = 0, voiceSent = 0, voiceHeard = 0;
    for (auto& s : stats) {
        voiceSent += s.voiceSent;
        voiceHeard += s.voiceHeard;
        sent += s.sent;
        delivered += s.delivered;
        r.failures += s.failures;
        for (auto& [why, n] : s.failedBy) r.failedBy[why] += n;
        r.redirects += s.redirects;
        for (size_t i = 0; i < hist.size(); ++i) hist[i] += s.histogram[i];
    }
    // Each update should reach everyone in the room but its sender: 1000 sent in rooms of 8 should
    // give 7000 deliveries.
    double expected = static_cast<double>(sent) * (roomSize - 1);
    r.deliveredPerSec = static_cast<double>(delivered) / window;
    r.expectedPerSec = expected / window;
    r.ratio = expected > 0 ? static_cast<double>(delivered) / expected : 0;
    r.cpuPercent = 100.0 * cpu / window;
    // Six CPU seconds in a 3-second window on four cores is 50 percent. The floor of 1 avoids
    // dividing by zero when the relay takes every allowed core.
    r.driverPercent = 100.0 * driverCpu / window / std::max(1, CPU_COUNT(&driverCores));
    r.load = load;
    r.kbPerClient = static_cast<double>(rssAfter - rssBefore) / clients;
    r.medianMs = Percentile(hist, delivered, 0.5);
    r.p99Ms = Percentile(hist, delivered, 0.99);
    if (voiceSent > 0) r.voiceRatio = static_cast<double>(voiceHeard) / (static_cast<double>(voiceSent) * (roomSize - 1));

    return r;
}

// Splits a comma list, so "500,1000" gives two entries; text that is not a number becomes 0.
std::vector<int> Ints(const std::string& s) {
    std::vector<int> out;
    std::stringstream in(s);
    std::string x;
    while (std::getline(in, x, ',')) out.push_back(std::atoi(x.c_str()));
    return out;
}

// Encodes sample messages without sending them, so the benchmark's payload can be compared with a
// fuller character stream.
void ReportStateSize() {
    StateStreamWriter w;  // a player character's stream: smoother blocks, head target, controller state
    w.write(Value(Vec3Value{12.5f, 1.1f, -40.2f}));
    w.write(Value(QuatValue{0, 0.38f, 0, 0.92f}));
    w.write(Value(Vec3Value{12.5f, 2.7f, -40.0f}));
    w.write(Value(QuatValue{0.05f, 0.38f, 0, 0.92f}));
    w.write(Value(int32_t(1)));
    w.write(Value(true));
    w.write(Value(int32_t(3)));
    w.write(Value(int32_t(0)));
    w.write(Value(Vec3Value{0.4f, 0, 3.1f}));
    Message m(Op::State);
    // Sender is set because the size of interest is that of the message as relayed, whereas
    // SendUpdate() leaves it out.
    m.set(Key::ViewId, Value(int32_t(2001)))
        .set(Key::Data, Value(w.bytes()))
        .set(Key::Sender, Value(int32_t(2)));
    auto bytes = EncodeMessage(m);
    std::printf(
        "typical player state stream update: %zu bytes of stream, %zu bytes as a relayed message (+1 length "
        "byte in its frame)\n",
        w.bytes().size(), bytes.size());
    Message small(Op::State);
    small.set(Key::ViewId, Value(int32_t(2001)))
        .set(Key::Data, Value(Bytes(kUpdateBytes, 0)))
        .set(Key::Sender, Value(int32_t(2)));
    std::printf("benchmark update: %zu-byte payload, %zu bytes as a relayed message\n\n", kUpdateBytes,
                EncodeMessage(small).size());
}

}  // namespace

int main(int argc, char** argv) {
    // StartServer() runs this program again with these arguments; that copy becomes the forwarder
    // and parses no options.
    if (argc == 4 && std::string(argv[1]) == "--serve-forwarder")
        return RunForwarder(static_cast<uint16_t>(std::atoi(argv[2])), std::atoi(argv[3]));
    Options o;
    o.serverBin = ORVA_SERVER_BIN;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i], v = argv[i + 1];
        if (a == "--clients")
            o.clients = Ints(v);
        else if (a == "--rooms")
            o.roomSizes = Ints(v);
        else if (a == "--modes")
            o.modes = v == "relay"       ? std::vector<std::string>{"relay"}
                      : v == "forwarder" ? std::vector<std::string>{"forwarder"}
                                         : o.modes;
        else if (a == "--relay-threads")
            o.relayThreads = Ints(v);
        else if (a == "--driver-thread-clients")
            o.driverThreadPeers = std::max(100, std::atoi(v.c_str()));
        else if (a == "--baseline-server")
            o.baselineServer = v;
        else if (a == "--server-log")
            o.serverLog = v;
        else if (a == "--nice")
            o.nice = std::atoi(v.c_str());
        else if (a == "--reliable")
            o.reliability = v == "on"    ? std::vector<bool>{true}
                            : v == "off" ? std::vector<bool>{false}
                                         : o.reliability;
        else if (a == "--voice")
            o.voice = v == "on"     ? std::vector<bool>{true}
                      : v == "both" ? std::vector<bool>{false, true}
                                    : std::vector<bool>{false};
        else if (a == "--seconds")
            o.seconds = std::atof(v.c_str());
        else if (a == "--threads")
            o.threads = std::max(1, std::atoi(v.c_str()));
        else if (a == "--core")
            o.relayCore = std::atoi(v.c_str());
        else if (a == "--send-interval-ms")
            o.sendIntervalMs = std::atoi(v.c_str());
        else if (a == "--socket-buffer")
            o.socketBufferBytes = std::atoi(v.c_str());
        else if (a == "--hosts")
            o.hosts = std::max(1, std::atoi(v.c_str()));
        else if (a == "--forwarder-socket-buffer")
            o.forwarderSocketBufferBytes = std::atoi(v.c_str());
        else if (a == "--server")
            o.serverBin = v;
        else
            return std::fprintf(stderr, "unknown option %s (see bench/README.md)\n", a.c_str()), 2;
    }
    // ENet is initialised once for the process, before any driver thread creates a host.
    enet_initialize();
    // Placing the baseline binary directly before the relay runs both one after the other at the
    // same settings, so their rows can be compared.
    if (!o.baselineServer.empty() &&
        std::find(o.modes.begin(), o.modes.end(), "relay") != o.modes.end())
        o.modes.insert(std::find(o.modes.begin(), o.modes.end(), "relay"), "relay-base");
    ReportStateSize();
    std::printf("%-10s %-10s %3s %4s %6s %12s %12s %7s %6s %8s %7s %7s %5s %7s %5s %5s  %s\n", "server", "updates",
                "thr", "room", "C", "delivered/s", "expected/s", "ratio", "cpu%", "KB/cli", "p50 ms", "p99 ms", "fail",
                "voice", "drv%", "load", "redirected, cpu% per relay thread");
    // Derived from the pid, so runs side by side tend to use different ports: pid 12345 starts at
    // 42345.
    uint16_t port = static_cast<uint16_t>(30000 + getpid() % 20000);
    std::vector<Result> all;
    for (bool voice : o.voice)
    for (bool reliable : o.reliability)
        for (int size : o.roomSizes)
            for (int threads : o.relayThreads)
            for (auto& mode : o.modes) {
                if (reliable && size != o.roomSizes.front())
                    continue;  // reliable runs at the first room size only
                // The forwarder and the baseline binary run one thread, once, beside the first count.
                if (mode != "relay" && threads != o.relayThreads.front()) continue;
                int t = mode == "relay" ? threads : 1;
                for (int c : o.clients) {
                    std::string threadCpu;
                    Result r = RunPoint(o, mode, reliable, voice, size, t, c * t, port, argv[0], threadCpu);
                    // A fresh port for the next point, with a gap because relay threads listen on
                    // consecutive ports.
                    port = static_cast<uint16_t>(port + 8);
                    // Points with voice stay out of the closing summary, which rates update
                    // delivery alone.
                    if (!voice) all.push_back(r);
                    char voiceCol[16] = "-";
                    if (voice) std::snprintf(voiceCol, sizeof voiceCol, "%.4f", r.voiceRatio);
                    std::printf("%-10s %-10s %3d %4d %6d %12.0f %12.0f %7.4f %6.1f %8.2f %7.1f %7.1f %5llu %7s %5.0f %5.1f  %llu, %s%s\n",
                                mode.c_str(), reliable ? "reliable" : "unreliable", t, size, c * t,
                                r.deliveredPerSec, r.expectedPerSec, r.ratio, r.cpuPercent, r.kbPerClient,
                                r.medianMs, r.p99Ms, static_cast<unsigned long long>(r.failures), voiceCol,
                                r.driverPercent, r.load,
                                static_cast<unsigned long long>(r.redirects), threadCpu.empty() ? "-" : threadCpu.c_str(),
                                r.good() ? "" : "  <- below 99% or p99 >= 100 ms");
                    for (auto& [why, n] : r.failedBy)
                        std::printf("           %llu failed: %s\n", static_cast<unsigned long long>(n), why.c_str());
                    std::fflush(stdout);
                    // A point that merely misses the 99% mark does not end the series; delivering
                    // less than half does.
                    if (!r.good() && r.ratio < 0.5) break;  // past the cliff; larger C only takes longer
                }
            }
    std::printf(
        "\nlargest C per core delivering >= 99%% with p99 < 100 ms (each relay thread pinned to a core of "
        "its own):\n");
    for (bool reliable : o.reliability)
        for (int size : o.roomSizes)
            for (int threads : o.relayThreads)
            for (auto& mode : o.modes) {
                int t = mode == "relay" ? threads : 1;
                if (mode != "relay" && threads != o.relayThreads.front()) continue;
                // Stays 0 when points ran but none was good, which is still printed; a combination
                // that was skipped prints nothing.
                int best = 0;
                bool ran = false;
                for (auto& r : all)
                    if (r.mode == mode && r.reliable == reliable && r.roomSize == size && r.threads == t) {
                        ran = true;
                        // Totals are divided back to one thread, so 4000 clients on two threads
                        // count as 2000 per core.
                        if (r.good()) best = std::max(best, r.clients / t);
                    }
                if (ran)
                    std::printf("  %-10s %-10s rooms of %2d, %d thread%s: %d per core (%d in all)\n", mode.c_str(),
                                reliable ? "reliable" : "unreliable", size, t, t == 1 ? "" : "s", best, best * t);
            }
    // Each StartServer() call rewrote this one file, so a single removal at the end is enough.
    std::filesystem::remove("/tmp/orva-bench-room-" + std::to_string(getpid()) + ".json");
    return 0;
}
