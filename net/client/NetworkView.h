// NetworkView.h -- the networked-object component: view id, owner, remote calls by method name, observed
// state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/reflect/TypeInfo.h"
#include "net/StateStream.h"
#include "net/client/RoomCallbacks.h"

namespace orva::net {

class NetworkSession;

// What a reader learns about the stream packet it is reading.
struct StreamInfo {
    int32_t sender = 0;
    int32_t viewId = 0;
};

// A component whose state an object streams: the owner writes, every copy reads, in the same order.
class StreamObserver {
  public:
    virtual ~StreamObserver() = default;
    virtual void OnWriteState(StateStreamWriter& stream) = 0;
    virtual void OnReadState(StateStreamReader& stream, const StreamInfo& info) = 0;
};

class NetworkView : public engine::Component {
  public:
    static void Bind();
    // Scene objects carry a fixed id below the room objects' range; instantiated ones get theirs at creation.
    int32_t ViewId = 0;

    int32_t viewId() const { return ViewId; }
    int32_t ownerActor() const;  // 0 = the room
    bool isRoomObject() const { return ownerActor() == 0; }
    // This peer controls the object: it owns it, or it is the room's and this peer is the master client.
    bool isMine() const;
    const Player* owner() const;
    const ValueArray& instantiationData() const { return instantiationData_; }
    const std::string& templateName() const { return templateName_; }

    // Runs `method` on every peer in `target` on whichever component of this object registers it.
    bool RPC(const std::string& method, RpcTarget target, ValueArray args = {});
    bool RpcTo(const std::string& method, int32_t actorNumber, ValueArray args = {});

    // Components that fill the stream, in order; when empty every StreamObserver on the object, in component
    // order.
    std::vector<engine::Handle<engine::Component>> observed;

    void Awake() override;
    void OnDestroy() override;

  private:
    friend class NetworkSession;
    NetworkSession* session() const;
    std::vector<StreamObserver*> observers() const;
    // Calls the method on each component that defines it and lets `call.sender` call it remotely; false
    // when no component defines it.
    bool Dispatch(const RpcInfo& call);
    // The sender holds the authority the method declares (undeclared methods permit no one).
    bool Permits(const reflect::MethodInfo& method, int32_t sender) const;
    bool WriteState(StateStreamWriter& stream);
    void ReadState(const Bytes& data, int32_t sender);

    ValueArray instantiationData_;
    std::string templateName_;
    bool registered_ = false;
};

}  // namespace orva::net
