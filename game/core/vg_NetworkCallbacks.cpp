/*
 * Turns the room client's virtual callbacks into events that code elsewhere in the world can
 * subscribe to without registering with the client itself. While enabled, the component is a
 * callback target of the session's client, and each callback looks up its matching event and
 * invokes it. The static accessors return those same events, which belong to the world and not to
 * a component, so listeners may subscribe before a relay exists.
 */
#include "game/core/vg_NetworkCallbacks.h"

#include "engine/core/World.h"
#include "engine/reflect/Registry.h"
#include "net/client/NetworkSession.h"

namespace orva::game {

namespace {

// Kept per world, so worlds sharing one process do not receive each other's events.
struct NetworkCallbackEvents {
    vg_NetworkCallbacks::EPlayerPropertiesUpdate playerPropertiesUpdate;
    vg_NetworkCallbacks::EPlayerLeftRoom playerLeftRoom;
    vg_NetworkCallbacks::EPlayerEnteredRoom playerEnteredRoom;
    vg_NetworkCallbacks::ERoomPropertiesUpdate roomPropertiesUpdate;
    vg_NetworkCallbacks::EEvent leftRoom;
};

NetworkCallbackEvents& Events() {
    return engine::WorldStatic<NetworkCallbackEvents>::Get();
}

}  // namespace

vg_NetworkCallbacks::EPlayerPropertiesUpdate& vg_NetworkCallbacks::PlayerPropertiesUpdate() {
    return Events().playerPropertiesUpdate;
}
vg_NetworkCallbacks::EPlayerLeftRoom& vg_NetworkCallbacks::PlayerLeftRoom() {
    return Events().playerLeftRoom;
}
vg_NetworkCallbacks::EPlayerEnteredRoom& vg_NetworkCallbacks::PlayerEnteredRoom() {
    return Events().playerEnteredRoom;
}
vg_NetworkCallbacks::ERoomPropertiesUpdate& vg_NetworkCallbacks::RoomPropertiesUpdate() {
    return Events().roomPropertiesUpdate;
}
vg_NetworkCallbacks::EEvent& vg_NetworkCallbacks::LeftRoom() {
    return Events().leftRoom;
}

void vg_NetworkCallbacks::OnEnable() {
    net::NetworkSession& s = net::NetworkSession::Of(world());
    // Without an attached client nothing is registered and client_ stays null; the next attempt
    // comes only when OnEnable runs again.
    if (!s.attached()) return;
    client_ = &s.client();
    client_->addCallbackTarget(this);
}

void vg_NetworkCallbacks::OnDisable() {
    // Uses the client remembered by OnEnable instead of asking the session again, so the removal
    // reaches the same client that was given the registration.
    if (client_) client_->removeCallbackTarget(this);
    client_ = nullptr;
}

// Callbacks arrive while the session dispatches, with this world current.
void vg_NetworkCallbacks::onPlayerPropertiesUpdate(const net::Player& target,
                                                   const net::ValueTable& changed) {
    auto& e = Events().playerPropertiesUpdate;
    // The arguments are forwarded as references and nothing here extends their lifetime, so a
    // handler that needs them later should copy them.
    if (e.HasHandlers()) e.Invoke(target, changed);
}

void vg_NetworkCallbacks::onPlayerLeftRoom(const net::Player& other) {
    auto& e = Events().playerLeftRoom;
    if (e.HasHandlers()) e.Invoke(other);
}

void vg_NetworkCallbacks::onPlayerEnteredRoom(const net::Player& newPlayer) {
    auto& e = Events().playerEnteredRoom;
    if (e.HasHandlers()) e.Invoke(newPlayer);
}

void vg_NetworkCallbacks::onRoomPropertiesUpdate(const net::ValueTable& changed) {
    auto& e = Events().roomPropertiesUpdate;
    if (e.HasHandlers()) e.Invoke(changed);
}

void vg_NetworkCallbacks::onLeftRoom() {
    auto& e = Events().leftRoom;
    if (e.HasHandlers()) e.Invoke();
}

void vg_NetworkCallbacks::Bind() {
    reflect::Register<vg_NetworkCallbacks>("vg_NetworkCallbacks").base<engine::Component>();
}

}  // namespace orva::game
