// vg_UIReferencesPing.cpp -- the in-room HUD's ping watch: a player whose ping stays at or above the room's
// "MaxPing" is warned and leaves the room by himself.
#include "engine/core/World.h"
#include "game/core/PropertiesKeys.h"
#include "game/core/vg_NetworkGame.h"
#include "game/match/vg_UIReferences.h"

namespace orva::game {

namespace {
constexpr float kCheckEverySeconds = 5;
constexpr float kRemoveAfterSeconds = 11;
}  // namespace

// The first check comes 5 s after the start. A room without the property starts no check, and
// neither does a limit of 0 or less, which is also what asInt falls back to here.
void vg_UIReferences::StartPingWatch() {
    net::RoomClient* c = network();
    const net::RoomState* room = c ? c->room() : nullptr;
    if (!room) return;
    auto it = room->customProperties.find(std::string(PropertiesKeys::MaxPing));
    if (it == room->customProperties.end()) return;
    MaxRoomPing = it->second.asInt(0);
    if (MaxRoomPing > 0) InvokeRepeating("CheckPing", kCheckEverySeconds, kCheckEverySeconds);
}

void vg_UIReferences::CheckPing() {
    net::RoomClient* c = network();
    if (!c || !c->inRoom()) return;
    int ping = c->pingMs();
    if (ping < MaxRoomPing) {
        if (PingUI) PingUI->SetActive(false);
        // One reading below the limit drops the pending removal, so the next high reading starts a
        // full 11 s again.
        if (startKickingByPing) CancelInvoke("PingKick");
        startKickingByPing = false;
        return;
    }
    if (PingUI) PingUI->SetActive(true);
    // Further high readings leave the pending removal as it is. With readings high at 5, 10 and 15
    // s, the player leaves at 16 s, counted from the first.
    if (startKickingByPing) return;
    world().log().Warning("Ping " + std::to_string(ping) + " ms at or above the room's " +
                          std::to_string(MaxRoomPing) + " ms: leaving in 11 s unless it drops");
    Invoke("PingKick", kRemoveAfterSeconds);
    startKickingByPing = true;
}

void vg_UIReferences::PingKick() {
    // The network game is told before the room is left, while the client may still be in it.
    if (vg_NetworkGame* ng = vg_NetworkGame::Instance()) ng->OnPingKick();
    world().log().Info("Ping removal: leaving the room");
    net::RoomClient* c = network();
    if (c && c->inRoom()) c->leaveRoom();
}

}  // namespace orva::game
