/*
 * Moves each increment from pending to inflight and drops it once the room's property updates show
 * that it landed. Add collects amounts and starts a write if none is under way; Send turns the
 * whole pending sum into one write. Changed handles the echo and onOperationFailed the refusal,
 * and both call Send again for what is left. Client must have run before the other methods use
 * client_.
 */
#include "game/player/PropertyCounter.h"

#include "engine/core/GameObject.h"
#include "net/client/NetworkSession.h"

namespace orva::game {

PropertyCounter& PropertyCounter::Of(engine::World& w) {
    if (PropertyCounter* c = w.FindObjectOfType<PropertyCounter>(true)) return *c;
    return *w.CreateGameObject("PropertyCounter")->AddComponent<PropertyCounter>();
}

// Registers this object for callbacks on the session's current client, moving the registration if
// the client has changed. Returns null while the session is not attached.
net::RoomClient* PropertyCounter::Client() {
    net::NetworkSession& s = net::NetworkSession::Of(world());
    if (!s.attached()) return nullptr;
    if (client_ != &s.client()) {
        if (client_) client_->removeCallbackTarget(this);
        client_ = &s.client();
        client_->addCallbackTarget(this);
    }
    return client_;
}

void PropertyCounter::OnDestroy() {
    if (client_) client_->removeCallbackTarget(this);
    client_ = nullptr;
}

void PropertyCounter::AddPlayer(std::string_view key, int n) {
    Add(false, key, n);
}
void PropertyCounter::AddRoom(std::string_view key, int n) {
    Add(true, key, n);
}

int PropertyCounter::Unconfirmed() const {
    int n = 0;
    for (const Counter& c : counters_) n += c.pending + c.inflight;
    return n;
}

// The reference points into a vector, so a later Find that adds a counter can invalidate it.
PropertyCounter::Counter& PropertyCounter::Find(bool room, std::string_view key) {
    for (Counter& c : counters_)
        if (c.room == room && c.key == key) return c;
    counters_.push_back({room, std::string(key)});
    return counters_.back();
}

const net::ValueTable* PropertyCounter::Table(bool room) const {
    if (!client_ || !client_->inRoom()) return nullptr;
    if (room) return &client_->room()->customProperties;
    const net::Player* me = client_->localPlayer();
    return me ? &me->customProperties : nullptr;
}

void PropertyCounter::Add(bool room, std::string_view key, int n) {
    // Amounts added outside a room are dropped, not kept for the next one.
    if (!Client() || !client_->inRoom() || n == 0) return;
    Counter& c = Find(room, key);
    c.pending += n;
    if (c.inflight == 0) Send(c);
}

void PropertyCounter::Send(Counter& c) {
    const net::ValueTable* t = Table(c.room);
    if (!t || c.pending == 0) return;
    auto it = t->find(c.key);
    // With 7 in the table and 2 pending, base is 7, inflight is 2 and the write sets 9 on
    // condition that 7 still stands.
    c.base = it == t->end() ? 0 : it->second.asInt(0);
    c.inflight = c.pending;
    c.pending = 0;
    net::ValueTable changed{{c.key, net::Value(int32_t(c.base + c.inflight))}};
    if (c.room) {
        // Several peers write a room counter; the stamp tells this peer's echo from another's equal value.
        const net::Player* me = client_->localPlayer();
        // Actor number above, running number in the low 16 bits: actor 3's first stamp is 196609.
        c.stamp = (me ? me->actorNumber : 0) * 65536 + (++stamps_ & 0xffff);
        changed[c.key + "By"] = net::Value(int32_t(c.stamp));
    }
    net::ValueTable expected;
    // A missing key expects an empty Value. After five refusals in a row the table stays empty and
    // the write goes unconditionally.
    if (c.refusals < kMaxRefusals) expected[c.key] = it == t->end() ? net::Value() : it->second;
    bool sent = c.room ? client_->setRoomProperties(changed, expected)
                       : client_->setLocalPlayerProperties(changed, expected);
    // Without this the counter would wait for an echo that cannot come. The amount goes out with
    // the next Add for this key.
    if (!sent) c.pending += c.inflight, c.inflight = 0;
}

void PropertyCounter::Changed(bool room, const net::ValueTable& changed) {
    for (Counter& c : counters_) {
        if (c.room != room || c.inflight == 0) continue;
        auto it = changed.find(c.key);
        // Another peer's update of the same key carries a different value or stamp and must not
        // settle this write.
        if (it == changed.end() || it->second.asInt(0) != c.base + c.inflight) continue;
        if (c.room) {
            auto by = changed.find(c.key + "By");
            if (by == changed.end() || by->second.asInt(0) != c.stamp) continue;
        }
        c.inflight = 0;  // ours arrived
        c.refusals = 0;
        if (c.pending) Send(c);
    }
}

void PropertyCounter::onPlayerPropertiesUpdate(const net::Player& target, const net::ValueTable& changed) {
    if (target.isLocal) Changed(false, changed);
}

void PropertyCounter::onRoomPropertiesUpdate(const net::ValueTable& changed) {
    Changed(true, changed);
}

// The refusal does not say which write it was: every write whose value has not arrived goes again on top of
// what the relay holds now.
void PropertyCounter::onOperationFailed(net::Op op, net::ErrorCode, const std::string&) {
    if (op != net::Op::SetProperties) return;
    for (Counter& c : counters_) {
        if (c.inflight == 0) continue;
        const net::ValueTable* t = Table(c.room);
        auto it = t ? t->find(c.key) : net::ValueTable::const_iterator();
        // The value is already in the table, so this write landed and the refusal belongs to
        // another one.
        if (!c.room && t && it != t->end() && it->second.asInt(0) == c.base + c.inflight) continue;
        if (c.room && t) {
            auto by = t->find(c.key + "By");
            if (by != t->end() && by->second.asInt(0) == c.stamp) continue;
        }
        // The amount returns to pending so that Send adds it to a fresh base: 2 refused on top of
        // 7 becomes 10 if the table now holds 8.
        c.pending += c.inflight;
        c.inflight = 0;
        ++c.refusals;
        Send(c);
    }
}

void PropertyCounter::onLeftRoom() {
    // Unconfirmed amounts end with the room. stamps_ keeps running, so new stamps do not restart
    // from 1.
    counters_.clear();
}

}  // namespace orva::game
