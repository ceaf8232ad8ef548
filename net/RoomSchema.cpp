/*
 * Holds a table of the parameters each operation declares in each direction, and checks a message
 * against it. CheckMessage asks FindOperation for the row matching the operation and its sender,
 * and FindOperation looks it up in an index built from the table on first use. Each declared
 * parameter is then sought in the message; Measure tests its type and reduces it to one number, a
 * value or a size, which is compared with the row's range. The first fault ends the check and
 * becomes a text for the caller. Table and index never change once built, so a returned rule
 * pointer can be kept.
 */
#include "net/RoomSchema.h"

#include <array>

namespace orva::net {

namespace {

using T = ParamType;
// Spell out the bare bool in each row below. An optional parameter may be absent, but once present
// it must still pass the type and range tests.
constexpr bool kRequired = true, kOptional = false;
// Caps the user id array of FindFriends: 1025 entries are refused as "friend count of size 1025
// out of range 0..1024", while an empty array passes.
constexpr int64_t kMaxElements = 1024;

// One row per operation and sender; the relay's handlers and the client's appliers read only what is
// declared here, already checked.
const OperationRule kOperations[] = {
    // connection
    {Op::Hello,
     Side::Client,
     {{Key::ProtocolVersion, T::Int, kRequired, "protocol version"},
      {Key::AppVersion, T::String, kRequired, "application version"},
      {Key::Region, T::String, kOptional, "region"},
      {Key::UserId, T::String, kOptional, "user id"},
      {Key::NickName, T::String, kOptional, "nick name"}}},
    {Op::Welcome,
     Side::Relay,
     {{Key::ServerTime, T::Int, kRequired, "server time"},
      {Key::ProtocolVersion, T::Int, kOptional, "protocol version"},
      {Key::UserId, T::String, kOptional, "user id"}}},
    {Op::Bye,
     Side::Relay,
     {{Key::Code, T::Int, kOptional, "code"}, {Key::Reason, T::String, kOptional, "reason"}}},
    {Op::Ping, Side::Client, {{Key::ClientTime, T::Int, kRequired, "client time"}}},
    {Op::Pong,
     Side::Relay,
     {{Key::ClientTime, T::Int, kRequired, "client time"},
      {Key::ServerTime, T::Int, kRequired, "server time"}}},
    // lobby
    {Op::JoinLobby, Side::Client, {}},
    {Op::LeaveLobby, Side::Client, {}},
    {Op::LobbyJoined, Side::Relay, {}},
    {Op::LobbyLeft, Side::Relay, {}},
    {Op::RoomList,
     Side::Relay,
     {{Key::Rooms, T::Array, kOptional, "rooms"},
      {Key::Removed, T::Array, kOptional, "removed rooms"},
      {Key::Full, T::Bool, kOptional, "full list"}}},
    {Op::LobbyStats,
     Side::Relay,
     {{Key::Rooms, T::Int, kOptional, "rooms"},
      {Key::Players, T::Int, kOptional, "players"},
      {Key::PlayersInRooms, T::Int, kOptional, "players in rooms"},
      {Key::PlayersInLobby, T::Int, kOptional, "players in the lobby"}}},
    {Op::FindFriends, Side::Client, {{Key::UserIds, T::Array, kRequired, "friend count", 0, kMaxElements}}},
    {Op::FriendsResult, Side::Relay, {{Key::Friends, T::Array, kRequired, "friends"}}},
    // matchmaking
    {Op::CreateRoom,
     Side::Client,
     {{Key::RoomName, T::String, kOptional, "room name"},
      {Key::Options, T::Table, kOptional, "room options"},
      {Key::Properties, T::Table, kOptional, "player properties"},
      {Key::JoinSecret, T::Bytes, kOptional, "join secret", 1, 64},
      {Key::Hops, T::Int, kOptional, "redirect hops", 0, kMaxRedirectHops}}},
    {Op::JoinRoom,
     Side::Client,
     {{Key::RoomName, T::String, kRequired, "room name"},
      {Key::Properties, T::Table, kOptional, "player properties"},
      {Key::JoinSecret, T::Bytes, kOptional, "join secret", 1, 64},
      {Key::Hops, T::Int, kOptional, "redirect hops", 0, kMaxRedirectHops}}},
    {Op::JoinRandom,
     Side::Client,
     {{Key::Expected, T::Table, kOptional, "expected properties"},
      {Key::MaxPlayers, T::Int, kOptional, "MaxPlayers", 0, 1000},
      {Key::Properties, T::Table, kOptional, "player properties"},
      {Key::Hops, T::Int, kOptional, "redirect hops", 0, kMaxRedirectHops}}},
    {Op::LeaveRoom, Side::Client, {{Key::Inactive, T::Bool, kOptional, "inactive"}}},
    {Op::Joined,
     Side::Relay,
     {{Key::RoomName, T::String, kRequired, "room name"},
      {Key::ActorNr, T::Int, kRequired, "actor number"},
      {Key::Master, T::Int, kRequired, "master"},
      {Key::Properties, T::Table, kOptional, "room properties"},
      {Key::Options, T::Table, kOptional, "room options"},
      {Key::Actors, T::Array, kOptional, "actors"},
      {Key::ServerTime, T::Int, kOptional, "server time"},
      {Key::More, T::Bool, kOptional, "more"}}},
    {Op::RoomSnapshot,
     Side::Relay,
     {{Key::Properties, T::Table, kOptional, "room properties"},
      {Key::Actors, T::Array, kOptional, "actors"},
      {Key::More, T::Bool, kOptional, "more"}}},
    {Op::Left, Side::Relay, {}},
    {Op::OperationFailed,
     Side::Relay,
     {{Key::FailedOp, T::Int, kRequired, "failed operation"},
      {Key::Code, T::Int, kRequired, "code"},
      {Key::Reason, T::String, kOptional, "reason"}}},
    // in room
    {Op::ActorJoined, Side::Relay, {{Key::Actor, T::Table, kRequired, "actor"}}},
    {Op::ActorLeft,
     Side::Relay,
     {{Key::ActorNr, T::Int, kRequired, "actor number"}, {Key::Inactive, T::Bool, kOptional, "inactive"}}},
    {Op::MasterChanged, Side::Relay, {{Key::Master, T::Int, kRequired, "master"}}},
    {Op::SetProperties,
     Side::Client,
     {{Key::ActorNr, T::Int, kOptional, "actor number", 0, kMaxActorNumber},
      {Key::Properties, T::Table, kRequired, "properties"},
      {Key::Expected, T::Table, kOptional, "expected properties"}}},
    {Op::PropertiesChanged,
     Side::Relay,
     {{Key::ActorNr, T::Int, kRequired, "actor number"},
      {Key::Properties, T::Table, kRequired, "properties"},
      {Key::Sender, T::Int, kOptional, "sender"}}},
    {Op::SetNickName, Side::Client, {{Key::NickName, T::String, kRequired, "nick name"}}},
    {Op::NickChanged,
     Side::Relay,
     {{Key::ActorNr, T::Int, kRequired, "actor number"}, {Key::NickName, T::String, kRequired, "nick name"}}},
    {Op::SetRoomFlags,
     Side::Client,
     {{Key::IsOpen, T::Bool, kOptional, "open"},
      {Key::IsVisible, T::Bool, kOptional, "visible"},
      {Key::MaxPlayers, T::Int, kOptional, "MaxPlayers", 0, 1000}}},
    {Op::RoomFlagsChanged,
     Side::Relay,
     {{Key::IsOpen, T::Bool, kOptional, "open"},
      {Key::IsVisible, T::Bool, kOptional, "visible"},
      {Key::MaxPlayers, T::Int, kOptional, "MaxPlayers"},
      {Key::Sender, T::Int, kOptional, "sender"}}},
    {Op::RaiseEvent,
     Side::Client,
     {{Key::Code, T::Int, kRequired, "event code", 0, 255},
      {Key::Content, T::Any, kOptional, "event content"},
      {Key::Receivers, T::Int, kOptional, "event receivers", 0, 2},
      {Key::Targets, T::Array, kOptional, "event target count", 0, 1000},
      {Key::Cache, T::Int, kOptional, "event caching", 0, 3}}},
    {Op::Event,
     Side::Relay,
     {{Key::Code, T::Int, kRequired, "event code"},
      {Key::Content, T::Any, kOptional, "event content"},
      {Key::Sender, T::Int, kOptional, "sender"}}},
    {Op::Rpc,
     Side::Client,
     {{Key::ViewId, T::Int, kRequired, "view id"},
      {Key::Method, T::String, kRequired, "method name"},
      {Key::Args, T::Array, kOptional, "arguments"},
      {Key::Target, T::Int, kOptional, "call target", 0, int64_t(RpcTarget::Player)},
      {Key::ActorNr, T::Int, kOptional, "target actor"}}},
    {Op::Rpc,
     Side::Relay,
     {{Key::ViewId, T::Int, kRequired, "view id"},
      {Key::Method, T::String, kRequired, "method name"},
      {Key::Args, T::Array, kOptional, "arguments"},
      {Key::Sender, T::Int, kOptional, "sender"},
      {Key::ServerTime, T::Int, kOptional, "server time"}}},
    {Op::Instantiate,
     Side::Client,
     {{Key::ViewId, T::Int, kRequired, "view id"},
      {Key::Template, T::String, kRequired, "template name"},
      {Key::Position, T::Vector3, kOptional, "position"},
      {Key::Rotation, T::Quaternion, kOptional, "rotation"},
      {Key::Data, T::Array, kOptional, "instantiation data"},
      {Key::RoomObject, T::Bool, kOptional, "room object"}}},
    {Op::Instantiate,
     Side::Relay,
     {{Key::ViewId, T::Int, kRequired, "view id"},
      {Key::Template, T::String, kRequired, "template name"},
      {Key::Position, T::Vector3, kOptional, "position"},
      {Key::Rotation, T::Quaternion, kOptional, "rotation"},
      {Key::Data, T::Array, kOptional, "instantiation data"},
      {Key::Owner, T::Int, kOptional, "owner"},
      {Key::Sender, T::Int, kOptional, "sender"},
      {Key::ServerTime, T::Int, kOptional, "server time"}}},
    {Op::Destroy, Side::Client, {{Key::ViewId, T::Int, kRequired, "view id"}}},
    {Op::Destroyed,
     Side::Relay,
     {{Key::ViewIds, T::Array, kRequired, "view ids"}, {Key::Sender, T::Int, kOptional, "sender"}}},
    {Op::State,
     Side::Client,
     {{Key::ViewId, T::Int, kRequired, "view id"}, {Key::Data, T::Bytes, kRequired, "state data"}}},
    {Op::State,
     Side::Relay,
     {{Key::ViewId, T::Int, kRequired, "view id"},
      {Key::Data, T::Bytes, kRequired, "state data"},
      {Key::Sender, T::Int, kOptional, "sender"}}},
    {Op::Voice,
     Side::Client,
     {{Key::Data, T::Bytes, kRequired, "voice frame size", 1, kMaxVoiceFrameBytes},
      {Key::Targets, T::Array, kOptional, "voice target count", 0, 64}}},
    {Op::RemoveActor, Side::Client, {{Key::ActorNr, T::Int, kRequired, "actor number"}}},
    {Op::Redirect,
     Side::Relay,
     {{Key::Address, T::String, kRequired, "node address"},
      {Key::RoomName, T::String, kOptional, "room name"},
      {Key::Operation, T::Int, kRequired, "redirected operation", int64_t(Op::CreateRoom),
       int64_t(Op::JoinRandom)}}},
    {Op::Voice,
     Side::Relay,
     {{Key::Data, T::Bytes, kRequired, "voice frame size", 1, kMaxVoiceFrameBytes},
      {Key::Sender, T::Int, kRequired, "sender"}}},
};

using Index = std::array<std::array<const OperationRule*, 2>, static_cast<size_t>(Op::Count_)>;

// Turns a lookup into two array reads instead of a scan of the table. It stores pointers into
// kOperations, which lives as long as the program. Rpc, Instantiate, State and Voice fill the
// slots of both sides; other operations fill one and leave the other null.
const Index& OperationIndex() {
    // Built once, on the first call; threads that arrive during the build wait for it to finish.
    static const Index index = [] {
        // The empty braces set each slot to nullptr, and that null is how a direction without a
        // row is recognised later. Slot 0 stays null too, because Op starts at 1.
        Index i{};
        // The enum values serve directly as subscripts: Op::Hello is 1 and Side::Client is 0, so
        // that row lands in i[1][0]. Two rows with the same operation and side would go unnoticed,
        // the later replacing the earlier, so keep each pair unique. A new operation must stand
        // before Count_ to have a slot.
        for (auto& s : kOperations) i[static_cast<size_t>(s.op)][static_cast<size_t>(s.from)] = &s;
        return i;
    }();
    return index;
}

const char* TypeName(ParamType t) {
    // Same order as ParamType, whose value is the subscript. A type added to the enum needs its
    // name at the same position here, or refusals would name the wrong type.
    static const char* names[] = {"int",   "bool",     "string",     "bytes", "array",
                                  "table", "3-vector", "quaternion", "any"};
    return names[static_cast<size_t>(t)];
}

// The value's integer, or its size for sized types; false when its type is not the declared one.
bool Measure(const Value& v, ParamType t, int64_t& measure) {
    // Bool, Vector3, Quaternion and Any leave `measure` untouched, so a range given to a row of
    // such a type would be tested against the caller's initial number and not against the value.
    switch (t) {
        case T::Int:
            // The comma expression stores the number first and then yields true, so the result and
            // the success come out of one statement.
            if (auto* i = v.tryGet<int32_t>()) return measure = *i, true;
            // A byte is accepted as an Int as well and widened unchanged: an event code held as
            // the uint8_t 200 measures 200 and fits 0..255.
            if (auto* b = v.tryGet<uint8_t>()) return measure = *b, true;
            return false;
        case T::Bool:
            return v.is<bool>();
        case T::String:
            // The size counts bytes, not characters, so a range on a string would limit its stored
            // length.
            if (auto* s = v.tryGet<std::string>()) return measure = int64_t(s->size()), true;
            return false;
        case T::Bytes:
            if (auto* b = v.tryGet<Bytes>()) return measure = int64_t(b->size()), true;
            return false;
        case T::Array:
            // Only the number of elements is measured. Their types are not looked at, so code that
            // walks UserIds or Targets still has to test each element.
            if (auto* a = v.tryGet<ValueArray>()) return measure = int64_t(a->size()), true;
            return false;
        case T::Table:
            // Counts the entries of this table alone, not those of tables nested in it.
            if (auto* m = v.tryGet<ValueTable>()) return measure = int64_t(m->size()), true;
            return false;
        case T::Vector3:
            return v.is<Vec3Value>();
        case T::Quaternion:
            return v.is<QuatValue>();
        case T::Any:
            return true;
    }
    // Reached only when `t` is none of the enumerators; such a type matches no value.
    return false;
}

}  // namespace

const OperationRule* FindOperation(Op op, Side from) {
    auto i = static_cast<size_t>(op);
    // The bound is tested before the subscript, so an operation number at or past Count_ gives
    // nullptr instead of a read beyond the index. `from` has no such test and must be one of the
    // two Side values.
    return i < static_cast<size_t>(Op::Count_) ? OperationIndex()[i][static_cast<size_t>(from)] : nullptr;
}

// Walks the row's parameters rather than the message's, so the fault reported is the first in row
// order: a RaiseEvent that lacks its Code and also has a bad Cache yields "missing event code".
bool CheckMessage(const Message& m, Side from, std::string* why) {
    // Returns false so that each refusal is a single return statement, and lets callers that need
    // no text pass a null `why`.
    auto fail = [&](std::string text) {
        if (why) *why = std::move(text);
        return false;
    };
    const OperationRule* rule = FindOperation(m.op, from);
    // A known operation from the wrong side ends here too: Welcome has no client row, so a client
    // sending it gets "not a client operation".
    if (!rule) return fail(from == Side::Client ? "not a client operation" : "not a relay operation");
    for (auto& p : rule->params) {
        const Value* v = m.find(p.key);
        if (!v) {
            // An absent optional parameter skips the range test, so a minimum binds only what is
            // sent: a join secret may be missing, but an empty one fails its range of 1..64.
            if (p.required) return fail(std::string("missing ") + p.name);
            continue;
        }
        // The 0 stands for types without a measure; their rows keep the default int64 limits,
        // which it passes.
        int64_t measure = 0;
        // The type comes first, because the measure means nothing when the type does not match.
        if (!Measure(*v, p.type, measure))
            return fail(std::string(p.name) + " has type " + ValueTypeName(v->type()) + ", not " +
                        TypeName(p.type));
        // Both ends are inclusive: 3 redirect hops pass, 4 are refused with "redirect hops 4 out
        // of range 0..3".
        if (measure < p.min || measure > p.max) {
            // Only an Int is compared by its own value. For the rest the text says that a size was
            // measured, as in "join secret of size 65 out of range 1..64".
            bool sized = p.type != T::Int;
            return fail(std::string(p.name) + (sized ? " of size " : " ") + std::to_string(measure) +
                        " out of range " + std::to_string(p.min) + ".." + std::to_string(p.max));
        }
    }
    // `why` is not cleared on success, so go by the return value and not by the text.
    return true;
}

}  // namespace orva::net
