// ChatProtocol.h -- the lobby chat wire format: length-prefixed frames whose bodies are Value tables.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/Value.h"

namespace orva::net::chat {

// Bump when a frame changes meaning; the server refuses other versions.
constexpr int32_t kChatProtocolVersion = 1;

// Every frame body is a table with "op" set to one of these.
enum class ChatOp : int32_t {
    Connect = 1,        // client: app, version, user, [token], protocol
    ConnectResult,      // server: user
    Subscribe,          // client: channels (array of string), history (int)
    SubscribeResult,    // server: results (array of table: channel, ok, [error], senders, messages, ids)
    Unsubscribe,        // client: channels
    UnsubscribeResult,  // server: channels
    Publish,            // client: channel, message
    Messages,           // server: channel, senders, messages, ids
    SendPrivate,        // client: target, message, [webhook]
    Private,            // server: sender, target, message
    SetStatus,          // client: status, [message]
    StatusUpdate,       // server: user, status, gotMessage, [message]
    Error,              // server: code, text, [about], [channel]
    Ping,               // either side
    Pong,               // either side
    Disconnect,         // either side: [reason]
};
constexpr int32_t kChatOpLast = static_cast<int32_t>(ChatOp::Disconnect);

const char* ChatOpName(ChatOp op);

// Why the server refused something; sent in Error frames and in subscribe results.
enum class ChatErrorCode : int32_t {
    Malformed = 1,   // frame or field unreadable: the connection is closed
    NotConnected,    // a request before Connect
    BadApplication,  // unknown application id or protocol version
    BadUserId,
    AuthFailed,
    BadChannelName,
    NotSubscribed,
    TooManyChannels,
    ChannelFull,
    MessageTooLong,
    RateLimited,
    UserOffline,
    BadStatus,
    TakenOver,  // the same user id connected again elsewhere
    IdleTimeout,
    ServerFull,
    ServerStopping,
    Unavailable,  // the channel's history cannot be read right now; try again
};

const char* ChatErrorText(ChatErrorCode code);

// One decoded frame: the operation and the rest of its body.
struct ChatFrame {
    ChatOp op = ChatOp::Ping;
    ValueTable body;
};

// Encodes a frame with its 4-byte little-endian length prefix, ready to write to a socket.
std::vector<uint8_t> EncodeChatFrame(ChatOp op, ValueTable body);
using SharedBytes = std::shared_ptr<const std::vector<uint8_t>>;
SharedBytes EncodeChatFrameShared(ChatOp op, ValueTable body);

// Parses one frame body (without its length prefix). False with *error on anything malformed.
bool DecodeChatFrame(const uint8_t* data, size_t size, ChatFrame& out, std::string* error);

// Splits a byte stream into frame bodies. A length above maxFrameBytes is an error, and after an
// error the decoder stays failed: the stream cannot be resynchronised.
class ChatFrameDecoder {
  public:
    enum class Result { Frame, NeedMore, Error };
    explicit ChatFrameDecoder(size_t maxFrameBytes) : maxFrameBytes_(maxFrameBytes) {}

    void Append(const uint8_t* data, size_t size);
    // On Frame, `body` holds the next frame body.
    Result Next(std::vector<uint8_t>& body, std::string* error);
    size_t BufferedBytes() const { return buffer_.size() - readPos_; }

  private:
    size_t maxFrameBytes_;
    std::vector<uint8_t> buffer_;
    size_t readPos_ = 0;
    bool failed_ = false;
};

// Field readers for decoded bodies; each returns null when the key is missing or of another type.
const std::string* FieldString(const ValueTable& body, const char* key);
const ValueArray* FieldArray(const ValueTable& body, const char* key);
const Value* Field(const ValueTable& body, const char* key);
bool FieldInt(const ValueTable& body, const char* key, int32_t& out);
bool FieldBool(const ValueTable& body, const char* key, bool& out);

// An array of strings; false when any element is not a string.
bool StringList(const ValueArray& array, std::vector<std::string>& out);
ValueArray ToValueArray(const std::vector<std::string>& strings);

// The private channel between the local user and another, as the local user names it.
std::string PrivateChannelName(const std::string& localUser, const std::string& otherUser);

}  // namespace orva::net::chat
