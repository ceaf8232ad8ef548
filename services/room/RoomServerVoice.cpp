// RoomServerVoice.cpp -- voice frames: forwarded at once to the sender's room (or the listed members of
// it), never kept, and bounded per peer so a flood is dropped instead of passed on.
#include "services/room/RoomServerImpl.h"

namespace orva::room {

void RoomServer::Impl::onVoice(Peer& p, ParamReader& r) {
    const Bytes& data = r.bytes(Key::Data);
    const ValueArray& targets = r.array(Key::Targets, false);
    if (!r.ok()) return;  // size and target count were checked against the schema
    ++stats.voiceFramesIn;
    Room* room = p.room;
    if (!room) return;  // voice racing a leave is no fault
    if (p.voiceTokens < 1) {
        ++stats.dropped;
        ++stats.droppedVoiceRate;
        return;
    }
    p.voiceTokens -= 1;
    Message out(Op::Voice);
    out.set(Key::Data, Value(data)).set(Key::Sender, Value(p.actor));
    const auto bytes = EncodeMessage(out);
    auto send = [&](Peer& to) {
        if (&to == &p) return;
        queue(to, Channel::Voice, bytes);
        ++stats.voiceFramesOut;
    };
    if (!targets.empty()) {
        for (Peer* to : TargetPeers(*room, targets)) send(*to);
        return;
    }
    for (auto& [nr, actor] : room->actors)
        if (actor.peer) send(*actor.peer);
}

}  // namespace orva::room
