/*
 * Carries out kicks between the clients of a room. KickPlayer sends one event to the kicked player
 * and a notice to the others, then starts a delayed check that has the relay remove a player who
 * stayed. Incoming events enter through onEvent, which separates notices from kicks, and both are
 * obeyed only when the master client sent them. A kicked client records the fact in a preference
 * and leaves, while the others raise OnPlayerKicked. Awake must have found a client first, since
 * without one these paths do nothing.
 */
#include "game/core/vg_NetworkGame.h"

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/reflect/Registry.h"
#include "game/core/Prefs.h"
#include "game/core/PropertiesKeys.h"
#include "net/client/NetworkSession.h"

namespace orva::game {

namespace {

struct NetworkGameStatics {
    engine::Handle<vg_NetworkGame> instance;
    net::RaiseEventOptions eventsAll;
    vg_NetworkGame::KickedEvent kicked;
};

NetworkGameStatics& Statics() {
    return engine::WorldStatic<NetworkGameStatics>::Get();
}

}  // namespace

net::RaiseEventOptions& vg_NetworkGame::EventsAll() {
    return Statics().eventsAll;
}

vg_NetworkGame::KickedEvent& vg_NetworkGame::OnPlayerKicked() {
    return Statics().kicked;
}

vg_NetworkGame* vg_NetworkGame::Instance() {
    auto& s = Statics();
    // A failed search leaves the handle empty, so the next call searches again and the caller gets
    // null until an object exists.
    if (!s.instance) s.instance = engine::World::Current()->FindObjectOfType<vg_NetworkGame>();
    return s.instance.get();
}

void vg_NetworkGame::Awake() {
    // Without this, a scene change would destroy the object, and OnDestroy would end its event
    // registration.
    world().DontDestroyOnLoad(gameObject());
    // Set before the session check, so the options are filled in even in a world without a client.
    EventsAll().receivers = net::EventReceivers::All;
    net::NetworkSession& s = net::NetworkSession::Of(world());
    if (!s.attached()) {
        world().log().Warning("vg_NetworkGame: no room client in this world");
        return;
    }
    client_ = &s.client();
    // The cast selects the event interface of this object; OnDestroy must pass the same one for
    // the removal to match.
    client_->addCallbackTarget(static_cast<net::EventCallbacks*>(this));
}

void vg_NetworkGame::OnDestroy() {
    if (client_) client_->removeCallbackTarget(static_cast<net::EventCallbacks*>(this));
    client_ = nullptr;
}

// Meant to be called on the master client. The role is not checked here, but receivers ignore a
// kick from anyone else and EnforceKick stops without it.
void vg_NetworkGame::KickPlayer(const net::Player& p) {
    if (!client_ || !client_->inRoom()) return;
    net::RaiseEventOptions to;
    to.targetActors = {p.actorNumber};
    client_->raiseEvent(PropertiesKeys::KickPlayerEvent, net::Value(), to);
    net::RaiseEventOptions others;
    const int32_t me = client_->localPlayer()->actorNumber;
    // Leaves out the kicked player, who gets the kick event, and the sender, who is told locally
    // below. With actors 1 to 4, actor 1 kicking 3 notifies 2 and 4.
    for (const auto& [actor, player] : client_->room()->players)
        if (actor != p.actorNumber && actor != me) others.targetActors.push_back(actor);
    // With only the sender and the kicked player in the room the list is empty and no notice is
    // sent.
    if (!others.targetActors.empty())
        client_->raiseEvent(PropertiesKeys::KickNoticeEvent, net::Value(p.actorNumber), others);
    OnPlayerKicked().Invoke(p.actorNumber);
    // Passes the number and not the player, because the coroutine outlives this call and p may be
    // gone when it resumes.
    StartTask(EnforceKick(p.actorNumber));
}

// An honest client leaves on the event and shows the lobby's notice; one that ignores it is removed by
// the relay, so a kick holds against a hostile client too.
engine::Task vg_NetworkGame::EnforceKick(int32_t actor) {
    co_await engine::WaitForSeconds(KickGraceSeconds);
    // Everything is checked again after the wait: meanwhile this client may have left, the master
    // role may have moved, or the player may have gone as asked.
    if (!client_ || !client_->inRoom() || !client_->isMasterClient() || !client_->player(actor)) co_return;
    world().log().Warning("Kicked actor " + std::to_string(actor) +
                          " is still in the room; the relay removes it");
    client_->removePlayer(actor);
}

void vg_NetworkGame::onEvent(int32_t code, const net::Value& content, int32_t sender) {
    if (code == PropertiesKeys::KickNoticeEvent) return OnKickNotice(content, sender);
    OnEventCustom(code, sender);
}

// Only the master client kicks (scoreboard button, vote result); anyone else's kick is ignored.
bool vg_NetworkGame::SentByMaster(int32_t sender, const char* what) {
    // With no known master no sender qualifies. Callers make sure client_ is set before coming
    // here.
    const net::Player* master = client_->masterClient();
    if (master && master->actorNumber == sender) return true;
    world().log().Warning(std::string(what) + " ignored: sender " + std::to_string(sender) +
                          " is not the master client");
    return false;
}

void vg_NetworkGame::OnEventCustom(int32_t code, int32_t sender) {
    if (code != PropertiesKeys::KickPlayerEvent || !client_ || !client_->inRoom()) return;
    if (SentByMaster(sender, "Kick event")) OnKick();
}

void vg_NetworkGame::OnKickNotice(const net::Value& content, int32_t sender) {
    if (!client_ || !client_->inRoom() || !SentByMaster(sender, "Kick notice")) return;
    // Content that is not a number becomes 0 and then has to pass the same membership check as any
    // other actor number.
    const int32_t actor = content.isNumber() ? content.asInt() : 0;
    const net::Player* me = client_->localPlayer();
    // A notice naming the local player is refused, since a client is removed only through the kick
    // event, never through a notice.
    if (!client_->player(actor) || (me && me->actorNumber == actor)) {
        world().log().Warning("Kick notice ignored: " + std::to_string(actor) +
                              " is no other player of the room");
        return;
    }
    OnPlayerKicked().Invoke(actor);
}

void vg_NetworkGame::OnKick() {
    if (!client_ || !client_->inRoom()) return;
    // Stored before leaving, so the reason is already on record when the room is gone.
    Prefs::SetInt(PropertiesKeys::KickKey, 1);
    client_->leaveRoom(true);
}

void vg_NetworkGame::Bind() {
    reflect::Register<vg_NetworkGame>("vg_NetworkGame")
        .base<engine::Component>()
        .field("hasPingKick", &vg_NetworkGame::hasPingKick)
        .field("hasAFKKick", &vg_NetworkGame::hasAFKKick)
        .field("KickGraceSeconds", &vg_NetworkGame::KickGraceSeconds)
        .method("OnKick", &vg_NetworkGame::OnKick)
        .method("OnPingKick", &vg_NetworkGame::OnPingKick);
}

}  // namespace orva::game
