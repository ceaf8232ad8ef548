// Drives the relay with arbitrary messages from a peer that has joined a room beside an honest client,
// so the fuzzer reaches every operation handler, not only the decoder. Everything the relay sends to
// either peer must decode under the client's limits.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "net/LoopbackTransport.h"
#include "net/Message.h"
#include "net/RoomSchema.h"
#include "services/room/RoomServer.h"

using namespace orva::net;

namespace {

std::vector<uint8_t> Frame(const Message& m) {
    auto b = EncodeMessage(m);
    std::vector<uint8_t> f;
    AppendToFrame(f, b.data(), b.size());
    return f;
}

// What a client would do with a datagram from the relay; anything it could not read is a relay fault.
void DecodeAsClient(const TransportEvent& ev) {
    if (ev.kind != TransportEvent::Kind::Received) return;
    std::vector<FrameSlice> slices;
    if (!SplitFrame(ev.data.data(), ev.data.size(), slices, nullptr)) __builtin_trap();
    for (auto& s : slices) {
        Message m;
        if (!DecodeMessage(s.data, s.size, m, nullptr) || !CheckMessage(m, Side::Relay, nullptr))
            __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    LoopbackNetwork net;
    auto listener = net.listen("relay");
    orva::room::RoomServer server(*listener);
    auto honest = net.connect("relay");
    auto fuzzer = net.connect("relay");
    double now = 0;
    auto step = [&] {
        now += 16;
        net.advance(16);
        server.update(static_cast<int64_t>(now));
        TransportEvent ev;
        while (honest->poll(ev, 0)) DecodeAsClient(ev);
        while (fuzzer->poll(ev, 0)) DecodeAsClient(ev);
    };
    step();
    auto hello = [](const char* nick) {
        return Message(Op::Hello)
            .set(Key::ProtocolVersion, Value(kProtocolVersion))
            .set(Key::AppVersion, Value("1"))
            .set(Key::NickName, Value(nick));
    };
    for (auto* t : {honest.get(), fuzzer.get()}) {
        auto f = Frame(hello(t == honest.get() ? "honest" : "fuzz"));
        t->send(kServerPeer, Channel::Reliable, f.data(), f.size());
    }
    auto create = Frame(Message(Op::CreateRoom).set(Key::RoomName, Value("arena")));
    honest->send(kServerPeer, Channel::Reliable, create.data(), create.size());
    step();
    auto inst =
        Frame(Message(Op::Instantiate).set(Key::ViewId, Value(int32_t(1001))).set(Key::Template, Value("P")));
    honest->send(kServerPeer, Channel::Reliable, inst.data(), inst.size());
    auto join = Frame(Message(Op::JoinRoom).set(Key::RoomName, Value("arena")));
    fuzzer->send(kServerPeer, Channel::Reliable, join.data(), join.size());
    step();
    // The input is a series of [channel+length byte][message bytes] chunks, each sent as one frame.
    size_t i = 0;
    while (i < size) {
        uint8_t head = data[i++];
        size_t n = std::min<size_t>(head & 0x7f, size - i);
        std::vector<uint8_t> frame;
        if (n > 0)
            AppendToFrame(frame, data + i, n);
        else
            frame.assign(1, 0);
        i += n;
        fuzzer->send(kServerPeer, (head & 0x80) ? Channel::Unreliable : Channel::Reliable, frame.data(),
                     frame.size());
        step();
    }
    for (int k = 0; k < 20; ++k) step();  // timers: lobby updates, hello timeout, inactive expiry
    return 0;
}
