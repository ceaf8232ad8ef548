// ChatBus.h -- the other chat nodes of a cluster as the chat service sees them: a channel every node
// hears (Redis pub/sub in orva-server) and a look-up of which users are connected somewhere else.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orva::services::chat {

// Called only from the chat service's thread; each call returns soon, also while the bus is down.
class ChatBus {
  public:
    virtual ~ChatBus() = default;
    // Names this node in what it publishes, so it can drop its own events when they come back.
    virtual const std::string& NodeId() const = 0;
    // Hands one encoded event to every node; false when the bus is down (the bus logs that).
    virtual bool Publish(const std::vector<uint8_t>& event) = 0;
    // This node now holds (or no longer holds) the user's one live connection.
    virtual void SetUserHere(const std::string& userKey, bool here) = 0;
    // The user is connected to another node that is still alive.
    virtual bool UserElsewhere(const std::string& userKey) = 0;
    // The next id of a channel, shared by every node so two never give out the same one, and above
    // `known` (the highest this node has seen); 0 when the bus cannot tell, and the node counts alone.
    virtual int64_t NextMessageId(const std::string& /*channelKey*/, int64_t /*known*/) { return 0; }
    // Called by the service's loop every round: heartbeats and reconnecting, when due.
    virtual void Tick() {}
};

}  // namespace orva::services::chat
