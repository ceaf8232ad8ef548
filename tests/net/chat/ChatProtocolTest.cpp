/*
 * Checks the chat wire format at two levels: cutting a byte stream into frames, and turning one
 * frame body into an op with its fields. The stream decoder takes bytes through Append and hands
 * out bodies through Next, which then go to DecodeChatFrame. Valid input must survive being split
 * at odd places, and bad input must be refused.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "net/ChatProtocol.h"
#include "net/ValueCodec.h"

using namespace orva::net;
using namespace orva::net::chat;

TEST(ChatFrameDecoder, ReassemblesFramesSplitAnywhere) {
    std::vector<uint8_t> stream;
    for (int i = 0; i < 3; ++i) {
        // Message lengths of 0, 50 and 100 tell the three frames apart, so the collected sizes
        // reveal a lost, repeated or reordered frame.
        auto f = EncodeChatFrame(ChatOp::Publish,
                                 {{"channel", Value("Lobby")}, {"message", Value(std::string(i * 50, 'x'))}});
        stream.insert(stream.end(), f.begin(), f.end());
    }
    // A chunk of 1 splits even the length prefix, while stream.size() delivers three frames in one
    // Append, so Next has to be called until it runs dry.
    for (size_t chunk : {size_t(1), size_t(3), size_t(7), stream.size()}) {
        ChatFrameDecoder d(1024);
        std::vector<size_t> sizes;
        std::vector<uint8_t> body;
        std::string error;
        for (size_t at = 0; at < stream.size(); at += chunk) {
            d.Append(stream.data() + at, std::min(chunk, stream.size() - at));
            while (d.Next(body, &error) == ChatFrameDecoder::Result::Frame) {
                ChatFrame f;
                ASSERT_TRUE(DecodeChatFrame(body.data(), body.size(), f, &error)) << error;
                EXPECT_EQ(f.op, ChatOp::Publish);
                // The op is moved out of the table into f.op and must not remain among the fields.
                EXPECT_FALSE(f.body.count("op"));
                sizes.push_back(Field(f.body, "message")->asString().size());
            }
        }
        EXPECT_EQ(sizes, (std::vector<size_t>{0, 50, 100})) << "chunk " << chunk;
        EXPECT_EQ(d.BufferedBytes(), 0u);
    }
}

TEST(ChatFrameDecoder, RefusesBadLengthsAndStaysFailed) {
    // Zero, one past the 1024 limit, and the largest 32-bit value.
    for (uint32_t length : {0u, 1025u, 0xffffffffu}) {
        ChatFrameDecoder d(1024);
        std::vector<uint8_t> bytes(4);
        std::memcpy(bytes.data(), &length, 4);
        d.Append(bytes.data(), bytes.size());
        std::vector<uint8_t> body;
        std::string error;
        EXPECT_EQ(d.Next(body, &error), ChatFrameDecoder::Result::Error) << length;
        auto ok = EncodeChatFrame(ChatOp::Ping, {});
        d.Append(ok.data(), ok.size());
        // After a bad length the start of the next frame is unknown, so even a valid Ping must not
        // revive the decoder.
        EXPECT_EQ(d.Next(body, &error), ChatFrameDecoder::Result::Error) << "recovered after " << length;
    }
}

TEST(ChatFrame, RejectsBodiesThatAreNotOpTables) {
    // Gives a bare body without the four-byte length prefix, which is what DecodeChatFrame takes.
    auto body = [](Value v) { return EncodeValue(v); };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"not a table", body(Value("hello"))},
        {"no op", body(Value(ValueTable{{"channel", Value("x")}}))},
        {"op zero", body(Value(ValueTable{{"op", Value(int32_t(0))}}))},
        {"op too big", body(Value(ValueTable{{"op", Value(int32_t(kChatOpLast + 1))}}))},
        {"op as string", body(Value(ValueTable{{"op", Value("Ping")}}))},
        {"truncated", {uint8_t(ValueType::Table), 5}},
    };
    for (auto& tc : cases) {
        ChatFrame f;
        std::string error;
        EXPECT_FALSE(DecodeChatFrame(tc.bytes.data(), tc.bytes.size(), f, &error)) << tc.name;
        EXPECT_FALSE(error.empty()) << tc.name;
    }
    auto trailing = body(Value(ValueTable{{"op", Value(int32_t(ChatOp::Ping))}}));
    // The table itself is a valid Ping; one leftover byte is enough for refusal, so a body must be
    // consumed completely.
    trailing.push_back(0);
    ChatFrame f;
    std::string error;
    EXPECT_FALSE(DecodeChatFrame(trailing.data(), trailing.size(), f, &error));
}
