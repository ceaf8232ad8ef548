// StateStream.h -- the write/read stream an object's observed components fill once per send tick.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "net/ByteStream.h"
#include "net/Value.h"
#include "net/ValueCodec.h"

namespace orva::net {

// Values in the order the owner wrote them; each carries its type tag, so a reader that expects
// another type stops instead of misreading the rest.
class StateStreamWriter {
  public:
    void write(const Value& v) {
        ByteWriter w(bytes_);
        EncodeValue(v, w);
    }
    const Bytes& bytes() const { return bytes_; }
    bool empty() const { return bytes_.empty(); }
    void clear() { bytes_.clear(); }

  private:
    Bytes bytes_;
};

class StateStreamReader {
  public:
    explicit StateStreamReader(const Bytes& data) : data_(data), r_(data_.data(), data_.size()) {}
    bool atEnd() const { return r_.atEnd(); }
    bool ok() const { return ok_; }
    // The next value; false (and the stream stopped) at the end or on malformed bytes.
    bool read(Value& out) {
        if (!ok_ || r_.atEnd()) return ok_ = false;
        ValueLimits small{1024, 1024, 64, 4, 256};
        if (!DecodeValue(r_, out, nullptr, small)) ok_ = false;
        return ok_;
    }
    // The next value when it has type T; any other type stops the stream.
    template <class T>
    bool read(T& out) {
        Value v;
        if (!read(v)) return false;
        auto* p = v.tryGet<T>();
        if (!p) return ok_ = false;
        out = *p;
        return true;
    }

  private:
    Bytes data_;
    ByteReader r_;
    bool ok_ = true;
};

}  // namespace orva::net
