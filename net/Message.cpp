/*
 * Turns a Message into bytes and back, and packs several into one frame. On the wire a message is
 * an operation byte, a varint count, then a key byte and an encoded value per parameter.
 * SplitFrame cuts a received frame into slices, DecodeMessage turns a slice into a Message, and
 * ParamReader pulls typed values out of it, remembering the first one that was missing or of the
 * wrong type. Limits are enforced when reading, not when writing.
 */
#include "net/Message.h"

namespace orva::net {

const char* OpName(Op op) {
    // Indexed by the numeric value of Op, so entries must follow the enum's order; the assertion
    // below catches a missing entry but not two swapped ones. Slot 0 is no valid operation, and
    // DecodeMessage refuses it.
    static const char* names[] = {"?",
                                  "Hello",
                                  "Welcome",
                                  "Bye",
                                  "Ping",
                                  "Pong",
                                  "JoinLobby",
                                  "LeaveLobby",
                                  "LobbyJoined",
                                  "LobbyLeft",
                                  "RoomList",
                                  "LobbyStats",
                                  "FindFriends",
                                  "FriendsResult",
                                  "CreateRoom",
                                  "JoinRoom",
                                  "JoinRandom",
                                  "LeaveRoom",
                                  "Joined",
                                  "Left",
                                  "OperationFailed",
                                  "ActorJoined",
                                  "ActorLeft",
                                  "MasterChanged",
                                  "SetProperties",
                                  "PropertiesChanged",
                                  "SetNickName",
                                  "NickChanged",
                                  "SetRoomFlags",
                                  "RoomFlagsChanged",
                                  "RaiseEvent",
                                  "Event",
                                  "Rpc",
                                  "Instantiate",
                                  "Destroy",
                                  "Destroyed",
                                  "State",
                                  "RoomSnapshot",
                                  "Voice",
                                  "RemoveActor",
                                  "Redirect"};
    static_assert(sizeof(names) / sizeof(names[0]) == static_cast<size_t>(Op::Count_));
    auto i = static_cast<size_t>(op);
    return i < static_cast<size_t>(Op::Count_) ? names[i] : "?";
}

const char* ErrorText(ErrorCode code) {
    // Without a default case, compilers can warn about an ErrorCode that has no text; a number
    // outside the enum falls through to the last return.
    switch (code) {
        case ErrorCode::Ok:
            return "ok";
        case ErrorCode::GameFull:
            return "room is full";
        case ErrorCode::GameClosed:
            return "room is closed";
        case ErrorCode::GameNotFound:
            return "room not found";
        case ErrorCode::GameExists:
            return "a room of that name exists";
        case ErrorCode::NoMatchFound:
            return "no open room matches";
        case ErrorCode::VersionMismatch:
            return "protocol version mismatch";
        case ErrorCode::ExpectedValueMismatch:
            return "expected property values do not match";
        case ErrorCode::NotInRoom:
            return "not in a room";
        case ErrorCode::NotAllowed:
            return "not allowed";
        case ErrorCode::InvalidRequest:
            return "invalid request";
        case ErrorCode::AlreadyInRoom:
            return "already in a room";
        case ErrorCode::ProtocolError:
            return "malformed message";
        case ErrorCode::RateExceeded:
            return "message rate exceeded";
        case ErrorCode::ServerFull:
            return "server is full";
        case ErrorCode::Timeout:
            return "timed out";
        case ErrorCode::WrongPassword:
            return "wrong room password";
        case ErrorCode::BudgetExceeded:
            return "memory budget exceeded";
        case ErrorCode::TooSlow:
            return "not reading fast enough";
        case ErrorCode::RedirectLoop:
            return "too many redirects";
        case ErrorCode::DirectoryUnavailable:
            return "room directory unavailable";
    }
    return "unknown error";
}

// Overwrites in place when the key is present, which keeps keys unique; DecodeMessage refuses a
// message that carries one twice.
Message& Message::set(Key k, Value v) {
    for (auto& [key, value] : params)
        if (key == k) {
            value = std::move(v);
            return *this;
        }
    params.emplace_back(k, std::move(v));
    return *this;
}

// The pointer leads into params: a set that adds a key, or an erase, may leave it dangling.
const Value* Message::find(Key k) const {
    for (auto& [key, value] : params)
        if (key == k) return &value;
    return nullptr;
}

void Message::erase(Key k) {
    for (auto it = params.begin(); it != params.end(); ++it)
        if (it->first == k) {
            params.erase(it);
            return;
        }
}

// Lowers three limits by what the relay may add, so a message accepted on the way in still fits
// the client's limits once forwarded. Each client limit must exceed the amount taken off, since
// the results are not clamped.
MessageLimits RelayInboundLimits(const MessageLimits& client) {
    MessageLimits in = client;
    in.maxMessageBytes = client.maxMessageBytes - kRelayAddedBytes;
    in.values.maxDepth = client.values.maxDepth - kRelayAddedDepth;
    in.values.maxTotalElements = client.values.maxTotalElements - kRelayAddedElements;
    return in;
}

// Writes parameters in stored order and checks no limit; an oversized message is refused by
// DecodeMessage, not here.
void EncodeMessage(const Message& m, ByteWriter& w) {
    w.u8(static_cast<uint8_t>(m.op));
    w.varint(m.params.size());
    for (auto& [k, v] : m.params) {
        w.u8(static_cast<uint8_t>(k));
        EncodeValue(v, w);
    }
}

std::vector<uint8_t> EncodeMessage(const Message& m) {
    std::vector<uint8_t> out;
    ByteWriter w(out);
    EncodeMessage(m, w);
    return out;
}

// On false, out may be half filled, because op is set and params cleared before the parameters are
// read. Use it only after true.
bool DecodeMessage(const uint8_t* data, size_t size, Message& out, std::string* error,
                   const MessageLimits& limits) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    if (size > limits.maxMessageBytes) return fail("message too large");
    ByteReader r(data, size);
    uint8_t op = r.u8();
    if (!r.ok()) return fail("empty message");
    if (op == 0 || op >= static_cast<uint8_t>(Op::Count_))
        return fail("unknown operation " + std::to_string(op));
    out.op = static_cast<Op>(op);
    out.params.clear();
    uint64_t n = r.varint();
    // A parameter takes at least its key byte, so a count above the bytes left must be wrong: 1000
    // with 20 bytes remaining is refused here, before reserve would allocate for it.
    if (!r.ok() || n > limits.maxParams || n > r.remaining()) return fail("bad parameter count");
    uint64_t seen = 0;  // bit per key; Key::Count_ < 64
    static_assert(static_cast<int>(Key::Count_) <= 64);
    out.params.reserve(n);
    for (uint64_t i = 0; i < n; ++i) {
        uint8_t k = r.u8();
        if (!r.ok()) return fail("truncated parameter");
        if (k == 0 || k >= static_cast<uint8_t>(Key::Count_))
            return fail("unknown parameter key " + std::to_string(k));
        // Key 5 tests and then sets bit 5, value 32. The 1 must be 64 bits wide, because shifting
        // a 32-bit int by 32 or more is undefined.
        if (seen & (uint64_t(1) << k)) return fail("repeated parameter key " + std::to_string(k));
        seen |= uint64_t(1) << k;
        Value v;
        std::string why;
        if (!DecodeValue(r, v, &why, limits.values))
            return fail("parameter " + std::to_string(k) + ": " + why);
        out.params.emplace_back(static_cast<Key>(k), std::move(v));
    }
    if (!r.atEnd()) return fail("trailing bytes after message");
    return true;
}

void AppendToFrame(std::vector<uint8_t>& frame, const uint8_t* message, size_t size) {
    ByteWriter w(frame);
    w.bytes(message, size);
}

// Slices point into data and copy nothing, so the buffer must outlive them. One bad length fails
// the whole frame, and out may then still hold the slices found before it.
bool SplitFrame(const uint8_t* data, size_t size, std::vector<FrameSlice>& out, std::string* error,
                const MessageLimits& limits) {
    out.clear();
    ByteReader r(data, size);
    while (!r.atEnd()) {
        uint64_t n = r.varint();
        if (r.ok() && n > limits.maxMessageBytes && n <= r.remaining()) {
            if (error) *error = "message too large: " + std::to_string(n) + " bytes";
            return false;
        }
        if (!r.ok() || n == 0 || n > r.remaining() || n > limits.maxMessageBytes) {
            if (error) *error = "bad message length in frame";
            return false;
        }
        // Checked before adding, so a frame with exactly maxMessagesPerFrame messages passes.
        if (out.size() >= limits.maxMessagesPerFrame) {
            if (error) *error = "too many messages in frame";
            return false;
        }
        // In a 10-byte frame of two 4-byte messages with 1-byte lengths, 9 bytes remain after the
        // first length, giving offset 1; after the second, 4 remain, giving offset 6.
        const uint8_t* start = data + (size - r.remaining());
        out.push_back({start, static_cast<size_t>(n)});
        r.skip(n);
    }
    if (out.empty()) {
        if (error) *error = "empty frame";
        return false;
    }
    return true;
}

// Keeps the first error and ignores later ones. The false result lets a caller report and return
// in one statement.
bool ParamReader::fail(const std::string& why) {
    if (ok_) ok_ = false, error_ = why;
    return false;
}

// An absent key is an error only when required, but a present value of the wrong type is an error
// either way, so a fallback does not hide it. The error is stored rather than returned, so a
// caller can read several parameters and check once.
template <class T>
const T* ParamReader::typed(Key k, bool required) {
    const Value* v = m_.find(k);
    if (!v) {
        if (required && ok_) ok_ = false, error_ = "missing parameter " + std::to_string(static_cast<int>(k));
        return nullptr;
    }
    const T* t = v->tryGet<T>();
    if (!t && ok_)
        ok_ = false,
        error_ = "parameter " + std::to_string(static_cast<int>(k)) + " has type " + ValueTypeName(v->type());
    return t;
}

int32_t ParamReader::integer(Key k) {
    const Value* v = m_.find(k);
    // A uint8_t is widened, so a byte of 200 gives 200; types other than this and int32_t fail in
    // typed.
    if (v && v->is<uint8_t>()) return v->get<uint8_t>();
    auto* p = typed<int32_t>(k, true);
    return p ? *p : 0;
}

int32_t ParamReader::integer(Key k, int32_t fallback) {
    const Value* v = m_.find(k);
    if (!v) return fallback;
    if (v->is<uint8_t>()) return v->get<uint8_t>();
    auto* p = typed<int32_t>(k, false);
    return p ? *p : fallback;
}

bool ParamReader::boolean(Key k, bool fallback) {
    auto* p = typed<bool>(k, false);
    return p ? *p : fallback;
}

std::string ParamReader::string(Key k) {
    auto* p = typed<std::string>(k, true);
    return p ? *p : std::string();
}

std::string ParamReader::string(Key k, const std::string& fallback) {
    auto* p = typed<std::string>(k, false);
    return p ? *p : fallback;
}

const ValueTable& ParamReader::table(Key k) {
    return table(k, false);
}

const ValueTable& ParamReader::table(Key k, bool required) {
    // One shared empty table stands in for an absent or mistyped value, so the returned reference
    // is valid in those cases too. A reference to a found table lasts only while the message keeps
    // that value.
    static const ValueTable empty;
    auto* p = typed<ValueTable>(k, required);
    return p ? *p : empty;
}

const ValueArray& ParamReader::array(Key k, bool required) {
    static const ValueArray empty;
    auto* p = typed<ValueArray>(k, required);
    return p ? *p : empty;
}

const Bytes& ParamReader::bytes(Key k) {
    static const Bytes empty;
    auto* p = typed<Bytes>(k, true);
    return p ? *p : empty;
}

// Neither an absent key nor an unexpected type marks the reader as failed here, so the caller has
// to check the type.
const Value& ParamReader::any(Key k) {
    static const Value none;
    const Value* v = m_.find(k);
    return v ? *v : none;
}

}  // namespace orva::net
