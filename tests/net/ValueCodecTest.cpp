/*
 * Encodes values to bytes and back, and feeds the decoder damaged bytes to see them refused. One
 * sample table with a nested list serves the round trip, the truncation test and the lookup by
 * key. Hand-written byte sequences cover what the encoder wouldn't produce, and the limits on
 * depth and string size are tested apart from them. The last group reads numbers as other types,
 * where a value that doesn't fit gives the caller's fallback instead of an error.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "net/ValueCodec.h"

using namespace orva::net;

namespace {

Value Sample() {
    ValueTable t;
    t["Kills"] = Value(int32_t(7));
    t["LevelName"] = Value("Harbor");
    t["pos"] = Value(Vec3Value{1, 2, 3});
    t["rot"] = Value(QuatValue{0, 0.7f, 0, 0.7f});
    t["col"] = Value(ColorValue{1, 0, 0, 1});
    // Needs more than 32 bits, so a decoder that narrowed it would be caught.
    t["big"] = Value(int64_t(1) << 40);
    t["neg"] = Value(int32_t(-5));
    t["raw"] = Value(Bytes{1, 2, 3});
    // The elements differ in type, and the last is null, so every element must carry its own type
    // tag.
    t["list"] = Value(ValueArray{Value(true), Value(uint8_t(101)), Value(2.5), Value(0.5f), Value()});
    return Value(std::move(t));
}

}  // namespace

TEST(ValueCodec, RoundTripsEveryType) {
    Value v = Sample();
    Value back;
    std::string err;
    ASSERT_TRUE(DecodeValue(EncodeValue(v), back, &err)) << err;
    EXPECT_EQ(back, v) << back.debugString();
}

TEST(ValueCodec, RejectsEveryTruncation) {
    auto bytes = EncodeValue(Sample());
    for (size_t n = 0; n < bytes.size(); ++n) {
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + n);
        Value out;
        EXPECT_FALSE(DecodeValue(cut, out)) << "accepted a prefix of " << n << " bytes";
    }
}

TEST(ValueCodec, RejectsMalformedInput) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const uint8_t S = uint8_t(ValueType::String), A = uint8_t(ValueType::Array), B = uint8_t(ValueType::Bool);
    // Lengths and counts are varints of seven bits a byte, lowest first. 0x90 0x4e is 16 + 78 *
    // 128 = 10000, with one byte behind it; the array claims 4294967295 elements and holds none.
    // 0x82 0x00 is 2 written in two bytes where one would do. In the ten-byte case nine bytes fill
    // 63 bits, and the 0x03 sets bits 63 and 64, the second of which doesn't fit.
    std::vector<Case> cases = {
        {"unknown tag", {200}},
        {"bool not 0 or 1", {B, 2}},
        {"string length past input", {S, 0x90, 0x4e, 'a'}},
        {"huge array count", {A, 0xff, 0xff, 0xff, 0xff, 0x0f}},
        {"overlong varint", {A, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01}},
        {"trailing bytes", {uint8_t(ValueType::Null), 0}},
        {"int out of range", {uint8_t(ValueType::Int), 0xfe, 0xff, 0xff, 0xff, 0x3f}},
        // Only the shortest encoding of a number is accepted, so one value has one encoding.
        {"padded varint", {uint8_t(ValueType::Long), 0x82, 0x00}},
        {"padded zero", {uint8_t(ValueType::Int), 0x80, 0x80, 0x00}},
        {"bits above 63",
         {uint8_t(ValueType::Long), 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x03}},
        {"duplicate table key", {uint8_t(ValueType::Table), 2, 1, 'k', B, 1, 1, 'k', B, 0}},
    };
    for (auto& c : cases) {
        Value out;
        std::string err;
        EXPECT_FALSE(DecodeValue(c.bytes, out, &err)) << c.name;
        EXPECT_FALSE(err.empty()) << c.name;
    }
}

TEST(ValueCodec, AFractionalNumberNoWholeNumberHoldsReadsAsTheFallback) {
    // Fractions are cut towards zero, so -2.9 gives -2 and not -3.
    EXPECT_EQ(Value(2.9).asLong(-1), 2);
    EXPECT_EQ(Value(-2.9f).asInt(-1), -2);
    // The third number is 2^63, one above INT64_MAX. INT64_MAX itself rounds up to it as a double,
    // so a plain "not greater than" check would let it through, and converting it is undefined in
    // C++.
    for (double v : {3.3e32, -3.3e32, 9223372036854775808.0, std::nan(""), HUGE_VAL}) {
        EXPECT_EQ(Value(v).asLong(-1), -1) << v;
        EXPECT_EQ(Value(static_cast<float>(v)).asInt(-1), -1) << v;
    }
}

TEST(ValueCodec, TheLargestNumbersStillRoundTrip) {
    for (int64_t x : {INT64_MIN, INT64_MAX, int64_t(0), int64_t(-1)}) {
        Value back;
        ASSERT_TRUE(DecodeValue(EncodeValue(Value(x)), back)) << x;
        EXPECT_EQ(back, Value(x));
    }
}

TEST(ValueCodec, BoundsDepthAndSizes) {
    std::vector<uint8_t> deep;
    // Every level is well formed and the innermost value is a valid null, so depth is the only
    // thing wrong.
    for (int i = 0; i < 100; ++i) deep.insert(deep.end(), {uint8_t(ValueType::Array), 1});
    deep.push_back(uint8_t(ValueType::Null));
    Value out;
    std::string err;
    EXPECT_FALSE(DecodeValue(deep, out, &err));
    EXPECT_NE(err.find("deep"), std::string::npos) << err;

    ValueLimits small;
    // "hello" has five bytes, one over this limit. The limits are applied while decoding, so the
    // encoder still writes the string.
    small.maxStringBytes = 4;
    auto enc = EncodeValue(Value("hello"));
    ByteReader r2(enc.data(), enc.size());
    EXPECT_FALSE(DecodeValue(r2, out, &err, small));
}

TEST(Value, LenientReads) {
    EXPECT_EQ(Value(uint8_t(3)).asInt(), 3);
    EXPECT_EQ(Value(2.9f).asInt(), 2);
    EXPECT_FLOAT_EQ(Value(int32_t(4)).asFloat(), 4.0f);
    // Text is not parsed as a number; it gives the fallback.
    EXPECT_EQ(Value("x").asInt(9), 9);
    EXPECT_TRUE(Value(int32_t(1)).asBool());
    EXPECT_EQ(Sample()["LevelName"].asString(), "Harbor");
    // Looking up an absent key gives a null value, not a failure.
    EXPECT_TRUE(Sample()["missing"].isNull());
}
