// Message.h -- the versioned message set of the room relay: operations, parameter keys, frames.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "net/ByteStream.h"
#include "net/Value.h"
#include "net/ValueCodec.h"

namespace orva::net {

// View ids: actor n allocates its objects in [n*kViewsPerActor+1, n*kViewsPerActor+kViewsPerActor-1];
// the room's range (n = 0) holds scene objects below kFirstRoomObjectViewId and the master's room objects
// above.
constexpr int32_t kViewsPerActor = 1000;
constexpr int32_t kFirstRoomObjectViewId = 500;
constexpr int32_t kMaxActorNumber = 2000000;  // keeps every view id inside int32

// Bumped on any change a peer of the old version could misread; the relay refuses other versions.
constexpr int32_t kProtocolVersion = 4;  // 2: join secrets; 3: paged joins and room lists; 4: redirects

enum class Op : uint8_t {
    // connection
    Hello = 1,  // client: ProtocolVersion, AppVersion, Region, UserId, NickName
    Welcome,    // server: ActorNr (0), ServerTime, ProtocolVersion
    Bye,        // server: Code, Reason; the connection closes after it
    Ping,       // client: ClientTime
    Pong,       // server: ClientTime, ServerTime
    // lobby
    JoinLobby,
    LeaveLobby,
    LobbyJoined,
    LobbyLeft,
    RoomList,       // server: Rooms (array of room-info tables), Removed (array of names), Full (bool)
    LobbyStats,     // server: Rooms, Players, PlayersInRooms, PlayersInLobby
    FindFriends,    // client: UserIds
    FriendsResult,  // server: Friends (array of {UserId, Online, RoomName})
    // matchmaking
    CreateRoom,       // client: RoomName, Options (table), JoinSecret (optional)
    JoinRoom,         // client: RoomName, JoinSecret (optional)
    JoinRandom,       // client: Expected (table), MaxPlayers
    LeaveRoom,        // client: Inactive
    Joined,           // server: RoomName, ActorNr, Master, Properties, Options, Actors, ServerTime, More
    Left,             // server: the local client left its room
    OperationFailed,  // server: FailedOp, Code, Reason
    // in room
    ActorJoined,        // server: Actor (table)
    ActorLeft,          // server: ActorNr, Inactive
    MasterChanged,      // server: Master
    SetProperties,      // client: ActorNr (0 = room), Properties, Expected (optional)
    PropertiesChanged,  // server: ActorNr, Properties, Sender
    SetNickName,        // client: NickName
    NickChanged,        // server: ActorNr, NickName
    SetRoomFlags,       // client: IsOpen / IsVisible / MaxPlayers (each optional)
    RoomFlagsChanged,   // server: IsOpen, IsVisible, MaxPlayers, Sender
    RaiseEvent,         // client: Code, Content, Receivers, Targets, Cache
    Event,              // server: Code, Content, Sender
    Rpc,                // client: ViewId, Method, Args, Target, ActorNr; server adds Sender, ServerTime
    Instantiate,  // client: ViewId, Template, Position, Rotation, Data, RoomObject; server adds Owner, Sender
    Destroy,      // client: ViewId
    Destroyed,    // server: ViewIds, Sender
    State,        // both: ViewId, Data; server adds Sender. Unreliable-sequenced channel.
    RoomSnapshot,  // server: Properties, Actors, More: the rest of a Joined too large for one message
    Voice,         // client: Data, Targets (optional); server adds Sender. Voice channel only, never kept.
    // client, master only: ActorNr. The relay removes that player from the room (it gets Left) and keeps
    // its user id out of the room from then on, whether or not its client obeys a kick.
    RemoveActor,
    // server: Address (host:port of the node that hosts the room), RoomName, Operation (the op to repeat
    // there, with Hops one higher)
    Redirect,
    Count_,
};
const char* OpName(Op op);

enum class Key : uint8_t {
    ProtocolVersion = 1,
    AppVersion,
    Region,
    UserId,
    NickName,
    ServerTime,
    ClientTime,
    Code,
    Reason,
    RoomName,
    Options,
    MaxPlayers,
    IsOpen,
    IsVisible,
    LobbyKeys,
    CleanupOnLeave,
    EmptyRoomTtl,
    PlayerTtl,
    PublishUserId,
    Properties,
    Expected,
    ActorNr,
    Actor,
    Actors,
    Master,
    Inactive,
    Rooms,
    Removed,
    Full,
    PlayerCount,
    Players,
    PlayersInRooms,
    PlayersInLobby,
    Content,
    Receivers,
    Targets,
    Cache,
    ViewId,
    ViewIds,
    Method,
    Args,
    Target,
    Template,
    Position,
    Rotation,
    Data,
    RoomObject,
    Owner,
    Sender,
    FailedOp,
    UserIds,
    Friends,
    Online,
    JoinSecret,  // bytes proving knowledge of a room's password; never relayed or listed
    More,        // bool: another page of the same answer follows
    Address,
    Operation,
    Hops,  // how many redirects led to this request
    Count_,
};

// Why the relay refused or dropped something; the text of each is fixed (see ErrorText).
enum class ErrorCode : int32_t {
    Ok = 0,
    GameFull = 1,
    GameClosed = 2,
    GameNotFound = 3,
    GameExists = 4,
    NoMatchFound = 5,
    VersionMismatch = 6,
    ExpectedValueMismatch = 7,
    NotInRoom = 8,
    NotAllowed = 9,
    InvalidRequest = 10,
    AlreadyInRoom = 11,
    ProtocolError = 12,
    RateExceeded = 13,
    ServerFull = 14,
    Timeout = 15,
    WrongPassword = 16,
    BudgetExceeded = 17,  // a table, the room or the server would hold more bytes than it may
    TooSlow = 18,         // the peer's backlog of unread messages outgrew its budget
    RedirectLoop = 19,    // redirected more often than kMaxRedirectHops
    DirectoryUnavailable = 20,
};
inline constexpr int kErrorCodeCount = 21;  // one past the last code
// Nodes of one region hand a request on at most this often; a longer chain is a loop.
inline constexpr int32_t kMaxRedirectHops = 3;
// One encoded voice frame (20 ms of speech) is far smaller; anything larger is not voice.
inline constexpr int64_t kMaxVoiceFrameBytes = 400;
const char* ErrorText(ErrorCode code);

// Who receives a remote call; the buffered ones are also kept for later joiners.
enum class RpcTarget : int32_t {
    All = 0,
    Others = 1,
    MasterClient = 2,
    AllBuffered = 3,
    OthersBuffered = 4,
    Player = 5
};
enum class EventReceivers : int32_t { Others = 0, All = 1, MasterClient = 2 };
// AddToRoomCache entries leave with their sender; AddToRoomCacheGlobal ones stay with the room.
enum class EventCaching : int32_t {
    DoNotCache = 0,
    AddToRoomCache = 1,
    AddToRoomCacheGlobal = 2,
    RemoveFromRoomCache = 3
};

// One operation with its parameters, in the order they were set (keys unique).
struct Message {
    Op op = Op::Hello;
    std::vector<std::pair<Key, Value>> params;

    Message() = default;
    explicit Message(Op o) : op(o) {}
    Message& set(Key k, Value v);
    const Value* find(Key k) const;
    bool has(Key k) const { return find(k) != nullptr; }
    void erase(Key k);
};

struct MessageLimits {
    ValueLimits values{4096, 16 * 1024, 1024, 8, 8192};
    size_t maxParams = 32;
    size_t maxMessageBytes = 64 * 1024;
    size_t maxMessagesPerFrame = 512;
};

// What the relay may add to a message it relays or wraps (a Sender, a ServerTime, an actor record
// around a property table). The relay reads with RelayInboundLimits, so anything it accepted still
// decodes under the client's limits after it has been stamped or wrapped.
constexpr size_t kRelayAddedBytes = 1024;
constexpr int kRelayAddedDepth = 2;
constexpr size_t kRelayAddedElements = 16;
MessageLimits RelayInboundLimits(const MessageLimits& client = {});

void EncodeMessage(const Message& m, ByteWriter& w);
std::vector<uint8_t> EncodeMessage(const Message& m);
// Rejects unknown operations and keys, repeated keys and anything the value codec rejects.
bool DecodeMessage(const uint8_t* data, size_t size, Message& out, std::string* error,
                   const MessageLimits& limits = {});

// A frame is what one datagram carries: messages, each prefixed with its length.
void AppendToFrame(std::vector<uint8_t>& frame, const uint8_t* message, size_t size);
struct FrameSlice {
    const uint8_t* data;
    size_t size;
};
bool SplitFrame(const uint8_t* data, size_t size, std::vector<FrameSlice>& out, std::string* error,
                const MessageLimits& limits = {});

// Typed reads of a message's parameters; a missing or mistyped required one marks the reader failed,
// so a handler checks ok() once instead of after every field.
class ParamReader {
  public:
    explicit ParamReader(const Message& m) : m_(m) {}
    bool ok() const { return ok_; }
    const std::string& error() const { return error_; }
    // Marks the reader failed for a reason of the handler's own (a bound, a range); the first reason
    // stays. Returns false so a check can end with `return r.fail(...)`.
    bool fail(const std::string& why);

    int32_t integer(Key k);
    int32_t integer(Key k, int32_t fallback);
    bool boolean(Key k, bool fallback);
    std::string string(Key k);
    std::string string(Key k, const std::string& fallback);
    const ValueTable& table(Key k);  // empty table when absent and not required
    const ValueTable& table(Key k, bool required);
    const ValueArray& array(Key k, bool required);
    const Bytes& bytes(Key k);
    const Value& any(Key k);  // null when absent

  private:
    template <class T>
    const T* typed(Key k, bool required);
    const Message& m_;
    bool ok_ = true;
    std::string error_;
};

}  // namespace orva::net
