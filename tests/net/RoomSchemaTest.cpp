// The one declaration of the room operations: what it lets through and what it refuses, and why.
#include <gtest/gtest.h>

#include "net/RoomSchema.h"

using namespace orva::net;

namespace {

TEST(RoomSchema, EveryOperationIsDeclaredForASender) {
    // Starts at 1 because 0 is no operation, and ends before Count_, which only marks the end. An
    // operation added to the enum without a declaration for either sender fails here by name.
    for (int op = 1; op < int(Op::Count_); ++op)
        EXPECT_TRUE(FindOperation(Op(op), Side::Client) || FindOperation(Op(op), Side::Relay))
            << OpName(Op(op));
}

TEST(RoomSchema, ChecksSenderPresenceTypeAndRange) {
    struct Case {
        const char* name;
        Message m;
        Side from;
        const char* fault;  // nullptr: accepted
    };
    // A complete, valid call. Most cases copy it and change one parameter, so the fault found can
    // only come from that change; the mistyped view relies on set() replacing the value already
    // there.
    Message rpc = Message(Op::Rpc).set(Key::ViewId, Value(int32_t(1001))).set(Key::Method, Value("FireSync"));
    // Limits are inclusive: the join secret has 65 bytes against a maximum of 64. The same missing
    // method is refused from client and relay alike, so the relay's messages are checked too.
    std::vector<Case> cases = {
        {"a plain call", rpc, Side::Client, nullptr},
        {"a byte where an int is declared", Message(rpc).set(Key::Target, Value(uint8_t(1))), Side::Client,
         nullptr},
        {"an undeclared parameter is left to the handler", Message(rpc).set(Key::Sender, Value(int32_t(9))),
         Side::Client, nullptr},
        {"missing method", Message(Op::Rpc).set(Key::ViewId, Value(int32_t(1))), Side::Client,
         "missing method name"},
        {"mistyped view", Message(rpc).set(Key::ViewId, Value("x")), Side::Client,
         "view id has type string, not int"},
        {"target out of range", Message(rpc).set(Key::Target, Value(int32_t(99))), Side::Client,
         "call target 99 out of range 0..5"},
        {"event code out of range", Message(Op::RaiseEvent).set(Key::Code, Value(int32_t(300))), Side::Client,
         "event code 300 out of range 0..255"},
        {"join secret too long",
         Message(Op::JoinRoom).set(Key::RoomName, Value("a")).set(Key::JoinSecret, Value(Bytes(65))),
         Side::Client, "join secret of size 65 out of range 1..64"},
        {"a relay message from a client", Message(Op::Welcome).set(Key::ServerTime, Value(int32_t(0))),
         Side::Client, "not a client operation"},
        {"a client message from the relay", Message(Op::JoinLobby), Side::Relay, "not a relay operation"},
        {"relay call without its method", Message(Op::Rpc).set(Key::ViewId, Value(int32_t(1))), Side::Relay,
         "missing method name"},
    };
    for (auto& c : cases) {
        std::string why;
        bool ok = CheckMessage(c.m, c.from, &why);
        EXPECT_EQ(ok, c.fault == nullptr) << c.name << ": " << why;
        // Accepted cases have a null fault, which must not be compared with a string.
        if (c.fault) {
            // Compares the whole text, not a part of it, so changing a parameter's display name,
            // its range or the wording in the schema means changing these cases too.
            EXPECT_EQ(why, c.fault) << c.name;
        }
    }
}

}  // namespace
