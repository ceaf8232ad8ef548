// RedisRoomDirectory.cpp -- the directory's keys and the Lua scripts that change them atomically.
//
// Keys, under the prefix:
//   nodes                 set of node ids ever registered (pruned as their node keys expire)
//   node:<id>             hash {region, blob}, PX ttl; its presence is the node's liveness
//   rooms:<id>            the node's published rooms (one blob), expiring with the node
//   claim:<lobby,name>    the id of the node holding the name, expiring with it
//   claims:<id>           the claim keys a node holds, for refreshing and dropping them
//   user:<userId>         hash {node, blob}; users:<id> is the set of ids a node published
#include "services/room/RedisRoomDirectory.h"

#include <algorithm>

#include "net/ValueCodec.h"

namespace orva::room {

namespace redis = services::redis;
using net::Value;
using net::ValueArray;
using net::ValueTable;

namespace {

// Registering is also the heartbeat. Room list, claims and players are given the node's new ttl in
// the same script, so none of them outlives or falls behind the node key. Claims and users that
// now name another node are dropped from this node's sets instead of extended. PEXPIRE on a key
// that does not exist does nothing, so a first registration with no rooms or users passes through.
// The ttl is stored in the hash because kList subtracts the remaining time from it to get the time
// since this call.
const char* kRegister = R"(
local p, id, ttl = ARGV[1], ARGV[2], tonumber(ARGV[5])
local nk = p..'node:'..id
redis.call('HSET', nk, 'region', ARGV[3], 'blob', ARGV[4], 'ttl', ttl)
redis.call('PEXPIRE', nk, ttl)
redis.call('SADD', p..'nodes', id)
redis.call('PEXPIRE', p..'rooms:'..id, ttl)
local cs, us = p..'claims:'..id, p..'users:'..id
for _, ck in ipairs(redis.call('SMEMBERS', cs)) do
  if redis.call('GET', ck) == id then redis.call('PEXPIRE', ck, ttl) else redis.call('SREM', cs, ck) end
end
for _, u in ipairs(redis.call('SMEMBERS', us)) do
  local uk = p..'user:'..u
  if redis.call('HGET', uk, 'node') == id then redis.call('PEXPIRE', uk, ttl) else redis.call('SREM', us, u) end
end
redis.call('PEXPIRE', cs, ttl)
redis.call('PEXPIRE', us, ttl)
return 1
)";

// Each claim and user key is compared with the id before it is deleted. After an expiry another
// node may have taken the name or published the user, and a late drop must not remove that node's
// entry.
const char* kDrop = R"(
local p, id = ARGV[1], ARGV[2]
local cs, us = p..'claims:'..id, p..'users:'..id
for _, ck in ipairs(redis.call('SMEMBERS', cs)) do
  if redis.call('GET', ck) == id then redis.call('DEL', ck) end
end
for _, u in ipairs(redis.call('SMEMBERS', us)) do
  if redis.call('HGET', p..'user:'..u, 'node') == id then redis.call('DEL', p..'user:'..u) end
end
redis.call('DEL', p..'node:'..id, p..'rooms:'..id, cs, us)
redis.call('SREM', p..'nodes', id)
return 1
)";

// A name held by a live node stays with it; otherwise a live claimant takes it.
const char* kClaim = R"(
local p, ck, id = ARGV[1], ARGV[1]..'claim:'..ARGV[2], ARGV[3]
local owner = redis.call('GET', ck)
if owner and redis.call('EXISTS', p..'node:'..owner) == 1 then return owner end
local ttl = redis.call('PTTL', p..'node:'..id)
if ttl <= 0 then return '' end
redis.call('SET', ck, id, 'PX', ttl)
redis.call('SADD', p..'claims:'..id, ck)
redis.call('PEXPIRE', p..'claims:'..id, ttl)
return id
)";

// The claim is deleted only while this node is its value, so a late release cannot free a name
// another node has since taken. The SREM needs no such check: the set lists only this node's own
// claims.
const char* kRelease = R"(
local p, ck, id = ARGV[1], ARGV[1]..'claim:'..ARGV[2], ARGV[3]
if redis.call('GET', ck) == id then redis.call('DEL', ck) end
redis.call('SREM', p..'claims:'..id, ck)
return 1
)";

// The list takes the node key's remaining time, not a fresh ttl, so publishing never prolongs a
// node's life. PTTL is negative for a missing key, so an unregistered or expired node gets 0 and
// nothing is written.
const char* kPublishRooms = R"(
local p, id = ARGV[1], ARGV[2]
local ttl = redis.call('PTTL', p..'node:'..id)
if ttl <= 0 then return 0 end
redis.call('SET', p..'rooms:'..id, ARGV[3], 'PX', ttl)
return 1
)";

// ARGV[3..] are pairs of user id and blob; users the node no longer has leave the directory.
const char* kPublishUsers = R"(
local p, id = ARGV[1], ARGV[2]
local ttl = redis.call('PTTL', p..'node:'..id)
if ttl <= 0 then return 0 end
local us = p..'users:'..id
local keep = {}
for i = 3, #ARGV, 2 do keep[ARGV[i]] = true end
for _, u in ipairs(redis.call('SMEMBERS', us)) do
  if not keep[u] then
    if redis.call('HGET', p..'user:'..u, 'node') == id then redis.call('DEL', p..'user:'..u) end
    redis.call('SREM', us, u)
  end
end
for i = 3, #ARGV, 2 do
  local uk = p..'user:'..ARGV[i]
  redis.call('HSET', uk, 'node', id, 'blob', ARGV[i + 1])
  redis.call('PEXPIRE', uk, ttl)
  redis.call('SADD', us, ARGV[i])
end
redis.call('PEXPIRE', us, ttl)
return 1
)";

// ARGV[3] 'node' lists node blobs, 'rooms' the room blobs of live nodes in the region (all when empty).
const char* kList = R"(
local p, region, what = ARGV[1], ARGV[2], ARGV[3]
local out = {}
for _, id in ipairs(redis.call('SMEMBERS', p..'nodes')) do
  local nk = p..'node:'..id
  local v = redis.call('HMGET', nk, 'region', 'blob', 'ttl')
  if not v[1] then
    redis.call('SREM', p..'nodes', id)
  elseif region == '' or v[1] == region then
    if what == 'node' then
      out[#out + 1] = {v[2], math.max(0, (tonumber(v[3]) or 0) - redis.call('PTTL', nk))}
    else
      local r = redis.call('GET', p..'rooms:'..id)
      if r then out[#out + 1] = r end
    end
  end
end
return out
)";

// A claim can still name a node that is gone. HGET then finds no blob and the reply is null, the
// same as for a name nobody claimed.
const char* kLocate = R"(
local o = redis.call('GET', ARGV[1]..'claim:'..ARGV[2])
if not o then return false end
return redis.call('HGET', ARGV[1]..'node:'..o, 'blob')
)";

// An id nobody published has no node field and is left out, as is a user whose node key has
// expired. The result can therefore be shorter than the list of ids.
const char* kFindUsers = R"(
local p = ARGV[1]
local out = {}
for i = 2, #ARGV do
  local v = redis.call('HMGET', p..'user:'..ARGV[i], 'node', 'blob')
  if v[1] and redis.call('EXISTS', p..'node:'..v[1]) == 1 then out[#out + 1] = v[2] end
end
return out
)";

std::string Encode(const Value& v) {
    auto bytes = net::EncodeValue(v);
    return std::string(bytes.begin(), bytes.end());
}

// Returns nothing when the bytes do not decode, so a reader can skip one bad entry and keep the
// others.
std::optional<Value> Decode(const std::string& blob) {
    Value v;
    std::vector<uint8_t> bytes(blob.begin(), blob.end());
    if (!net::DecodeValue(bytes, v)) return std::nullopt;
    return v;
}

// Clamps instead of wrapping, since the stored number is a signed 64-bit value: -1 becomes 0 and
// 5000000000 becomes 4294967295.
uint32_t U32(const Value& v, const char* key) {
    int64_t n = v[key].asLong();
    return n < 0 ? 0 : n > int64_t(UINT32_MAX) ? UINT32_MAX : uint32_t(n);
}

// NodeOf reads these same keys back, so the two must change together. ageMs is stored as it was at
// registration; the time that passes afterwards is added when nodes() reads it.
Value NodeValue(const DirectoryNode& n) {
    ValueArray lobbies;
    for (const auto& l : n.lobbies)
        lobbies.push_back(ValueTable{{"lobby", l.lobby},
                                     {"rooms", int64_t(l.rooms)},
                                     {"players", int64_t(l.players)},
                                     {"inRooms", int64_t(l.playersInRooms)},
                                     {"inLobby", int64_t(l.playersInLobby)}});
    return ValueTable{{"id", n.id},
                      {"region", n.region},
                      {"address", n.address},
                      {"players", int64_t(n.players)},
                      {"rooms", int64_t(n.rooms)},
                      {"ageMs", n.ageMs},
                      {"lobbies", std::move(lobbies)}};
}

DirectoryNode NodeOf(const Value& v) {
    DirectoryNode n;
    n.id = v["id"].asString();
    n.region = v["region"].asString();
    n.address = v["address"].asString();
    n.players = U32(v, "players");
    n.rooms = U32(v, "rooms");
    // A negative age would make the load figures look newer than now, so it counts as 0.
    n.ageMs = std::max<int64_t>(0, v["ageMs"].asLong());
    // A missing or differently typed list leaves lobbies empty, and the rest of the node is still
    // used.
    if (auto* lobbies = v["lobbies"].tryGet<ValueArray>())
        for (const auto& l : *lobbies)
            n.lobbies.push_back({l["lobby"].asString(), U32(l, "rooms"), U32(l, "players"), U32(l, "inRooms"),
                                 U32(l, "inLobby")});
    return n;
}

// The node written is the one that publishes, not r.nodeId, so an entry names its publisher
// whatever the caller left in that field.
Value RoomValue(const DirectoryRoom& r, const std::string& nodeId) {
    return ValueTable{{"lobby", r.lobby},      {"name", r.name},
                      {"node", nodeId},        {"players", int64_t(r.players)},
                      {"secret", r.hasSecret}, {"info", r.info}};
}

DirectoryRoom RoomOf(const Value& v) {
    DirectoryRoom r;
    r.lobby = v["lobby"].asString();
    r.name = v["name"].asString();
    r.nodeId = v["node"].asString();
    r.players = U32(v, "players");
    r.hasSecret = v["secret"].asBool();
    // Copied only when it really is a table; otherwise the room keeps an empty info table.
    if (auto* info = v["info"].tryGet<ValueTable>()) r.info = *info;
    return r;
}

Value UserValue(const DirectoryUser& u, const std::string& nodeId) {
    return ValueTable{{"user", u.userId}, {"lobby", u.lobby}, {"node", nodeId}, {"room", u.roomName}};
}

// Filled by position, so the order here must follow the fields of DirectoryUser: user, lobby,
// node, room.
DirectoryUser UserOf(const Value& v) {
    return {v["user"].asString(), v["lobby"].asString(), v["node"].asString(), v["room"].asString()};
}

}  // namespace

// The lambda returns a copy of the options, which leaves options.log intact for log_ further down
// the list.
RedisRoomDirectory::RedisRoomDirectory(redis::RedisOptions options, std::string keyPrefix)
    : client_([&] {
          if (options.name == "redis") options.name = "directory";
          return options;
      }()),
      prefix_(std::move(keyPrefix)),
      log_(options.log) {
    client_.connect();
}

void RedisRoomDirectory::logBad(const std::string& what) const {
    if (log_) log_(net::LogLevel::Error, "directory: " + what);
}

// For example, lobby "ab" with name "c" gives "2:abc", while lobby "a" with name "bc" gives
// "1:abc"; without the length both would be "abc".
std::string RedisRoomDirectory::claimKey(const std::string& lobby, const std::string& name) const {
    // Length-prefixed, so no lobby and name pair can spell another's key.
    return std::to_string(lobby.size()) + ":" + lobby + name;
}

bool RedisRoomDirectory::registerNode(const DirectoryNode& node, int64_t ttlMs) {
    // PEXPIRE with zero or less deletes the key at once, so such a ttl is refused before the round
    // trip.
    if (ttlMs <= 0) return false;
    // The scripts build every key name from the prefix in ARGV[1], which is why the key list is
    // empty here and in the other calls.
    auto r = client_.eval(kRegister, {},
                          {prefix_, node.id, node.region, Encode(NodeValue(node)), std::to_string(ttlMs)});
    if (r && r->isError()) logBad("registering " + node.id + " failed: " + r->str);
    return r && r->isInteger();
}

// A failure is at most logged. The node's keys carry a ttl, so they still expire once the
// heartbeats stop.
void RedisRoomDirectory::dropNode(const std::string& nodeId) {
    auto r = client_.eval(kDrop, {}, {prefix_, nodeId});
    if (r && r->isError()) logBad("dropping " + nodeId + " failed: " + r->str);
}

DirectoryClaim RedisRoomDirectory::claimRoom(const std::string& lobby, const std::string& name,
                                             const std::string& nodeId) {
    // Starts as not reached, which is what the caller gets when there is no reply or an error
    // reply.
    DirectoryClaim c;
    auto r = client_.eval(kClaim, {}, {prefix_, claimKey(lobby, name), nodeId});
    if (!r || !r->isString()) {
        if (r) logBad("claiming a room failed: " + r->str);
        return c;
    }
    // Any string is an answer. It is this node's id when the claim won or was already held, the
    // holder's id when it lost, and empty when this node is not live.
    c.reached = true;
    c.owner = r->str;
    return c;
}

void RedisRoomDirectory::releaseRoom(const std::string& lobby, const std::string& name,
                                     const std::string& nodeId) {
    auto r = client_.eval(kRelease, {}, {prefix_, claimKey(lobby, name), nodeId});
    if (r && r->isError()) logBad("releasing a room failed: " + r->str);
}

// All rooms go into one blob under one key, so readers see either the old list or the new one,
// never a mix. An empty vector is stored as an empty list and clears what was there.
bool RedisRoomDirectory::publishRooms(const std::string& nodeId, const std::vector<DirectoryRoom>& rooms) {
    ValueArray list;
    for (const auto& room : rooms) list.push_back(RoomValue(room, nodeId));
    auto r = client_.eval(kPublishRooms, {}, {prefix_, nodeId, Encode(Value(std::move(list)))});
    if (r && r->isError()) logBad("publishing rooms failed: " + r->str);
    // 0 means the node was not live and nothing was stored; registerNode has to succeed before
    // publishing can.
    return r && r->isInteger() && r->integer == 1;
}

// Each user adds two arguments after the prefix and node id, so two users make six and the
// script's loops visit i = 3 and 5. With no users the loops do not run, and every user this node
// published earlier is removed.
bool RedisRoomDirectory::publishPlayers(const std::string& nodeId, const std::vector<DirectoryUser>& users) {
    redis::RedisClient::Args args{prefix_, nodeId};
    for (const auto& u : users) {
        args.push_back(u.userId);
        args.push_back(Encode(UserValue(u, nodeId)));
    }
    auto r = client_.eval(kPublishUsers, {}, args);
    if (r && r->isError()) logBad("publishing players failed: " + r->str);
    return r && r->isInteger() && r->integer == 1;
}

std::vector<DirectoryNode> RedisRoomDirectory::nodes(const std::string& region) {
    std::vector<DirectoryNode> out;
    auto r = client_.eval(kList, {}, {prefix_, region, "node"});
    // An unreachable directory and one without nodes both give an empty list; a caller cannot tell
    // them apart here.
    if (!r || !r->isArray()) return out;
    for (const auto& e : r->elements) {
        // {blob, milliseconds since the node registered}
        auto v = e.isArray() && e.elements.size() == 2 && e.elements[1].isInteger() ? Decode(e.elements[0].str)
                                                                                     : std::nullopt;
        if (!v) {
            logBad("a malformed node entry, skipped");
            continue;
        }
        out.push_back(NodeOf(*v));
        // The script's number is the stored ttl less what remains of it. With a ttl of 15000 and
        // 12000 left, 3000 ms have passed; a node registered with an age of 200 is then reported
        // as 3200.
        out.back().ageMs += e.elements[1].integer;
    }
    return out;
}

std::vector<DirectoryRoom> RedisRoomDirectory::rooms(const std::string& region) {
    std::vector<DirectoryRoom> out;
    auto r = client_.eval(kList, {}, {prefix_, region, "rooms"});
    if (!r || !r->isArray()) return out;
    for (const auto& e : r->elements) {
        auto v = Decode(e.str);
        // The pointer looks into v, so v has to stay alive until the loop below has copied the
        // rooms out.
        auto* list = v ? v->tryGet<ValueArray>() : nullptr;
        if (!list) {
            logBad("a malformed room list, skipped");
            continue;
        }
        // Each blob is one node's whole list; the result joins them, and RoomOf keeps the node id
        // so a room can still be traced to its host.
        for (const auto& room : *list) out.push_back(RoomOf(room));
    }
    return out;
}

std::optional<DirectoryNode> RedisRoomDirectory::locateRoom(const std::string& lobby,
                                                            const std::string& name) {
    auto r = client_.eval(kLocate, {}, {prefix_, claimKey(lobby, name)});
    // Null covers both an unclaimed name and a holder that has expired, so the caller sees no room
    // in either case.
    if (!r || !r->isString()) return std::nullopt;
    auto v = Decode(r->str);
    if (!v) return logBad("a malformed node entry, skipped"), std::nullopt;
    return NodeOf(*v);
}

std::vector<DirectoryUser> RedisRoomDirectory::findUsers(const std::vector<std::string>& userIds) {
    std::vector<DirectoryUser> out;
    // With no ids there is nothing to look up, so the round trip is saved.
    if (userIds.empty()) return out;
    // The prefix is ARGV[1] and the ids start at ARGV[2], where the script's loop begins. An id
    // given twice is looked up and returned twice.
    redis::RedisClient::Args args{prefix_};
    args.insert(args.end(), userIds.begin(), userIds.end());
    auto r = client_.eval(kFindUsers, {}, args);
    if (!r || !r->isArray()) return out;
    for (const auto& e : r->elements) {
        auto v = Decode(e.str);
        if (!v) {
            logBad("a malformed player entry, skipped");
            continue;
        }
        out.push_back(UserOf(*v));
    }
    return out;
}

}  // namespace orva::room
