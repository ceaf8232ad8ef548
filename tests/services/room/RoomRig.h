// RoomRig.h -- one relay and several protocol clients on the loopback network, stepped with a fixed frame.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "net/LoopbackTransport.h"
#include "net/client/RoomClient.h"
#include "services/room/RoomServer.h"

namespace orva::test {

using namespace orva::net;

// Records every callback a client receives as one line of text, in order.
class Probe : public ConnectionCallbacks,
              public LobbyCallbacks,
              public MatchmakingCallbacks,
              public InRoomCallbacks,
              public EventCallbacks,
              public ObjectCallbacks {
  public:
    // The tests compare these lines as whole strings, so their wording and spacing are a contract:
    // change a format here and the matching expectations must change too.
    std::vector<std::string> lines;
    std::vector<RpcInfo> rpcs;
    // Stream updates and voice frames go to their own lists and add nothing to lines, so a test
    // that counts lines is not disturbed by how many of them arrive.
    std::vector<std::pair<int32_t, Bytes>> states;
    std::vector<std::pair<int32_t, Bytes>> voices;  // (sender, frame)
    // Lets a test act from inside a callback, for example leave the room when a certain event
    // comes in.
    std::function<void(int32_t code, int32_t sender)> onEventHook;

    void onConnected() override { lines.push_back("connected"); }
    void onDisconnected(ErrorCode c, const std::string&) override {
        lines.push_back("disconnected " + std::to_string(int(c)));
    }
    void onJoinedLobby() override { lines.push_back("lobby"); }
    // Adds one line per room in the update, so a single callback can add several or none. A room
    // with one player gives "list shown 1", a closed one "list shown removed".
    void onRoomListUpdate(const std::vector<RoomInfo>& rooms) override {
        for (auto& r : rooms)
            lines.push_back("list " + r.name +
                            (r.removed ? " removed" : " " + std::to_string(r.playerCount)));
    }
    void onCreatedRoom() override { lines.push_back("created"); }
    void onCreateRoomFailed(ErrorCode c, const std::string&) override {
        lines.push_back("create failed " + std::to_string(int(c)));
    }
    void onJoinedRoom() override { lines.push_back("joined"); }
    void onJoinRoomFailed(ErrorCode c, const std::string&) override {
        lines.push_back("join failed " + std::to_string(int(c)));
    }
    void onJoinRandomFailed(ErrorCode c, const std::string&) override {
        lines.push_back("random failed " + std::to_string(int(c)));
    }
    void onLeftRoom() override { lines.push_back("left"); }
    void onFriendListUpdate(const std::vector<FriendInfo>& fs) override {
        // The room name comes last and may be empty, which leaves a trailing space: a friend
        // online outside a room reads "friend bob online ".
        for (auto& f : fs)
            lines.push_back("friend " + f.userId + (f.isOnline ? " online " : " offline ") + f.roomName);
    }
    void onOperationFailed(Op op, ErrorCode c, const std::string&) override {
        lines.push_back(std::string("failed ") + OpName(op) + " " + std::to_string(int(c)));
    }
    void onPlayerEnteredRoom(const Player& p) override {
        lines.push_back("entered " + std::to_string(p.actorNumber));
    }
    void onPlayerLeftRoom(const Player& p) override {
        lines.push_back("player left " + std::to_string(p.actorNumber));
    }
    void onRoomPropertiesUpdate(const ValueTable& t) override {
        lines.push_back("room props " + Value(t).debugString());
    }
    void onPlayerPropertiesUpdate(const Player& p, const ValueTable& t) override {
        lines.push_back("player props " + std::to_string(p.actorNumber) + " " + Value(t).debugString());
    }
    void onMasterClientSwitched(const Player& p) override {
        lines.push_back("master " + std::to_string(p.actorNumber));
    }
    void onEvent(int32_t code, const Value& content, int32_t sender) override {
        lines.push_back("event " + std::to_string(code) + " from " + std::to_string(sender) + " " +
                        content.debugString());
        // Runs after the line is stored, so the event is on record even when the hook makes the
        // client leave the room.
        if (onEventHook) onEventHook(code, sender);
    }
    void onInstantiate(const InstantiateInfo& i) override {
        lines.push_back("instantiate " + std::to_string(i.viewId) + " " + i.templateName + " owner " +
                        std::to_string(i.owner));
    }
    void onDestroy(int32_t viewId) override { lines.push_back("destroy " + std::to_string(viewId)); }
    void onRpc(const RpcInfo& r) override {
        rpcs.push_back(r);
        lines.push_back("rpc " + std::to_string(r.viewId) + " " + r.method + " from " +
                        std::to_string(r.sender));
    }
    void onState(int32_t viewId, int32_t, const Bytes& data) override { states.emplace_back(viewId, data); }
    void onVoice(int32_t sender, const Bytes& frame) override { voices.emplace_back(sender, frame); }

    // Matches whole lines, so "destroy 1" does not count "destroy 10". Tests use it to show that a
    // callback came exactly once.
    int count(const std::string& line) const {
        int n = 0;
        for (auto& l : lines) n += l == line;
        return n;
    }
    bool has(const std::string& line) const { return count(line) > 0; }
    bool hasPrefix(const std::string& prefix) const {
        // rfind with position 0 looks at the start of the line and nowhere else. A prefix ending
        // in a number also matches longer numbers: "event 7" would match "event 70 from 1".
        for (auto& l : lines)
            if (l.rfind(prefix, 0) == 0) return true;
        return false;
    }
};

// Both objects live on the heap, so the references handed out by add() and the probe pointer held
// by the client stay valid when the clients vector grows.
struct RigClient {
    std::unique_ptr<RoomClient> client;
    std::unique_ptr<Probe> probe;
    RoomClient* operator->() { return client.get(); }
};

class RoomRig {
  public:
    // Any log function already in config is replaced, so the relay's log ends up in serverLog.
    // That lambda and the clients' clocks capture this, so the rig must stay where it was built.
    explicit RoomRig(LinkConditions conditions = {}, uint64_t seed = 7, room::RoomServerConfig config = {})
        : net(seed), conditions_(conditions) {
        listener = net.listen("relay");
        config.log = [this](LogLevel, const std::string& s) { serverLog.push_back(s); };
        server = std::make_unique<room::RoomServer>(*listener, std::move(config));
    }

    // A client, connected and accepted by the relay when this returns.
    RoomClient& add(const std::string& nick, const std::string& appVersion = "1", bool connectNow = true) {
        ClientConfig c;
        c.nickName = nick;
        // The nick doubles as the user id, which is why findFriends can look other clients up by
        // nick.
        c.userId = nick;
        c.appVersion = appVersion;
        // Clients read the simulated clock, the same one the relay is updated with, so timeouts
        // and time estimates depend on the steps taken and not on the speed of the machine.
        c.clockMs = [this] { return net.nowMs(); };
        RigClient rc{std::make_unique<RoomClient>(c), std::make_unique<Probe>()};
        rc.client->addCallbackTarget(rc.probe.get());
        clients.push_back(std::move(rc));
        // Taken from the vector because rc is empty after the move.
        RoomClient& client = *clients.back().client;
        if (connectNow) {
            client.connect(net.connect("relay", conditions_, conditions_));
            // Waiting steps the whole rig, so the clients added earlier are serviced and simulated
            // time moves on as well.
            runUntil([&] { return client.isConnected(); });
        }
        return client;
    }

    Probe& probe(size_t i) { return *clients[i].probe; }
    RoomClient& client(size_t i) { return *clients[i].client; }

    // Time moves first, then the relay runs, then the clients in the order they were added, so all
    // of them work with the same time within a frame. A callback must not add a client here, since
    // that would grow the vector being walked.
    void step(double frameMs = 16) {
        net.advance(frameMs);
        server->update(static_cast<int64_t>(net.nowMs()));
        for (auto& c : clients) c.client->service();
    }
    void run(double ms, double frameMs = 16) {
        // Rounds up to whole frames: run(500) takes 32 steps of 16 ms and so advances 512 ms.
        for (double t = 0; t < ms; t += frameMs) step(frameMs);
    }
    // Steps until done() holds; false after timeoutMs of simulated time.
    template <class F>
    bool runUntil(F&& done, double timeoutMs = 20000) {
        // Tests the condition before each step, so one that already holds costs no simulated time.
        // The default limit allows 1250 steps, with a last check after the final one.
        for (double t = 0; t < timeoutMs; t += 16) {
            if (done()) return true;
            step();
        }
        return done();
    }
    // Long enough for anything in flight to land, retransmissions included.
    void settle() { run(conditions_.latencyMs > 0 || conditions_.lossPercent > 0 ? 4000 : 200); }

    // Declaration order matters: members are destroyed in reverse, so the clients go first, then
    // the server, then the listener it was built on, and the network last.
    LoopbackNetwork net;
    std::unique_ptr<Transport> listener;
    std::unique_ptr<room::RoomServer> server;
    std::vector<RigClient> clients;
    std::vector<std::string> serverLog;

  private:
    LinkConditions conditions_;
};

}  // namespace orva::test

namespace orva::test {

// A hand-driven peer that speaks raw messages, for what a well-behaved client never sends.
class RawPeer {
  public:
    // Connects without the rig's link conditions. The hello is only queued here and goes out from
    // pump(); pass hello = false or another version to test how the relay treats such a peer.
    RawPeer(RoomRig& rig, bool hello = true, int32_t version = kProtocolVersion) : rig_(rig) {
        transport = rig.net.connect("relay");
        if (hello) {
            Message m(Op::Hello);
            m.set(Key::ProtocolVersion, Value(version))
                .set(Key::AppVersion, Value("1"))
                .set(Key::NickName, Value("raw"));
            send(m);
        }
    }
    void send(const Message& m, Channel ch = Channel::Reliable) {
        auto bytes = EncodeMessage(m);
        std::vector<uint8_t> frame;
        AppendToFrame(frame, bytes.data(), bytes.size());
        sendRaw(frame, ch);
    }
    // Takes the bytes as they are, with no encoding or framing, so a test can send malformed
    // frames.
    void sendRaw(const std::vector<uint8_t>& frame, Channel ch = Channel::Reliable) {
        pending.push_back({frame, ch});
    }
    // Called by the test between rig steps: sends what is pending, reads what arrived.
    void pump() {
        TransportEvent ev;
        while (transport->poll(ev, 0)) {
            if (ev.kind == TransportEvent::Kind::Connected) connected = true;
            if (ev.kind == TransportEvent::Kind::Disconnected) disconnected = true;
            if (ev.kind != TransportEvent::Kind::Received) continue;
            std::vector<FrameSlice> slices;
            // A frame that cannot be split is dropped whole, while a message that cannot be
            // decoded is dropped alone, so neither shows up in received.
            if (!SplitFrame(ev.data.data(), ev.data.size(), slices, nullptr)) continue;
            for (auto& s : slices) {
                Message m;
                if (DecodeMessage(s.data, s.size, m, nullptr)) received.push_back(std::move(m));
            }
        }
        // Until the connection is up, messages stay in pending in the order they were queued,
        // which keeps the hello first.
        if (!connected) return;
        for (auto& [frame, ch] : pending) transport->send(kServerPeer, ch, frame.data(), frame.size());
        pending.clear();
    }
    void run(double ms) {
        for (double t = 0; t < ms; t += 16) {
            // The rig steps before the pump, so what the pump sends is handled by the relay in a
            // later step at the earliest.
            rig_.step();
            pump();
        }
    }
    // Searches from the newest message back and returns null if none has this op. The pointer
    // refers into received, so use it before the next pump() can append to that vector.
    const Message* last(Op op) const {
        for (auto it = received.rbegin(); it != received.rend(); ++it)
            if (it->op == op) return &*it;
        return nullptr;
    }

    std::unique_ptr<Transport> transport;
    std::vector<std::pair<std::vector<uint8_t>, Channel>> pending;
    std::vector<Message> received;
    bool connected = false, disconnected = false;

  private:
    RoomRig& rig_;
};

}  // namespace orva::test
