// RoomClientVoice.cpp -- voice frames out on their own unreliable channel.
#include "net/client/RoomClient.h"

namespace orva::net {

bool RoomClient::sendVoice(const Bytes& frame, const std::vector<int32_t>& targets) {
    if (!inRoom() || frame.empty() || static_cast<int64_t>(frame.size()) > kMaxVoiceFrameBytes) return false;
    if (targets.size() > 64) return false;  // more than any room holds
    Message m(Op::Voice);
    m.set(Key::Data, Value(frame));
    if (!targets.empty()) {
        ValueArray to;
        for (int32_t actor : targets) to.push_back(Value(actor));
        m.set(Key::Targets, Value(std::move(to)));
    }
    return send(m, Channel::Voice);
}

}  // namespace orva::net
