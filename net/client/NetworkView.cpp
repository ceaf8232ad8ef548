/*
 * Gives a networked object its identity and links its components to the room. Outgoing calls go
 * through the session's client under ViewId; incoming ones reach Dispatch, which finds the
 * components defining the method and checks the sender's authority through Permits. State takes a
 * second path: WriteState and ReadState pass one stream through the observers in turn. Ownership
 * is not stored here but asked of the client each time, so it follows changes in the room.
 */
#include "net/client/NetworkView.h"

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/reflect/Registry.h"
#include "engine/reflect/TypeInfo.h"
#include "net/client/NetworkSession.h"

namespace orva::net {

NetworkSession* NetworkView::session() const {
    NetworkSession& s = NetworkSession::Of(world());
    return s.attached() ? &s : nullptr;
}

int32_t NetworkView::ownerActor() const {
    NetworkSession* s = session();
    int32_t owner = s ? s->client().ownerOf(ViewId) : -1;
    // Folds every negative answer, and a missing session, into 0, meaning no owning actor.
    return owner < 0 ? 0 : owner;
}

bool NetworkView::isMine() const {
    NetworkSession* s = session();
    return s && s->client().isMine(ViewId);
}

const Player* NetworkView::owner() const {
    NetworkSession* s = session();
    return s ? s->client().player(ownerActor()) : nullptr;
}

bool NetworkView::RPC(const std::string& method, RpcTarget target, ValueArray args) {
    NetworkSession* s = session();
    // Ids start at 1; a view without one has no address on the other peers.
    if (!s || ViewId <= 0) return false;
    return s->client().rpc(ViewId, method, args, target);
}

bool NetworkView::RpcTo(const std::string& method, int32_t actorNumber, ValueArray args) {
    NetworkSession* s = session();
    if (!s || ViewId <= 0) return false;
    return s->client().rpc(ViewId, method, args, RpcTarget::Player, actorNumber);
}

void NetworkView::Awake() {
    // Covers views whose id is set before they wake, such as those placed in a scene. Views that
    // get their id afterwards are registered by the session.
    if (ViewId > 0 && !registered_)
        if (NetworkSession* s = session()) s->Register(this);
}

void NetworkView::OnDestroy() {
    if (registered_)
        if (NetworkSession* s = session()) s->Unregister(this);
}

std::vector<StreamObserver*> NetworkView::observers() const {
    std::vector<StreamObserver*> out;
    // A non-empty list replaces the search, even if none of its entries is usable. Either way the
    // order matters: peers must produce the same one, because the stream is read in the order it
    // was written.
    if (!observed.empty()) {
        for (auto& h : observed)
            if (auto* o = dynamic_cast<StreamObserver*>(h.get())) out.push_back(o);
        return out;
    }
    for (size_t i = 0; i < gameObject()->componentCount(); ++i) {
        engine::Component* c = gameObject()->componentAt(i);
        if (!c || c->destroyed()) continue;
        if (auto* o = dynamic_cast<StreamObserver*>(c)) out.push_back(o);
    }
    return out;
}

namespace {

// Whether `sender` holds the authority a method declares on this view.
bool SenderMay(reflect::RpcAuthority authority, int32_t sender, int32_t owner, int32_t master,
               bool senderInRoom) {
    using reflect::RpcAuthority;
    // Comes before the switch so that even Anyone excludes a sender who is not in the room.
    if (!senderInRoom) return false;
    // A room object is controlled by the master, so the master is its owner.
    int32_t controller = owner > 0 ? owner : master;
    // With master 2 and owner 5, Owner admits only 5 and OwnerOrMaster admits 5 and 2. With owner
    // 0 the controller is 2, so both admit only 2.
    switch (authority) {
        case RpcAuthority::None:
            return false;
        case RpcAuthority::Owner:
            return sender == controller;
        case RpcAuthority::Master:
            return sender == master;
        case RpcAuthority::OwnerOrMaster:
            return sender == controller || sender == master;
        case RpcAuthority::Anyone:
            return true;
    }
    return false;
}

}  // namespace

bool NetworkView::Dispatch(const RpcInfo& call) {
    NetworkSession* s = session();
    bool found = false;
    for (size_t i = 0; i < gameObject()->componentCount(); ++i) {
        engine::Component* c = gameObject()->componentAt(i);
        if (!c || c->destroyed()) continue;
        void* self = nullptr;
        const reflect::MethodInfo* m = c->FindMethod(call.method, &self);
        if (!m) continue;
        // Set before the authority check, so that a refused call is not also reported as
        // undefined.
        found = true;
        if (s && !Permits(*m, call.sender)) {
            s->WarnRefused(call, m->remote);
            // Moves on to the next component, since several may define the same method under
            // different authorities.
            continue;
        }
        std::string error;
        if (!c->CallMethod(*m, self, call.args, nullptr, &error))
            world().log().Error("Remote call " + call.method + " on view " + std::to_string(ViewId) + ": " +
                                error);
    }
    return found;
}

bool NetworkView::Permits(const reflect::MethodInfo& method, int32_t sender) const {
    NetworkSession* s = session();
    if (!s) return false;
    const RoomClient& client = s->client();
    const Player* master = client.masterClient();
    // Without a master, -1 stands in for its number, which no player in the room should match.
    return SenderMay(method.remote, sender, ownerActor(), master ? master->actorNumber : -1,
                     client.player(sender) != nullptr);
}

bool NetworkView::WriteState(StateStreamWriter& stream) {
    auto list = observers();
    for (StreamObserver* o : list) o->OnWriteState(stream);
    // True means that observers exist, not that they wrote anything; SendStates checks for an
    // empty stream separately.
    return !list.empty();
}

void NetworkView::ReadState(const Bytes& data, int32_t sender) {
    // All observers share this reader, each starting where the previous one stopped, so
    // OnReadState must consume exactly what the matching OnWriteState wrote.
    StateStreamReader reader(data);
    StreamInfo info{sender, ViewId};
    for (StreamObserver* o : observers()) {
        o->OnReadState(reader, info);
        if (!reader.ok()) break;  // a mistyped value ends this packet
    }
}

void NetworkView::Bind() {
    reflect::Register<NetworkView>("NetworkView")
        .base<engine::Component>()
        .field("ViewId", &NetworkView::ViewId);
}

}  // namespace orva::net
