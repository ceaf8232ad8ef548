/*
 * Turns chat operations into length-prefixed frames and back. Encoding stores the operation inside
 * the body table and puts the body's size in front. On the receiving side, raw socket bytes go
 * through Append, Next is called until it stops returning Frame, and each body it yields goes to
 * DecodeChatFrame. The field readers then pick typed values out of the decoded table, returning
 * null or false on a mismatch so that callers decide how to respond.
 */
#include "net/ChatProtocol.h"

#include <cstring>

#include "net/ByteStream.h"
#include "net/ValueCodec.h"

namespace orva::net::chat {

const char* ChatOpName(ChatOp op) {
    switch (op) {
        case ChatOp::Connect:
            return "Connect";
        case ChatOp::ConnectResult:
            return "ConnectResult";
        case ChatOp::Subscribe:
            return "Subscribe";
        case ChatOp::SubscribeResult:
            return "SubscribeResult";
        case ChatOp::Unsubscribe:
            return "Unsubscribe";
        case ChatOp::UnsubscribeResult:
            return "UnsubscribeResult";
        case ChatOp::Publish:
            return "Publish";
        case ChatOp::Messages:
            return "Messages";
        case ChatOp::SendPrivate:
            return "SendPrivate";
        case ChatOp::Private:
            return "Private";
        case ChatOp::SetStatus:
            return "SetStatus";
        case ChatOp::StatusUpdate:
            return "StatusUpdate";
        case ChatOp::Error:
            return "Error";
        case ChatOp::Ping:
            return "Ping";
        case ChatOp::Pong:
            return "Pong";
        case ChatOp::Disconnect:
            return "Disconnect";
    }
    // Reached only by a value outside the enum, such as a cast integer. With no default case
    // above, compilers can warn when a new operation lacks a name.
    return "?";
}

const char* ChatErrorText(ChatErrorCode code) {
    switch (code) {
        case ChatErrorCode::Malformed:
            return "malformed frame";
        case ChatErrorCode::NotConnected:
            return "connect first";
        case ChatErrorCode::BadApplication:
            return "unknown application id or protocol version";
        case ChatErrorCode::BadUserId:
            return "invalid user id";
        case ChatErrorCode::AuthFailed:
            return "authentication failed";
        case ChatErrorCode::BadChannelName:
            return "invalid channel name";
        case ChatErrorCode::NotSubscribed:
            return "not subscribed to this channel";
        case ChatErrorCode::TooManyChannels:
            return "too many channels for this user";
        case ChatErrorCode::ChannelFull:
            return "channel is full";
        case ChatErrorCode::MessageTooLong:
            return "message too long";
        case ChatErrorCode::RateLimited:
            return "too many messages per second";
        case ChatErrorCode::UserOffline:
            return "user is not online";
        case ChatErrorCode::BadStatus:
            return "invalid status";
        case ChatErrorCode::TakenOver:
            return "this user id connected again elsewhere";
        case ChatErrorCode::IdleTimeout:
            return "idle time-out";
        case ChatErrorCode::ServerFull:
            return "server full";
        case ChatErrorCode::ServerStopping:
            return "server stopping";
        case ChatErrorCode::Unavailable:
            return "channel unavailable, try again";
    }
    return "error";
}

// Takes the table by value because it adds "op" to it; an "op" entry already present is
// overwritten.
std::vector<uint8_t> EncodeChatFrame(ChatOp op, ValueTable body) {
    body["op"] = Value(static_cast<int32_t>(op));
    // Four zero bytes hold the place of the length, which is known only after the body has been
    // encoded behind them. The stored size excludes these four.
    std::vector<uint8_t> out(4, 0);
    ByteWriter w(out);
    EncodeValue(Value(std::move(body)), w);
    uint32_t size = static_cast<uint32_t>(out.size() - 4);
    std::memcpy(out.data(), &size, 4);  // little-endian host, as everywhere on the wire
    return out;
}

// Encodes once into an immutable buffer, so several holders can share the same bytes without
// copying them.
SharedBytes EncodeChatFrameShared(ChatOp op, ValueTable body) {
    return std::make_shared<const std::vector<uint8_t>>(EncodeChatFrame(op, std::move(body)));
}

// Needs a non-null error, since each failure writes through it. `out` is assigned only after all
// checks pass, so a rejected body leaves it as it was.
bool DecodeChatFrame(const uint8_t* data, size_t size, ChatFrame& out, std::string* error) {
    ByteReader r(data, size);
    Value v;
    std::string why;
    if (!DecodeValue(r, v, &why)) return *error = "bad body: " + why, false;
    if (!r.atEnd()) return *error = "trailing bytes after body", false;
    auto* table = v.tryGet<ValueTable>();
    if (!table) return *error = "body is not a table", false;
    int32_t op = 0;
    // The range check must come before the cast, so that ChatFrame never carries an operation
    // outside the enum.
    if (!FieldInt(*table, "op", op) || op < 1 || op > kChatOpLast)
        return *error = "missing or unknown op", false;
    out.op = static_cast<ChatOp>(op);
    out.body = std::move(*table);
    // The operation now lives in out.op, so handlers see only the frame's own fields.
    out.body.erase("op");
    return true;
}

void ChatFrameDecoder::Append(const uint8_t* data, size_t size) {
    if (failed_) return;
    // Compact before growing, so a long-lived connection does not keep consumed bytes.
    if (readPos_ > 0 && readPos_ == buffer_.size()) {
        buffer_.clear();
        // Erasing shifts all unread bytes to the front, so it waits until more than 64 KiB has
        // been consumed rather than running on every call.
        readPos_ = 0;
    } else if (readPos_ > 64 * 1024) {
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(readPos_));
        readPos_ = 0;
    }
    buffer_.insert(buffer_.end(), data, data + size);
}

// Yields at most one body per call, and one Append may complete several frames. NeedMore leaves
// the read position alone, so the same prefix is read again once more bytes arrive.
ChatFrameDecoder::Result ChatFrameDecoder::Next(std::vector<uint8_t>& body, std::string* error) {
    if (failed_) return *error = "stream already failed", Result::Error;
    size_t avail = buffer_.size() - readPos_;
    if (avail < 4) return Result::NeedMore;
    uint32_t size = 0;
    std::memcpy(&size, buffer_.data() + readPos_, 4);
    // Checked before waiting for the body, so an oversized length is refused from its four bytes
    // alone instead of letting the buffer grow towards it.
    if (size == 0 || size > maxFrameBytes_) {
        failed_ = true;
        *error = "frame length " + std::to_string(size) + " outside 1.." + std::to_string(maxFrameBytes_);
        return Result::Error;
    }
    // The subtraction cannot wrap, as at least four bytes are present. With 10 bytes buffered, a
    // size of 6 yields a frame and a size of 7 waits.
    if (avail - 4 < size) return Result::NeedMore;
    auto begin = buffer_.begin() + static_cast<std::ptrdiff_t>(readPos_ + 4);
    body.assign(begin, begin + size);
    readPos_ += 4 + size;
    return Result::Frame;
}

// The returned pointer refers into the table, so it must not be used after that entry is erased or
// the table destroyed.
const Value* Field(const ValueTable& body, const char* key) {
    auto it = body.find(key);
    return it == body.end() ? nullptr : &it->second;
}

const std::string* FieldString(const ValueTable& body, const char* key) {
    auto* v = Field(body, key);
    return v ? v->tryGet<std::string>() : nullptr;
}

const ValueArray* FieldArray(const ValueTable& body, const char* key) {
    auto* v = Field(body, key);
    return v ? v->tryGet<ValueArray>() : nullptr;
}

// Accepts a byte as well as a 32-bit integer, widening the byte. On false `out` is untouched, so a
// default set by the caller survives.
bool FieldInt(const ValueTable& body, const char* key, int32_t& out) {
    auto* v = Field(body, key);
    if (!v) return false;
    if (auto* i = v->tryGet<int32_t>()) return out = *i, true;
    if (auto* b = v->tryGet<uint8_t>()) return out = *b, true;
    return false;
}

bool FieldBool(const ValueTable& body, const char* key, bool& out) {
    auto* v = Field(body, key);
    auto* b = v ? v->tryGet<bool>() : nullptr;
    if (!b) return false;
    out = *b;
    return true;
}

// On false, `out` holds the strings that came before the first bad element, not its former
// contents.
bool StringList(const ValueArray& array, std::vector<std::string>& out) {
    out.clear();
    out.reserve(array.size());
    for (auto& e : array) {
        auto* s = e.tryGet<std::string>();
        if (!s) return false;
        out.push_back(*s);
    }
    return true;
}

ValueArray ToValueArray(const std::vector<std::string>& strings) {
    ValueArray a;
    a.reserve(strings.size());
    for (auto& s : strings) a.emplace_back(s);
    return a;
}

// The order of arguments matters: "ann" and "bob" give "ann:bob" on one side and "bob:ann" on the
// other.
std::string PrivateChannelName(const std::string& localUser, const std::string& otherUser) {
    return localUser + ":" + otherUser;
}

}  // namespace orva::net::chat
