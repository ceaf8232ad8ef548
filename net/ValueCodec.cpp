/*
 * Turns a Value into bytes and back, as one tag byte followed by a payload whose form depends on
 * the tag. Encoding recurses through arrays and tables and checks no limits; decoding runs through
 * a Decoder that checks lengths, element counts and depth as it goes. EncodedSize and
 * CountElements let a caller learn beforehand what a value will cost in bytes and in counted
 * elements. The encoder, the decoder and EncodedSize describe the same format three times, so a
 * change to one must be made in the others.
 */
#include "net/ValueCodec.h"

namespace orva::net {

void EncodeValue(const Value& v, ByteWriter& w) {
    // The tag is the enum's number, so reordering ValueType or inserting into its middle changes
    // the encoding of existing values.
    w.u8(static_cast<uint8_t>(v.type()));
    switch (v.type()) {
        case ValueType::Null:
            break;
        case ValueType::Bool:
            w.u8(v.get<bool>() ? 1 : 0);
            break;
        case ValueType::Byte:
            w.u8(v.get<uint8_t>());
            break;
        case ValueType::Int:
            w.svarint(v.get<int32_t>());
            break;
        case ValueType::Long:
            w.svarint(v.get<int64_t>());
            break;
        case ValueType::Float:
            w.f32(v.get<float>());
            break;
        case ValueType::Double:
            w.f64(v.get<double>());
            break;
        case ValueType::String:
            w.str(v.get<std::string>());
            break;
        case ValueType::Vector3: {
            auto& x = v.get<Vec3Value>();
            w.f32(x.x), w.f32(x.y), w.f32(x.z);
            break;
        }
        case ValueType::Quaternion: {
            auto& q = v.get<QuatValue>();
            w.f32(q.x), w.f32(q.y), w.f32(q.z), w.f32(q.w);
            break;
        }
        case ValueType::Color: {
            auto& c = v.get<ColorValue>();
            w.f32(c.r), w.f32(c.g), w.f32(c.b), w.f32(c.a);
            break;
        }
        case ValueType::Bytes: {
            auto& b = v.get<Bytes>();
            w.bytes(b.data(), b.size());
            break;
        }
        case ValueType::Array: {
            auto& a = v.get<ValueArray>();
            w.varint(a.size());
            // Elements carry their own tags but no byte length, so a reader can reach the second
            // one only by decoding the first.
            for (auto& e : a) EncodeValue(e, w);
            break;
        }
        case ValueType::Table: {
            auto& t = v.get<ValueTable>();
            w.varint(t.size());
            for (auto& [k, e] : t) {
                // A key is written without a tag because it is always a string; the decoder reads
                // it back the same way.
                w.str(k);
                EncodeValue(e, w);
            }
            break;
        }
    }
}

std::vector<uint8_t> EncodeValue(const Value& v) {
    std::vector<uint8_t> out;
    ByteWriter w(out);
    EncodeValue(v, w);
    return out;
}

// A scalar counts 0 and a container counts its entries plus whatever they contain. The table {"a":
// [1, 2, 3]} gives 1 + 3 = 4; a key and its value are one entry.
size_t CountElements(const Value& v) {
    size_t n = 0;
    if (auto* a = v.tryGet<ValueArray>()) {
        n += a->size();
        for (auto& e : *a) n += CountElements(e);
    } else if (auto* t = v.tryGet<ValueTable>()) {
        n += t->size();
        for (auto& [k, e] : *t) n += CountElements(e);
    }
    return n;
}

namespace {

size_t VarintSize(uint64_t v) {
    // Seven bits fit in a byte, and zero still takes one: 127 needs 1 byte, 128 needs 2.
    size_t n = 1;
    while (v >= 0x80) v >>= 7, ++n;
    return n;
}
size_t SvarintSize(int64_t v) {
    // Zigzag interleaves the signs so that small negatives stay short: -1 becomes 1, 1 becomes 2,
    // -64 becomes 127 (one byte) and 64 becomes 128 (two). The shift is done unsigned so that
    // large values cannot overflow.
    return VarintSize((static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63));
}

}  // namespace

// Must match EncodeValue case by case. Fixed sizes are the tag plus the payload, such as 1 + 3 * 4
// = 13 for a vector. The array [1, 300] of ints takes 1 for the tag, 1 for the count, 2 for the
// first element and 3 for the second: 7 bytes.
size_t EncodedSize(const Value& v) {
    switch (v.type()) {
        case ValueType::Null:
            return 1;
        case ValueType::Bool:
        case ValueType::Byte:
            return 2;
        case ValueType::Int:
            return 1 + SvarintSize(v.get<int32_t>());
        case ValueType::Long:
            return 1 + SvarintSize(v.get<int64_t>());
        case ValueType::Float:
            return 5;
        case ValueType::Double:
            return 9;
        case ValueType::String: {
            size_t n = v.get<std::string>().size();
            return 1 + VarintSize(n) + n;
        }
        case ValueType::Vector3:
            return 13;
        case ValueType::Quaternion:
        case ValueType::Color:
            return 17;
        case ValueType::Bytes: {
            size_t n = v.get<Bytes>().size();
            return 1 + VarintSize(n) + n;
        }
        case ValueType::Array: {
            auto& a = v.get<ValueArray>();
            size_t n = 1 + VarintSize(a.size());
            for (auto& e : a) n += EncodedSize(e);
            return n;
        }
        case ValueType::Table: {
            auto& t = v.get<ValueTable>();
            size_t n = 1 + VarintSize(t.size());
            for (auto& [k, e] : t) n += VarintSize(k.size()) + k.size() + EncodedSize(e);
            return n;
        }
    }
    return 1;
}

namespace {

// The state of one decoding run. It refers to the caller's reader and limits, so it must not
// outlive the DecodeValue call that makes it.
struct Decoder {
    ByteReader& r;
    const ValueLimits& limits;
    std::string* error;
    // Grows over the whole run and is not reduced when a container ends, so siblings share one
    // budget.
    size_t totalElements = 0;

    bool fail(const std::string& why) {
        // The first reason stays: when count() refuses a length, the "bad array length" that
        // array() adds afterwards does not replace it. A string that is not empty on entry is kept
        // as well.
        if (error && error->empty()) *error = why;
        r.fail();
        return false;
    }

    bool count(uint64_t n) {
        // Each element needs at least one byte, so a count beyond the input is a lie.
        if (n > limits.maxElements) return fail("too many elements: " + std::to_string(n));
        if (n > r.remaining()) return fail("element count exceeds input");
        // By now n is at most maxElements, so the sum cannot wrap. With the default limits an
        // array of 15 full arrays counts 15 + 61440 and passes; one of 16 counts 16 + 65536 and is
        // refused.
        totalElements += n;
        if (totalElements > limits.maxTotalElements) return fail("value too large");
        return true;
    }

    bool value(Value& out, int depth) {
        // The outermost value has depth 0, so with a limit of 16 a scalar inside 16 nested arrays
        // still passes. This bounds the recursion through array() and table().
        if (depth > limits.maxDepth) return fail("nesting too deep");
        uint8_t tag = r.u8();
        if (!r.ok()) return fail("truncated value");
        switch (static_cast<ValueType>(tag)) {
            case ValueType::Null:
                out = Value();
                break;
            case ValueType::Bool: {
                uint8_t b = r.u8();
                // Taking 2 as true would re-encode as 1, so a value would have more than one
                // encoding.
                if (b > 1) return fail("bad bool");
                out = Value(b == 1);
                break;
            }
            case ValueType::Byte:
                out = Value(r.u8());
                break;
            case ValueType::Int: {
                int64_t x = r.svarint();
                // The varint can carry 64 bits, so the range is checked before the cast:
                // 2147483648 is refused here but valid under the Long tag.
                if (x < INT32_MIN || x > INT32_MAX) return fail("int out of range");
                out = Value(static_cast<int32_t>(x));
                break;
            }
            case ValueType::Long:
                out = Value(r.svarint());
                break;
            case ValueType::Float:
                out = Value(r.f32());
                break;
            case ValueType::Double:
                out = Value(r.f64());
                break;
            case ValueType::String: {
                std::string s;
                if (!r.str(s, limits.maxStringBytes)) return fail("bad string length");
                out = Value(std::move(s));
                break;
            }
            case ValueType::Vector3: {
                Vec3Value v;
                // The comma operator fixes the order of the reads; as constructor arguments they
                // could run in an unspecified order.
                v.x = r.f32(), v.y = r.f32(), v.z = r.f32();
                out = Value(v);
                break;
            }
            case ValueType::Quaternion: {
                QuatValue q;
                q.x = r.f32(), q.y = r.f32(), q.z = r.f32(), q.w = r.f32();
                out = Value(q);
                break;
            }
            case ValueType::Color: {
                ColorValue c;
                c.r = r.f32(), c.g = r.f32(), c.b = r.f32(), c.a = r.f32();
                out = Value(c);
                break;
            }
            case ValueType::Bytes: {
                Bytes b;
                if (!r.bytes(b, limits.maxBytesLength)) return fail("bad byte-array length");
                out = Value(std::move(b));
                break;
            }
            case ValueType::Array:
                return array(out, depth);
            case ValueType::Table:
                return table(out, depth);
            default:
                return fail("unknown value tag " + std::to_string(tag));
        }
        // The fixed-size cases above read without checking, and this one test catches input that
        // ended inside them. out may already have been assigned by then, so a caller must look at
        // the result first.
        return r.ok() ? true : fail("truncated value");
    }

    bool array(Value& out, int depth) {
        uint64_t n = r.varint();
        if (!r.ok() || !count(n)) return fail("bad array length");
        ValueArray a;
        // count() has held n to the limit and to the bytes left, so a forged length cannot force a
        // huge reservation.
        a.reserve(n);
        for (uint64_t i = 0; i < n; ++i) {
            a.emplace_back();
            if (!value(a.back(), depth + 1)) return false;
        }
        out = Value(std::move(a));
        return true;
    }

    bool table(Value& out, int depth) {
        uint64_t n = r.varint();
        if (!r.ok() || !count(n)) return fail("bad table length");
        ValueTable t;
        for (uint64_t i = 0; i < n; ++i) {
            std::string key;
            if (!r.str(key, limits.maxStringBytes)) return fail("bad table key");
            Value v;
            if (!value(v, depth + 1)) return false;
            // Repeated keys would merge silently and re-encode differently: refuse them.
            if (!t.try_emplace(std::move(key), std::move(v)).second) return fail("repeated table key");
        }
        out = Value(std::move(t));
        return true;
    }
};

}  // namespace

bool DecodeValue(ByteReader& r, Value& out, std::string* error, const ValueLimits& limits) {
    // Starts at depth 0 with a fresh element budget. Bytes after the value are left in the reader,
    // so values can be read one after another.
    Decoder d{r, limits, error};
    return d.value(out, 0);
}

bool DecodeValue(const std::vector<uint8_t>& data, Value& out, std::string* error,
                 const ValueLimits& limits) {
    ByteReader r(data.data(), data.size());
    if (!DecodeValue(r, out, error, limits)) return false;
    // Here the buffer must hold exactly one value: two null tags in a row are refused, although
    // out already holds the first.
    if (!r.atEnd()) {
        if (error) *error = "trailing bytes after value";
        return false;
    }
    return true;
}

}  // namespace orva::net
