// Rooms with a join secret: the relay admits by name only with the matching secret and never reveals it.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/services/room/RoomRig.h"

using namespace orva::test;
using namespace orva::net;

namespace {

const Bytes kSecret = {0x5e, 0xc7, 0x3e, 0x71, 0x9a, 0x02, 0xb4, 0x66, 0x13, 0xd8, 0x4f, 0xa1};

// The search is over raw bytes, so the secret is found under any key or nesting depth as long as
// its bytes are contiguous. The needle must not be empty, since that matches any non-empty input.
bool Contains(const std::vector<uint8_t>& hay, const Bytes& needle) {
    return std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) != hay.end();
}

RoomOptions SecretRoom() {
    RoomOptions o;
    // The listed property is meant to be public. The secret travels apart from it in joinSecret,
    // so the leak test can tell the two apart.
    o.lobbyKeys = {"RoomPassworld"};
    o.customProperties = {{"RoomPassworld", Value("h1:listed")}};
    o.joinSecret = kSecret;
    return o;
}

TEST(JoinSecret, JoinByNameNeedsTheMatchingSecret) {
    RoomRig rig;
    RoomClient& host = rig.add("host");
    host.createRoom("locked", SecretRoom());
    rig.settle();
    ASSERT_TRUE(host.inRoom());

    const std::string refused = "join failed " + std::to_string(int(ErrorCode::WrongPassword));
    struct Case {
        const char* what;
        Bytes secret;
    } cases[] = {
        {"none", {}},
        {"wrong", Bytes{1, 2, 3}},
        {"one byte off",
         [] {
             Bytes b = kSecret;
             // Only the lowest bit of the last byte changes, 0xa1 to 0xa0, which a comparison that
             // skips the end would miss.
             b.back() ^= 1;
             return b;
         }()},
        {"prefix", Bytes(kSecret.begin(), kSecret.end() - 1)},
    };
    // Probes are numbered in the order clients are added. The host is 0, so the guest of the first
    // case is 1.
    size_t i = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RoomClient& guest = rig.add(std::string("guest") + c.what);
        guest.joinRoom("locked", c.secret);
        rig.settle();
        EXPECT_FALSE(guest.inRoom());
        EXPECT_TRUE(rig.probe(i).has(refused));
        ++i;
    }
    EXPECT_STREQ(ErrorText(ErrorCode::WrongPassword), "wrong room password");

    RoomClient& friendClient = rig.add("friend");
    friendClient.joinRoom("locked", kSecret);
    rig.settle();
    EXPECT_TRUE(friendClient.inRoom());
    // Two players, not six: the four refused guests left no entry in the room.
    EXPECT_EQ(host.players().size(), 2u);
    EXPECT_EQ(friendClient.players().size(), 2u);

    // A room without a secret still admits anyone by name.
    rig.add("open").createRoom("open", RoomOptions{});
    RoomClient& walker = rig.add("walker");
    walker.joinRoom("open");
    rig.settle();
    EXPECT_TRUE(walker.inRoom());
}

TEST(JoinSecret, RandomJoinNeverLandsInASecretRoom) {
    RoomRig rig;
    rig.add("host").createRoom("locked", SecretRoom());
    rig.settle();
    RoomClient& seeker = rig.add("seeker");
    seeker.joinRandomRoom();
    rig.settle();
    EXPECT_FALSE(seeker.inRoom());
    // The only room has a secret, so the search must end as if there were no room at all.
    EXPECT_TRUE(rig.probe(1).has("random failed " + std::to_string(int(ErrorCode::NoMatchFound))));

    rig.add("open").createRoom("open", RoomOptions{});
    rig.settle();
    seeker.joinRandomRoom();
    rig.settle();
    ASSERT_TRUE(seeker.inRoom());
    EXPECT_EQ(seeker.room()->name, "open");
}

TEST(JoinSecret, NeverListedRelayedOrLogged) {
    RoomRig rig;
    // Raw peers keep the messages they receive, so the check covers what the relay sent and not
    // just what a RoomClient exposes.
    RawPeer watcher(rig);
    watcher.send(Message(Op::JoinLobby));
    watcher.run(200);
    rig.add("host").createRoom("locked", SecretRoom());
    rig.settle();
    watcher.run(500);
    const Message* list = watcher.last(Op::RoomList);
    ASSERT_NE(list, nullptr);

    RawPeer member(rig);
    member.send(
        Message(Op::JoinRoom).set(Key::RoomName, Value("locked")).set(Key::JoinSecret, Value(kSecret)));
    member.run(300);
    // The member needs a successful join, and then a later arrival, so that both Joined and
    // ActorJoined are among the messages searched.
    ASSERT_NE(member.last(Op::Joined), nullptr);
    rig.add("late").joinRoom("locked", kSecret);
    rig.settle();
    member.run(300);
    ASSERT_NE(member.last(Op::ActorJoined), nullptr);

    for (RawPeer* peer : {&watcher, &member})
        for (const Message& m : peer->received) {
            SCOPED_TRACE(OpName(m.op));
            EXPECT_FALSE(Contains(EncodeMessage(m), kSecret));
        }
    for (const std::string& line : rig.serverLog)
        EXPECT_FALSE(Contains(std::vector<uint8_t>(line.begin(), line.end()), kSecret)) << line;
}

TEST(JoinSecret, OversizedOrMistypedSecretIsAProtocolError) {
    RoomRig rig;
    rig.add("host").createRoom("locked", SecretRoom());
    rig.settle();
    // One value is too long at 65 bytes, one has the wrong type and one is empty. Each gets a new
    // peer because the relay ends the connection.
    for (Value bad : {Value(Bytes(65, 7)), Value("text"), Value(Bytes{})}) {
        RawPeer peer(rig);
        peer.send(Message(Op::JoinRoom).set(Key::RoomName, Value("locked")).set(Key::JoinSecret, bad));
        peer.run(300);
        EXPECT_EQ(peer.last(Op::Joined), nullptr);
        EXPECT_TRUE(peer.disconnected || peer.last(Op::Bye) != nullptr);
    }
    // The host is still alone, so no bad secret let anyone in.
    EXPECT_EQ(rig.client(0).players().size(), 1u);
}

}  // namespace
