// RoomServerLimits.cpp -- the relay's bounds: byte budgets, message rates, name lengths, log caps.
#include "services/room/RoomServerImpl.h"

namespace orva::room {

// A line of `kind` on behalf of `p` (or of the relay itself, for rooms closing on a timer).
void RoomServer::Impl::logLimited(Peer* p, LogKind kind, LogLevel level, const std::string& text) {
    LogBudget& b = p ? p->logBudgets[static_cast<int>(kind)] : relayLogBudget;
    std::string tail;
    if (nowMs - b.windowStartMs >= config.logWindowMs) {
        if (b.suppressed) tail = " (" + std::to_string(b.suppressed) + " similar lines suppressed)";
        b = LogBudget{nowMs, 0, 0};
    }
    if (b.lines >= config.logLinesPerWindow) {
        ++b.suppressed;
        ++stats.logLinesSuppressed;
        return;
    }
    ++b.lines;
    log(level, text + tail);
}

// What a peer's budgets held back when it goes, so the count is never lost.
void RoomServer::Impl::logSuppressedOf(const Peer& p) {
    uint64_t n = 0;
    for (auto& b : p.logBudgets) n += b.suppressed;
    if (n) log(LogLevel::Info, who(p) + ": " + std::to_string(n) + " similar lines suppressed");
}

void RoomServer::Impl::account(Room& room, size_t before, size_t after) {
    room.bytes = room.bytes - before + after;
    roomBytes = roomBytes - before + after;
}

// Refuses (and answers) growth that would take the room or the server past its byte budget.
bool RoomServer::Impl::overBudget(Peer& p, Op op, const Room& room, size_t growth) {
    const char* what = room.bytes + growth > config.maxRoomBytes    ? "room memory budget reached"
                       : roomBytes + growth > config.maxServerBytes ? "server memory budget reached"
                                                                    : nullptr;
    if (!what) return false;
    refuse(p, op, ErrorCode::BudgetExceeded, what);
    return true;
}

// Merges `changed` into one of the room's tables when it stays within the table's, the room's and
// the server's budgets; false (answered) when it would not.
bool RoomServer::Impl::writeTable(Peer& p, Op op, Room& room, ValueTable& table, size_t& tableBytes,
                                  const ValueTable& changed) {
    size_t after = MergedBytes(table, tableBytes, changed);
    if (after > config.maxPropertyTableBytes) {
        refuse(p, op, ErrorCode::BudgetExceeded, "property table budget reached");
        return false;
    }
    if (after > tableBytes && overBudget(p, op, room, after - tableBytes)) return false;
    for (auto& [k, v] : changed) v.isNull() ? void(table.erase(k)) : void(table[k] = v);
    account(room, tableBytes, after);
    tableBytes = after;
    return true;
}

void RoomServer::Impl::eraseActor(Room& room, std::map<int32_t, Actor>::iterator it) {
    account(room, it->second.propsBytes, 0);
    room.actors.erase(it);
}

// A peer that reads slower than its room talks is dropped before its backlog outgrows the budget.
void RoomServer::Impl::dropSlowReaders() {
    std::vector<Peer*> slow;
    for (auto& [id, p] : peers)
        if (transport.pendingBytes(id) > config.maxPeerBacklogBytes) slow.push_back(p.get());
    for (Peer* p : slow)
        drop(*p, ErrorCode::TooSlow,
             std::string(ErrorText(ErrorCode::TooSlow)) + ": " +
                 std::to_string(transport.pendingBytes(p->id)) + " bytes waiting");
}

bool RoomServer::Impl::spend(Peer& p, double messages, double bytes) {
    double dt = static_cast<double>(nowMs - p.lastRefillMs) / 1000.0;
    p.lastRefillMs = nowMs;
    p.messageTokens = std::min(config.messageBurst, p.messageTokens + dt * config.messagesPerSecond);
    p.byteTokens = std::min(config.byteBurst, p.byteTokens + dt * config.bytesPerSecond);
    p.voiceTokens = std::min(config.voiceBurst, p.voiceTokens + dt * config.voiceFramesPerSecond);
    p.messageTokens -= messages;
    p.byteTokens -= bytes;
    return p.messageTokens >= 0 && p.byteTokens >= 0;
}

bool RoomServer::Impl::nameOk(ParamReader& r, const char* what, const std::string& s, bool allowEmpty) {
    if (!allowEmpty && s.empty()) return r.fail(std::string("empty ") + what);
    if (s.size() > config.maxNameBytes)
        return r.fail(std::string(what) + " of " + std::to_string(s.size()) + " bytes (limit " +
                      std::to_string(config.maxNameBytes) + ")");
    return true;
}

bool RoomServer::Impl::inRange(ParamReader& r, const char* what, int64_t v, int64_t lo, int64_t hi) {
    if (v >= lo && v <= hi) return true;
    return r.fail(std::string(what) + " " + std::to_string(v) + " out of range " + std::to_string(lo) + ".." +
                  std::to_string(hi));
}

}  // namespace orva::room
