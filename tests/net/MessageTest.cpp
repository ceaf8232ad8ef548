// Message and frame decoding: what arrives from the network is checked before anything trusts it.
#include <gtest/gtest.h>

#include "net/Message.h"

using namespace orva::net;

namespace {

// Mixes integers, text and an array that holds a float, a vector and a bool, so cutting the
// encoding at different points lands inside different kinds of value.
Message Sample() {
    Message m(Op::Rpc);
    m.set(Key::ViewId, Value(int32_t(1001)))
        .set(Key::Method, Value("SyncDamage"))
        .set(Key::Args, Value(ValueArray{Value(25.0f), Value(Vec3Value{1, 0, 0}), Value(true)}))
        .set(Key::Target, Value(int32_t(RpcTarget::AllBuffered)));
    return m;
}

// Returns only the verdict and throws the decoded message away. The reason is optional, and a null
// pointer is passed on when the caller doesn't want it.
bool Decodes(const std::vector<uint8_t>& b, std::string* why = nullptr) {
    Message out;
    return DecodeMessage(b.data(), b.size(), out, why);
}

// Two messages go into one frame and must come out as two slices, the first of which decodes to
// the original. Comparing the argument arrays as whole values also covers the types of the nested
// elements.
TEST(Message, RoundTripsAndFramesSplitBack) {
    Message m = Sample();
    auto a = EncodeMessage(m), b = EncodeMessage(Message(Op::Ping).set(Key::ClientTime, Value(int32_t(5))));
    std::vector<uint8_t> frame;
    AppendToFrame(frame, a.data(), a.size());
    AppendToFrame(frame, b.data(), b.size());
    std::vector<FrameSlice> slices;
    ASSERT_TRUE(SplitFrame(frame.data(), frame.size(), slices, nullptr));
    ASSERT_EQ(slices.size(), 2u);
    Message back;
    ASSERT_TRUE(DecodeMessage(slices[0].data, slices[0].size, back, nullptr));
    EXPECT_EQ(back.op, Op::Rpc);
    EXPECT_EQ(*back.find(Key::Args), *m.find(Key::Args));
    EXPECT_EQ(back.find(Key::Method)->asString(), "SyncDamage");
}

TEST(Message, EveryTruncationIsRejected) {
    auto bytes = EncodeMessage(Sample());
    // Starts at 0 and stops one short of the full size, so the empty input is covered and the
    // complete message is not. The streamed n tells which cut was accepted.
    for (size_t n = 0; n < bytes.size(); ++n) EXPECT_FALSE(Decodes({bytes.begin(), bytes.begin() + n})) << n;
}

TEST(Message, MalformedInputIsRejectedWithAReason) {
    auto good = EncodeMessage(Message(Op::Ping).set(Key::ClientTime, Value(int32_t(5))));
    // Laid out by hand as operation, parameter count, then key and value for each parameter. Both
    // values are valid nulls, so the second use of the key is the only fault.
    std::vector<uint8_t> repeated = {uint8_t(Op::Ping),        2,
                                     uint8_t(Key::ClientTime), uint8_t(ValueType::Null),
                                     uint8_t(Key::ClientTime), uint8_t(ValueType::Null)};
    // One parameter whose value is an array of one element, nested 40 times. This takes just two
    // bytes a level, so a short message could drive a recursive decoder very deep without a limit.
    std::vector<uint8_t> deep = {uint8_t(Op::Ping), 1, uint8_t(Key::Data)};
    for (int i = 0; i < 40; ++i) deep.insert(deep.end(), {uint8_t(ValueType::Array), 1});
    deep.push_back(0);
    // A message that decodes by itself plus one extra byte: decoding must use up the input
    // exactly.
    std::vector<uint8_t> trailing = good;
    trailing.push_back(0);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* reason;
    } cases[] = {
        {"empty", {}, "empty"},
        {"unknown op", {0xEE, 0}, "unknown operation"},
        {"op zero", {0, 0}, "unknown operation"},
        {"unknown key", {uint8_t(Op::Ping), 1, 0xEE, 0}, "unknown parameter key"},
        {"repeated key", repeated, "repeated"},
        {"huge parameter count", {uint8_t(Op::Ping), 0xff, 0xff, 0xff, 0x0f}, "parameter count"},
        {"string length beyond input",
         {uint8_t(Op::Ping), 1, uint8_t(Key::Method), uint8_t(ValueType::String), 0xff, 0xff, 0x03},
         "string"},
        {"deep nesting", deep, "nesting"},
        {"trailing bytes", trailing, "trailing"},
    };
    for (auto& c : cases) {
        std::string why;
        EXPECT_FALSE(Decodes(c.bytes, &why)) << c.name;
        // Looks for the expected words in the reason, so a case that is refused for some other
        // fault still fails the test.
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.name << ": " << why;
    }
}

TEST(Message, FramesWithBadLengthsAreRejected) {
    std::vector<FrameSlice> slices;
    // A length of 0, a length of 5 with only two bytes behind it, and a frame with no bytes at all
    // are each refused.
    std::vector<uint8_t> zero = {0}, beyond = {5, 1, 2}, empty;
    for (auto* f : {&zero, &beyond, &empty}) EXPECT_FALSE(SplitFrame(f->data(), f->size(), slices, nullptr));
    MessageLimits few;
    few.maxMessagesPerFrame = 2;
    // Three messages of length 1 against a limit of 2. The lengths themselves add up, so only the
    // count can be at fault, which the reason confirms.
    std::vector<uint8_t> three = {1, uint8_t(Op::Ping), 1, uint8_t(Op::Ping), 1, uint8_t(Op::Ping)};
    std::string why;
    EXPECT_FALSE(SplitFrame(three.data(), three.size(), slices, &why, few));
    EXPECT_NE(why.find("too many"), std::string::npos);
}

TEST(Message, ParamReaderFlagsMissingAndMistypedParameters) {
    Message m(Op::Rpc);
    m.set(Key::ViewId, Value("not a number")).set(Key::Target, Value(uint8_t(3)));
    ParamReader r(m);
    EXPECT_EQ(r.integer(Key::Target), 3);  // a byte widens
    EXPECT_TRUE(r.ok());
    // A mistyped parameter yields the caller's fallback, here 7, and marks the reader as failed. A
    // handler can therefore read all its parameters first and test ok() once at the end.
    EXPECT_EQ(r.integer(Key::ViewId, 7), 7);
    EXPECT_FALSE(r.ok());
    // Needs a fresh reader, because the one above has already failed and stays so.
    ParamReader missing(m);
    missing.string(Key::Method);
    EXPECT_FALSE(missing.ok());
    EXPECT_NE(missing.error().find("missing"), std::string::npos);
    // A handler's own reason fails the reader like a type fault, and the first reason stays.
    ParamReader bounded(m);
    // fail() returns false, so a handler can record its reason and return in one statement.
    EXPECT_FALSE(bounded.fail("view id 99 out of range"));
    bounded.string(Key::Method);
    EXPECT_FALSE(bounded.ok());
    EXPECT_EQ(bounded.error(), "view id 99 out of range");
}

}  // namespace

#include "net/StateStream.h"

// Reads have to mirror the writes in order and type. After a mismatch nothing more can be read,
// even though the bool asked for last is the very value that was written third.
TEST(StateStream, ReadsBackInOrderAndStopsAtTheFirstWrongType) {
    StateStreamWriter w;
    w.write(Value(Vec3Value{1, 2, 3}));
    w.write(Value(int32_t(4)));
    w.write(Value(true));
    StateStreamReader r(w.bytes());
    Vec3Value pos;
    int32_t state = 0;
    float notThere = 0;
    bool grounded = false;
    EXPECT_TRUE(r.read(pos));
    EXPECT_EQ(pos, (Vec3Value{1, 2, 3}));
    EXPECT_TRUE(r.read(state));
    EXPECT_EQ(state, 4);
    EXPECT_FALSE(r.read(notThere));  // a bool where a float was expected
    EXPECT_FALSE(r.read(grounded));  // and the stream stays stopped
    // No value starts with this first byte, so the read fails instead of producing something.
    StateStreamReader garbage(Bytes{0xEE, 1});
    Value v;
    EXPECT_FALSE(garbage.read(v));
}
