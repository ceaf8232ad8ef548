// ByteStream.h -- bounded little-endian writer and reader used by every wire encoder.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace orva::net {

class ByteWriter {
  public:
    explicit ByteWriter(std::vector<uint8_t>& out) : out_(out) {}
    void u8(uint8_t v) { out_.push_back(v); }
    void varint(uint64_t v) {
        while (v >= 0x80) {
            out_.push_back(static_cast<uint8_t>(v | 0x80));
            v >>= 7;
        }
        out_.push_back(static_cast<uint8_t>(v));
    }
    void svarint(int64_t v) { varint((static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63)); }
    void f32(float v) { raw(&v, 4); }
    void f64(double v) { raw(&v, 8); }
    void u16(uint16_t v) { raw(&v, 2); }
    void u32(uint32_t v) { raw(&v, 4); }
    void bytes(const void* p, size_t n) {
        varint(n);
        raw(p, n);
    }
    void str(std::string_view s) { bytes(s.data(), s.size()); }
    void raw(const void* p, size_t n) {
        auto* b = static_cast<const uint8_t*>(p);
        out_.insert(out_.end(), b, b + n);  // host is little-endian on every target we ship
    }

  private:
    std::vector<uint8_t>& out_;
};

// Every read checks the remaining length; after the first failure all reads fail and ok() is false.
class ByteReader {
  public:
    ByteReader(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
    bool ok() const { return ok_; }
    bool atEnd() const { return p_ == end_; }
    size_t remaining() const { return static_cast<size_t>(end_ - p_); }
    void fail() { ok_ = false; }

    uint8_t u8() {
        if (!need(1)) return 0;
        return *p_++;
    }
    // Only the shortest encoding is accepted (no trailing zero groups, nothing above bit 63), so every
    // number has exactly one encoding.
    uint64_t varint() {
        uint64_t v = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (!need(1)) return 0;
            uint8_t b = *p_++;
            if (shift == 63 && b > 1) break;
            v |= static_cast<uint64_t>(b & 0x7f) << shift;
            if (!(b & 0x80)) {
                if (b == 0 && shift > 0) break;
                return v;
            }
        }
        fail();
        return 0;
    }
    int64_t svarint() {
        uint64_t u = varint();
        return static_cast<int64_t>((u >> 1) ^ (~(u & 1) + 1));
    }
    float f32() {
        float v = 0;
        raw(&v, 4);
        return v;
    }
    double f64() {
        double v = 0;
        raw(&v, 8);
        return v;
    }
    uint16_t u16() {
        uint16_t v = 0;
        raw(&v, 2);
        return v;
    }
    uint32_t u32() {
        uint32_t v = 0;
        raw(&v, 4);
        return v;
    }
    // A length prefix larger than maxLen or than what is left fails without allocating.
    bool str(std::string& out, size_t maxLen) {
        uint64_t n = varint();
        if (!ok_ || n > maxLen || n > remaining()) return fail(), false;
        out.assign(reinterpret_cast<const char*>(p_), n);
        p_ += n;
        return true;
    }
    bool bytes(std::vector<uint8_t>& out, size_t maxLen) {
        uint64_t n = varint();
        if (!ok_ || n > maxLen || n > remaining()) return fail(), false;
        out.assign(p_, p_ + n);
        p_ += n;
        return true;
    }
    void skip(size_t n) {
        if (need(n)) p_ += n;
    }
    const uint8_t* position() const { return p_; }
    void raw(void* dst, size_t n) {
        if (!need(n)) return;
        std::memcpy(dst, p_, n);
        p_ += n;
    }

  private:
    bool need(size_t n) {
        if (!ok_ || remaining() < n) {
            ok_ = false;
            return false;
        }
        return true;
    }
    const uint8_t* p_;
    const uint8_t* end_;
    bool ok_ = true;
};

}  // namespace orva::net
