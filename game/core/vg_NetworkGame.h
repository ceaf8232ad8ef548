// vg_NetworkGame.h -- the object that lives for the whole run: receives raw room events, runs the kick
// protocol (event 101) and keeps the flags that tell the lobby why the player came back.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Task.h"
#include "game/core/Event.h"
#include "net/client/RoomClient.h"

namespace orva::game {

class vg_NetworkGame : public engine::Component, public net::EventCallbacks {
  public:
    static void Bind();
    // Set by the in-room HUD when it removes this player for its ping; cleared by the lobby's notice.
    bool hasPingKick = false;
    // Set by the AFK detector before it leaves the room; the lobby clears it once shown.
    bool hasAFKKick = false;

    // Event-send options with every player as receivers, set when the object is created.
    static net::RaiseEventOptions& EventsAll();
    // The cached object; when none, the first one found in the loaded scenes.
    static vg_NetworkGame* Instance();

    // Sends the kick event to p alone (no content, reliable, not cached) and the kick notice to the rest
    // of the room; a player still in the room KickGraceSeconds later is taken out by the relay.
    void KickPlayer(const net::Player& p);
    float KickGraceSeconds = 3;
    // In this world: an actor of the room was kicked by the master (raised here on the master's kick and
    // on the master's notice, never for the local player).
    using KickedEvent = Event<int32_t>;
    static KickedEvent& OnPlayerKicked();
    // The kick handling of a received event; also reachable by name.
    void OnEventCustom(int32_t code, int32_t sender);
    void OnKick();
    void OnPingKick() { hasPingKick = true; }

    void Awake() override;
    void OnDestroy() override;
    void onEvent(int32_t code, const net::Value& content, int32_t sender) override;

  private:
    engine::Task EnforceKick(int32_t actor);
    void OnKickNotice(const net::Value& content, int32_t sender);
    bool SentByMaster(int32_t sender, const char* what);
    net::RoomClient* client_ = nullptr;
};

}  // namespace orva::game
