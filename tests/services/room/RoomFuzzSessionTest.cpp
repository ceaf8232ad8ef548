// The relay fuzz harness run on seeded sessions of well-formed but arbitrary client messages, so the
// ordinary suite also checks that everything the relay sends decodes under the client's limits (the
// harness traps otherwise).
#include <gtest/gtest.h>

#include <random>

#include "net/Message.h"

// The fuzz target is declared by hand, and its C linkage has to match the definition for the call
// below to link.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

using namespace orva::net;

namespace {

// Depth counts the containers around a value. Above depth 3 only the four scalar cases can be
// drawn, so the recursion ends with at most four containers around a scalar.
Value RandomValue(std::mt19937& rng, int depth) {
    switch (rng() % (depth > 3 ? 4 : 7)) {
        case 0:
            // The cast comes before the subtraction, so the range is -5 to 1994 and small draws
            // turn negative instead of wrapping.
            return Value(int32_t(rng() % 2000) - 5);
        case 1:
            return Value(bool(rng() % 2));
        case 2:
            return Value(std::string(rng() % 12, 'a' + char(rng() % 26)));
        case 3:
            return Value(Bytes(rng() % 8, uint8_t(rng())));
        case 4: {
            ValueArray a;
            for (int i = rng() % 4; i > 0; --i) a.push_back(RandomValue(rng, depth + 1));
            return Value(std::move(a));
        }
        default: {
            ValueTable t;
            // Keys come from six names only, so two of the up to three entries can collide and the
            // later one overwrites the earlier.
            for (int i = rng() % 4; i > 0; --i)
                t["k" + std::to_string(rng() % 6)] = RandomValue(rng, depth + 1);
            return Value(std::move(t));
        }
    }
}

// A small client message of a random operation with random known parameters, as the harness takes it.
std::vector<uint8_t> RandomChunk(std::mt19937& rng) {
    static const Op ops[] = {Op::JoinLobby,    Op::LeaveLobby, Op::CreateRoom,    Op::JoinRoom,
                             Op::JoinRandom,   Op::LeaveRoom,  Op::SetProperties, Op::SetNickName,
                             Op::SetRoomFlags, Op::RaiseEvent, Op::Rpc,           Op::Instantiate,
                             Op::Destroy,      Op::State,      Op::FindFriends};
    static const Key keys[] = {Key::RoomName,  Key::Properties, Key::Expected, Key::ActorNr, Key::ViewId,
                               Key::Method,    Key::Args,       Key::Target,   Key::Code,    Key::Content,
                               Key::Receivers, Key::Cache,      Key::Template, Key::Data,    Key::Options,
                               Key::IsOpen,    Key::MaxPlayers, Key::NickName, Key::UserIds, Key::Inactive};
    for (;;) {
        Message m(ops[rng() % std::size(ops)]);
        for (int i = rng() % 5; i > 0; --i) {
            Key k = keys[rng() % std::size(keys)];
            // Two draws in three pick a view id from 1001 to 1003, so that messages in a session
            // often meet on the same view. The rest spread over 0 to 1199.
            Value v = k == Key::ViewId    ? Value(int32_t(rng() % 3 ? 1001 + rng() % 3 : rng() % 1200))
                      : k == Key::ActorNr ? Value(int32_t(rng() % 4))
                                          : RandomValue(rng, 0);
            m.set(k, std::move(v));
        }
        auto bytes = EncodeMessage(m);
        // The length has to fit the low seven bits of the chunk's first byte, so a longer message
        // is thrown away and a new one drawn.
        if (bytes.size() > 127) continue;
        // The top bit is set on about half of the State messages: a 20-byte one starts with 0x14
        // or 0x94.
        std::vector<uint8_t> chunk{uint8_t(bytes.size() | (m.op == Op::State && rng() % 2 ? 0x80 : 0))};
        chunk.insert(chunk.end(), bytes.begin(), bytes.end());
        return chunk;
    }
}

TEST(RelayFuzzSession, EverythingTheRelaySendsInSeededSessionsDecodesAsAClientWould) {
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        // A fresh generator for each seed lets a failing seed, which the check prints, be rerun
        // without the sessions before it.
        std::mt19937 rng(seed);
        std::vector<uint8_t> input;
        for (int i = 0; i < 80; ++i) {
            auto c = RandomChunk(rng);
            input.insert(input.end(), c.begin(), c.end());
        }
        EXPECT_EQ(LLVMFuzzerTestOneInput(input.data(), input.size()), 0) << seed;
    }
}

}  // namespace
