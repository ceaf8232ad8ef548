/*
 * Runs a kick vote that every peer tracks for itself from the same remote calls. RequestKick asks,
 * RpcRequestKick opens the vote on each peer that accepts it, and key presses send votes that
 * every peer counts. The master client alone turns the counts into a decision: it kicks the target
 * and announces the result, which closes the vote. The target leaving the room closes it too, so a
 * result may arrive when nothing is open. The panel is told of each step and holds no voting
 * rules.
 */
#include "game/match_features/vg_KickVotation.h"

#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/reflect/Registry.h"
#include "game/core/vg_NetworkGame.h"
#include "game/match_features/vg_KickVotationUI.h"
#include "net/client/NetworkSession.h"

namespace orva::game {

namespace {
// With two players the single voter would decide alone: AllVoters would be 1, half 0, and one vote
// enough.
constexpr size_t kMinPlayers = 3;
}

void vg_KickVotation::Bind() {
    using K = vg_KickVotation;
    reflect::Register<K>("vg_KickVotation")
        .base<vg_GameComponent>()
        .field("YesKey", &K::YesKey)
        .field("NoKey", &K::NoKey)
        .field("View", &K::View)
        .field("UI", &K::UI)
        .method("RequestKick", &K::RequestKick)
        .method("SendVote", &K::SendVote)
        // Any player opens a vote and votes; receivers check who and when. Only the master decides.
        .rpc("RpcRequestKick", &K::RpcRequestKick, reflect::RpcAuthority::Anyone)
        .rpc("RPCReceiveVote", &K::RPCReceiveVote, reflect::RpcAuthority::Anyone)
        .rpc("EndVotation", &K::EndVotation, reflect::RpcAuthority::Master);
}

vg_KickVotation* vg_KickVotation::Instance() {
    engine::World* w = engine::World::Current();
    return w ? w->FindObjectOfType<vg_KickVotation>() : nullptr;
}

void vg_KickVotation::Awake() {
    vg_GameComponent::Awake();
    // References set in the scene win; the lookups only fill the gaps.
    if (!View) View = GetNetworkView(gameObject());
    if (!UI) UI = world().FindObjectOfType<vg_KickVotationUI>(true);
}

void vg_KickVotation::OnEnable() {
    vg_GameComponent::OnEnable();
    // Kept so that OnDisable unregisters from the client that was registered here.
    client_ = network();
    if (client_) client_->addCallbackTarget(this);
}

void vg_KickVotation::OnDisable() {
    if (client_) client_->removeCallbackTarget(this);
    client_ = nullptr;
    vg_GameComponent::OnDisable();
}

// ---- requesting and voting (this peer) ----

void vg_KickVotation::RequestKick(int player) {
    net::RoomClient* c = network();
    // These checks spare a pointless call and tell the local player why; receivers check again, as
    // their view of the room may differ. Nothing opens here: this peer's vote opens when the call
    // reaches it like any other.
    if (!player || IsOpen || !c || !c->inRoom()) return;
    if (c->players().size() < kMinPlayers) {
        world().log().Info("there are not enough players.");
        return;
    }
    if (player == LocalActor()) {
        world().log().Info("You can not send a vote for yourself.");
        return;
    }
    Send("RpcRequestKick", {net::Value(int32_t(player))});
}

void vg_KickVotation::OnUpdate() {
    // The target gets no vote, and after the first key press further ones are ignored until the
    // next vote opens.
    if (!IsOpen || isAgainMy || Voted || !TargetPlayer) return;
    engine::Input& in = engine::Input::Current();
    if (in.GetKeyDown(YesKey))
        SendVote(true);
    else if (in.GetKeyDown(NoKey))
        SendVote(false);
}

void vg_KickVotation::SendVote(bool yes) {
    // Repeats the checks of OnUpdate because SendVote is also registered as a method and can be
    // called directly.
    if (!IsOpen || isAgainMy || Voted) return;
    Voted = true;
    Send("RPCReceiveVote", {net::Value(yes)});
    if (UI) UI->OnLocalVote(yes);
}

// ---- remote calls ----

void vg_KickVotation::RpcRequestKick(int player) {
    // A second request during an open vote is dropped without a warning, as two players may ask at
    // nearly the same time.
    if (IsOpen) return;
    int sender = Sender();
    net::RoomClient* c = network();
    const net::Player* target = c ? c->player(player) : nullptr;
    const net::Player* by = c ? c->player(sender) : nullptr;
    if (!target || !by || player == sender) {
        Refuse("RpcRequestKick", "the sender or the target is not another player in the room");
        return;
    }
    // Players may have left between the request and its arrival, so the count is tested again.
    if (c->players().size() < kMinPlayers) {
        Refuse("RpcRequestKick", "fewer than 3 players");
        return;
    }
    TargetPlayer = player;
    YesCount = NoCount = 0;
    Voted = false;
    endSent_ = false;
    isAgainMy = player == LocalActor();
    // The voters are fixed here: everyone present except the target. Someone who joins later is
    // not in the set, and the vote check refuses them.
    voters_.clear();
    for (const net::Player* p : c->players())
        if (p->actorNumber != player) voters_.insert(p->actorNumber);
    AllVoters = static_cast<int>(c->players().size()) - 1;
    ++VotesOpened;
    if (UI) UI->OpenVotatation(target->nickName, by->nickName, !isAgainMy);
    IsOpen = true;
}

void vg_KickVotation::RPCReceiveVote(bool yes) {
    int sender = Sender();
    if (!IsOpen) return;  // a vote that crossed the result on its way
    // erase returns 0 for a sender who is not in the set, so this one test refuses the target,
    // late joiners and second votes alike.
    if (sender && !voters_.erase(sender)) {
        Refuse("RPCReceiveVote", "the sender may not vote (again) in this vote");
        return;
    }
    (yes ? YesCount : NoCount) += 1;
    if (UI) UI->SetCounts(YesCount, NoCount);
    net::RoomClient* c = network();
    // Other peers stop after counting. endSent_ keeps the master from deciding twice when more
    // votes arrive before its own announcement does.
    if (!c || !c->isMasterClient() || endSent_) return;
    // Integer division with a strict comparison gives a true majority: of 5 voters half is 2 and 3
    // votes decide; of 4 voters half is also 2 and again 3 are needed.
    int half = AllVoters / 2;
    if (YesCount > half) {
        const net::Player* target = c->player(TargetPlayer);
        if (target)
            if (vg_NetworkGame* ng = vg_NetworkGame::Instance()) ng->KickPlayer(*target);
        // Takes the result of Send, so a failed announcement leaves the flag false and the next
        // counted vote tries again.
        endSent_ = Send("EndVotation", {net::Value(true)});
    } else if (NoCount > half) {
        endSent_ = Send("EndVotation", {net::Value(false)});
    }
}

void vg_KickVotation::EndVotation(bool finaledKicked) {
    // The kicked player's leaving may already have closed the vote; without this test the kick
    // would be counted twice.
    if (!IsOpen) return;
    Close(finaledKicked);
}

// The common end for an announced result and for a target who left. The counts stay as they were
// until the next vote opens.
void vg_KickVotation::Close(bool kicked) {
    Voted = true;
    IsOpen = false;
    TargetPlayer = 0;
    voters_.clear();
    (kicked ? Kicks : Failed) += 1;
    if (UI) UI->OnFinish(kicked);
}

// The target leaving ends the vote as passed; a voter leaving can no longer vote.
void vg_KickVotation::onPlayerLeftRoom(const net::Player& p) {
    if (!IsOpen) return;
    if (p.actorNumber == TargetPlayer) {
        Close(true);
        return;
    }
    // AllVoters is not lowered, so the majority is still measured against the players present at
    // the opening.
    voters_.erase(p.actorNumber);
}

// ---- helpers ----

bool vg_KickVotation::Send(const char* method, net::ValueArray args) {
    // The assigned View comes first, then the component's own. False means that the call was not
    // sent.
    net::NetworkView* v = View ? View.get() : networkView();
    return v && isRoomReady() && v->RPC(method, net::RpcTarget::All, std::move(args));
}

// The actor whose remote call is being handled, or 0 outside of one.
int vg_KickVotation::Sender() const {
    net::NetworkSession* s = session();
    const net::RpcInfo* rpc = s ? s->currentRpc() : nullptr;
    return rpc ? rpc->sender : 0;
}

int vg_KickVotation::LocalActor() const {
    net::RoomClient* c = network();
    const net::Player* me = c && c->inRoom() ? c->localPlayer() : nullptr;
    return me ? me->actorNumber : 0;
}

// Only logs; the caller must return afterwards to drop the call.
void vg_KickVotation::Refuse(const char* call, const std::string& why) {
    world().log().Warning(std::string(call) + " refused from actor " + std::to_string(Sender()) + ": " + why);
}

}  // namespace orva::game
