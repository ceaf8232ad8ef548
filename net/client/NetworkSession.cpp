/*
 * Ties a room client to a world's frame and keeps the table from view id to networked object.
 * Attach installs four frame hooks: a flag reset, a receive, a dispatch that is skipped if the
 * game already dispatched this frame, and a send step that streams state before it flushes.
 * Incoming messages come back through the client's callbacks, which look the view up by id and
 * hand it the call or state. Local Instantiate and Destroy change the same table and tell the
 * client.
 */
#include "net/client/NetworkSession.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"

namespace orva::net {

NetworkSession::~NetworkSession() {
    Detach();
}

NetworkSession* NetworkSession::Current() {
    engine::World* w = engine::World::Current();
    if (!w) return nullptr;
    NetworkSession* s = w->FindStatic<NetworkSession>();
    return s && s->attached() ? s : nullptr;
}

void NetworkSession::log(engine::LogLevel level, const std::string& text) {
    if (world_) world_->log().Write(level, text);
}

void NetworkSession::WarnRefused(const RpcInfo& call, reflect::RpcAuthority declared) {
    double now = world_ ? world_->time().realtimeSinceStartup() : 0;
    constexpr size_t kMaxKeys = 256;  // a flood of distinct names must not grow this without bound
    if (refusals_.size() >= kMaxKeys) {
        // Entries quiet for over a second no longer hold anything back, so they go first, along
        // with their held-back counts. If 256 recent ones remain, the whole table is emptied and
        // those callers may be logged again early.
        for (auto it = refusals_.begin(); it != refusals_.end();)
            it = now - it->second.lastAt > 1.0 ? refusals_.erase(it) : std::next(it);
        if (refusals_.size() >= kMaxKeys) refusals_.clear();
    }
    RefusalLog& entry = refusals_[{call.sender, call.viewId, call.method}];
    // Refusals of one key at 10.0, 10.3, 10.6 and 11.2 seconds log the first, count the next two,
    // and log the last with "(2 more held back)". A new entry has lastAt 0 and so passes.
    if (entry.lastAt > 0 && now - entry.lastAt < 1.0) {
        ++entry.suppressed;
        return;
    }
    std::string reason = declared == reflect::RpcAuthority::None
                             ? "not a remote call"
                             : std::string("needs ") + reflect::RpcAuthorityName(declared);
    std::string more =
        entry.suppressed > 0 ? " (" + std::to_string(entry.suppressed) + " more held back)" : "";
    // The name arrives with the call, so it is cut to 64 bytes and its control characters are
    // replaced to keep the log entry on one line.
    std::string method = call.method.substr(0, 64);
    for (char& c : method)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    log(engine::LogLevel::Warning, "Refused remote call " + method + " on view " +
                                       std::to_string(call.viewId) + " from actor " +
                                       std::to_string(call.sender) + ": " + reason + more);
    entry = RefusalLog{now, 0};
}

// Any earlier client is dropped first, so its hooks cannot run beside the new ones. The client
// must not be null.
void NetworkSession::Attach(engine::World& world, std::unique_ptr<RoomClient> client) {
    Detach();
    world_ = &world;
    client_ = std::move(client);
    client_->addCallbackTarget(static_cast<ObjectCallbacks*>(this));
    using engine::Phase;
    systems_.push_back(
        world.AddSystem(Phase::FrameStart, [this](engine::World&) { dispatchedThisFrame_ = false; }));
    systems_.push_back(
        world.AddSystem(Phase::NetworkReceive, [this](engine::World&) { client_->receive(); }));
    // Fallback for games that do not call DispatchIncoming themselves; the flag keeps it from
    // dispatching twice in a frame.
    systems_.push_back(world.AddSystem(
        Phase::Update,
        [this](engine::World&) {
            if (!dispatchedThisFrame_) DispatchIncoming();
        },
        1000));
    systems_.push_back(world.AddSystem(Phase::NetworkSend, [this](engine::World& w) {
        // Streams are queued before the flush, so state written in this frame can leave in it. The
        // two rates are independent: a stream may wait here for a later flush.
        SendStates();
        double now = w.time().realtimeSinceStartup();
        if (sendRateHz > 0 && now < nextSendAt_) return;
        nextSendAt_ = sendRateHz > 0 ? std::max(nextSendAt_ + 1.0 / sendRateHz, now) : now;
        client_->flush();
    }));
}

bool NetworkSession::ConnectUsingSettings() {
    // An offline client is refused too, as is one whose connection attempt is already under way.
    if (!client_ || !connector_ || client_->state() != ClientState::Disconnected || client_->offlineMode())
        return false;
    auto transport = connector_(client_->region());
    if (!transport) {
        log(engine::LogLevel::Error, "Cannot reach the room service of region " + client_->region());
        return false;
    }
    return client_->connect(std::move(transport));
}

// The hooks use client_ without a null check, so they are removed before it is reset.
void NetworkSession::Detach() {
    if (world_)
        for (auto id : systems_) world_->RemoveSystem(id);
    systems_.clear();
    if (client_) client_->removeCallbackTarget(static_cast<ObjectCallbacks*>(this));
    client_.reset();
    views_.clear();
}

void NetworkSession::DispatchIncoming() {
    // Set before the client check, so an explicit call also stops the Update hook for this frame.
    dispatchedThisFrame_ = true;
    if (!client_) return;
    engine::World::Scope scope(*world_);
    client_->dispatchIncoming();
    if (!client_->inRoom()) {
        // Outside a room no instantiated object has a network life left; scene views stay registered.
        for (auto it = views_.begin(); it != views_.end();) {
            if (it->first < kFirstRoomObjectViewId) {
                ++it;
                continue;
            }
            // Clearing registered_ first makes the view's OnDestroy skip Unregister, which could
            // otherwise erase the entry this iterator stands on.
            if (NetworkView* v = it->second.get()) v->registered_ = false, world_->Destroy(v->gameObject());
            it = views_.erase(it);
        }
    }
}

// Returns nullptr both for an unknown id and for an entry whose view is gone, so callers need only
// one check.
NetworkView* NetworkSession::Find(int32_t viewId) const {
    auto it = views_.find(viewId);
    return it == views_.end() ? nullptr : it->second.get();
}

void NetworkSession::Register(NetworkView* view) {
    auto& slot = views_[view->ViewId];
    // The first live holder keeps the id. The newcomer stays unregistered, so its OnDestroy will
    // not touch the holder's entry; a slot left by a dead view is reused.
    if (slot && slot.get() != view) {
        log(engine::LogLevel::Error, "Two networked objects share view id " + std::to_string(view->ViewId));
        return;
    }
    slot = view;
    view->registered_ = true;
}

void NetworkSession::Unregister(NetworkView* view) {
    auto it = views_.find(view->ViewId);
    // Erases only this view's own entry or a dead one, never that of another live view with the
    // same id.
    if (it != views_.end() && (it->second.get() == view || !it->second)) views_.erase(it);
    view->registered_ = false;
}

engine::GameObject* NetworkSession::Instantiate(const std::string& templateName, engine::Vector3 position,
                                                engine::Quaternion rotation, const ValueArray& data,
                                                bool roomObject) {
    if (!client_ || !client_->inRoom()) {
        log(engine::LogLevel::Error, "Instantiate " + templateName + ": not in a room");
        return nullptr;
    }
    // An id of 0 means none could be allocated.
    int32_t viewId = client_->allocateViewId(roomObject);
    if (!viewId) {
        log(engine::LogLevel::Error, "Instantiate " + templateName + ": no free view id");
        return nullptr;
    }
    engine::GameObject* go = factory_ ? factory_(*world_, templateName) : nullptr;
    if (!go) {
        log(engine::LogLevel::Error, "Instantiate: no template named " + templateName);
        return nullptr;
    }
    go->transform()->SetPositionAndRotation(position, rotation);
    NetworkView* view = go->GetComponent<NetworkView>();
    if (!view) view = go->AddComponent<NetworkView>();
    // AddComponent may already have run Awake while the id was unset, in which case nothing was
    // registered; hence the explicit Register below.
    view->ViewId = viewId;
    view->instantiationData_ = data;
    view->templateName_ = templateName;
    Register(view);
    // Peers are told last, once a template was found and the object stands in the table here.
    client_->instantiate(viewId, templateName, position, rotation, data, roomObject);
    return go;
}

bool NetworkSession::Destroy(engine::GameObject* go) {
    if (!go || !client_) return false;
    NetworkView* view = go->GetComponent<NetworkView>();
    // The client decides whether this peer may destroy the view. If it refuses, the local object
    // stays, so this peer does not drop something the others still have.
    if (!view || !client_->destroy(view->ViewId)) return false;
    Unregister(view);
    world_->Destroy(go);
    return true;
}

void NetworkSession::onInstantiate(const InstantiateInfo& info) {
    // An id that already has a live view is left alone, so a repeated message builds no second
    // object.
    if (Find(info.viewId)) return;
    engine::GameObject* go = factory_ ? factory_(*world_, info.templateName) : nullptr;
    if (!go) {
        log(engine::LogLevel::Error, "Remote instantiate: no template named " + info.templateName);
        return;
    }
    go->transform()->SetPositionAndRotation(info.position, info.rotation);
    NetworkView* view = go->GetComponent<NetworkView>();
    if (!view) view = go->AddComponent<NetworkView>();
    view->ViewId = info.viewId;
    view->instantiationData_ = info.data;
    view->templateName_ = info.templateName;
    Register(view);
}

void NetworkSession::onDestroy(int32_t viewId) {
    NetworkView* view = Find(viewId);
    if (!view) return;
    // Unregistering first clears registered_, so OnDestroy finds nothing left to do.
    Unregister(view);
    world_->Destroy(view->gameObject());
}

void NetworkSession::onRpc(const RpcInfo& info) {
    NetworkView* view = Find(info.viewId);
    if (!view) {
        log(engine::LogLevel::Warning,
            "Remote call " + info.method + " for unknown view " + std::to_string(info.viewId));
        return;
    }
    // Points at the caller's info, valid only while Dispatch runs; a handler must copy whatever it
    // needs later.
    currentRpc_ = &info;
    // Dispatch also returns true for refused or failed calls, which it logs itself, so this error
    // means that no component has the method.
    if (!view->Dispatch(info))
        log(engine::LogLevel::Error, "Remote call " + info.method + ": no component of view " +
                                         std::to_string(info.viewId) + " defines it");
    currentRpc_ = nullptr;
}

void NetworkSession::onState(int32_t viewId, int32_t sender, const Bytes& data) {
    // State for an unknown view is dropped without a log entry, unlike a remote call; a later
    // packet can make up for it.
    if (NetworkView* view = Find(viewId)) view->ReadState(data, sender);
}

void NetworkSession::SendStates() {
    // A rate of zero or less turns state streaming off.
    if (!client_ || !client_->inRoom() || serializationRateHz <= 0) return;
    double now = world_->time().realtimeSinceStartup();
    if (now < nextStreamAt_) return;
    // Adding to the due time rather than to now keeps the average rate: at 10 Hz, due at 5.0 and
    // run at 5.03, the next is 5.1, not 5.13. After a stall until 7.0 the maximum gives 7.0, so
    // missed sends are not made up in a burst.
    nextStreamAt_ = std::max(nextStreamAt_ + 1.0 / serializationRateHz, now);
    StateStreamWriter stream;
    for (auto& [id, handle] : views_) {
        NetworkView* view = handle.get();
        // Only the peer in control writes a view's state; disabled views send nothing.
        if (!view || !view->isActiveAndEnabled() || !view->isMine()) continue;
        stream.clear();
        if (view->WriteState(stream) && !stream.empty()) client_->sendState(id, stream.bytes());
    }
}

}  // namespace orva::net
