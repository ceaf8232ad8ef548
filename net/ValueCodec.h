// ValueCodec.h -- compact binary encoding of Value with every length and the nesting depth bounded.
#pragma once

#include <string>
#include <vector>

#include "net/ByteStream.h"
#include "net/Value.h"

namespace orva::net {

struct ValueLimits {
    size_t maxStringBytes = 64 * 1024;
    size_t maxBytesLength = 256 * 1024;
    size_t maxElements = 4096;  // per array or table
    int maxDepth = 16;
    size_t maxTotalElements = 65536;  // across one decoded value, so nesting cannot multiply the cost
};

void EncodeValue(const Value& v, ByteWriter& w);
std::vector<uint8_t> EncodeValue(const Value& v);

// What DecodeValue counts against maxTotalElements for v: the sizes of every array and table in it.
size_t CountElements(const Value& v);
// Bytes EncodeValue writes for v.
size_t EncodedSize(const Value& v);

// Reads one value; on malformed, truncated or over-limit input returns false, fills *error and
// leaves the reader failed. Never allocates more than the input can justify.
bool DecodeValue(ByteReader& r, Value& out, std::string* error = nullptr, const ValueLimits& limits = {});
bool DecodeValue(const std::vector<uint8_t>& data, Value& out, std::string* error = nullptr,
                 const ValueLimits& limits = {});

}  // namespace orva::net
