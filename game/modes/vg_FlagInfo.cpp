/*
 * Runs one team's flag in capture the flag. Pick-ups, drops, captures and returns go to all peers
 * as buffered calls, and the state changes when a call is run; outside a room the change is
 * applied locally at once. Each late update checks for a drop, follows the carrier, checks for a
 * capture, counts down the return, touches for bots and draws the HUD. The Sent_ flags stop a peer
 * from repeating a request still under way. Drops, timed returns and bot actions are decided by
 * the master client.
 */
#include "game/modes/vg_FlagInfo.h"

#include <cmath>

#include "engine/core/World.h"
#include "engine/physics/SphereCollider.h"
#include "engine/reflect/Registry.h"
#include "engine/reflect/TypeInfo.h"
#include "game/core/PropertiesKeys.h"
#include "game/core/TextFormat.h"
#include "game/core/vg_EventHandler.h"
#include "game/core/vg_GameTexts.h"
#include "game/lobby/PlayerProperties.h"
#include "game/match/vg_GameManager.h"
#include "game/player/PropertyCounter.h"
#include "game/player/vg_PlayerDamageManager.h"
#include "game/player/vg_PlayerSettings.h"
#include "net/client/NetworkSession.h"

namespace orva::game {

using engine::Vector3;

void vg_FlagInfo::Bind() {
    using F = vg_FlagInfo;
    // The rpc names must match the strings given to Send and SenderOf. "OnPickup" leads to
    // OnPickupCall, which checks the sender before it calls the virtual OnPickup.
    reflect::Register<F>("vg_FlagInfo")
        .base<vg_FlagBase>()
        .field("IconColor", &F::IconColor)
        .field("FlagIcon", &F::FlagIcon)
        .field("IconTarget", &F::IconTarget)
        .field("IconSize", &F::IconSize)
        .field("Team", &F::Team)
        .field("ReturnTime", &F::ReturnTime)
        .field("SpheCollider", &F::SpheCollider)
        // The toucher's peer decides a pick-up and the carrier's a capture; receivers check both.
        .rpc("OnPickup", &F::OnPickupCall, reflect::RpcAuthority::Anyone)
        .rpc("OnCapture", &F::OnCapture, reflect::RpcAuthority::Anyone)
        .rpc("OnDrop", &F::OnDrop, reflect::RpcAuthority::Master)
        .rpc("OnReturn", &F::OnReturn, reflect::RpcAuthority::Master);
}

FlagStatics& vg_FlagInfo::Statics() {
    return engine::World::Current()->Static<FlagStatics>();
}

// Returns the flag this team has to take, not its own: Awake stores Recon's flag as BlueFlag, and
// Delta gets BlueFlag here. Called with a flag's own Team it therefore yields the opposite flag,
// which CheckCapture and OnCapture rely on.
vg_FlagInfo* vg_FlagInfo::GetFlag(game::Team team) {
    FlagStatics& s = Statics();
    return team == game::Team::Delta ? s.BlueFlag.get() : s.RedFlag.get();
}

// A player's team as his owner's "Team" property says, which every peer reads in the same order as the flag
// calls; the character's own copy (m_Team) is taken once at its start and may predate the property.
game::Team vg_FlagInfo::TeamOf(const vg_PlayerSettings* logic) {
    net::NetworkView* v = logic ? logic->networkView() : nullptr;
    const net::Player* owner = v ? v->owner() : nullptr;
    if (owner) return PlayerProperties::GetPlayerTeam(*owner);
    return logic ? logic->m_Team : game::Team::None;
}

bool vg_FlagInfo::Objective(engine::World& world, Vector3* goal, bool* carrying) {
    vg_PlayerSettings* me = nullptr;
    for (vg_PlayerSettings* p : world.FindObjectsOfType<vg_PlayerSettings>())
        if (p->isLocal()) me = p;
    if (!me) return false;
    return ObjectiveFor(TeamOf(me), me->transform(), goal, carrying);
}

// Returns false, with goal and carrying untouched, for other teams, when either flag is missing or
// when the own flag is inactive. The order of the branches is the priority: bring the enemy flag
// home, recover the own dropped flag, then go for a free enemy flag.
bool vg_FlagInfo::ObjectiveFor(game::Team team, const engine::Transform* self, Vector3* goal,
                               bool* carrying) {
    if (team != game::Team::Delta && team != game::Team::Recon) return false;
    FlagStatics& s = Statics();
    // The reverse of GetFlag: Delta's own flag is the one stored as RedFlag.
    vg_FlagInfo* own = team == game::Team::Delta ? s.RedFlag.get() : s.BlueFlag.get();
    vg_FlagInfo* enemy = GetFlag(team);
    if (!own || !enemy || !own->gameObject()->activeInHierarchy()) return false;
    bool mine = self && enemy->Carrier() == self;
    if (carrying) *carrying = mine;
    if (mine)
        *goal = own->m_HomePosition;
    else if (!own->AtHome() && !own->IsCarried())
        *goal = own->transform()->position();
    else if (!enemy->IsCarried())
        *goal = enemy->transform()->position();
    else if (own->IsCarried())
        *goal = own->transform()->position();  // no capture until the enemy carrier falls: hunt him
    else
        *goal = own->m_HomePosition;  // a team mate carries it: wait for him at home
    return true;
}

// Reads the bot through reflection by component and field name, so renaming "AITeam" or "death"
// breaks this without a compile error. When it returns false the outputs are not written, so
// callers set their defaults first.
bool vg_FlagInfo::BotOf(const engine::GameObject* root, game::Team* team, bool* dead) {
    engine::Component* agent = root ? root->GetComponent("vg_AIShooterAgent") : nullptr;
    const reflect::TypeInfo* type = agent ? agent->reflectType() : nullptr;
    if (!type) return false;
    auto read = [&](const char* name) {
        void* self = agent;
        const reflect::FieldInfo* f = type->FindField(name, &self);
        return f && f->type ? f->type->Write(f->address(self)) : net::Value{};
    };
    net::Value t = read("AITeam");
    // The team may arrive as a name or as a number; a name that does not parse becomes None.
    if (team)
        *team = t.type() == net::ValueType::String
                    ? ParseEnum<game::Team>(t.asString()).value_or(game::Team::None)
                    : static_cast<game::Team>(t.asInt(0));
    if (dead) *dead = read("death").asBool(false);
    return true;
}

engine::Transform* vg_FlagInfo::Carrier() const {
    if (m_CarryingPlayer) return m_CarryingPlayer->transform();
    return m_CarryingBot.get();
}

// Gives None without a carrier, so Capture has to ask before it clears the carrier.
game::Team vg_FlagInfo::CarrierTeam() const {
    if (m_CarryingPlayer) return TeamOf(m_CarryingPlayer.get());
    game::Team team = game::Team::None;
    if (m_CarryingBot) BotOf(m_CarryingBot->gameObject(), &team, nullptr);
    return team;
}

// Home is judged by position alone. A flag just picked up still counts as home until the carrier
// moves it, which is why State tests IsCarried first.
bool vg_FlagInfo::AtHome() const {
    return Vector3::Distance(transform()->position(), m_HomePosition) < 1e-5f;
}

// ---- lifecycle ----

void vg_FlagInfo::Awake() {
    vg_FlagBase::Awake();
    // Home is wherever the flag stands at this moment, so nothing may move it earlier.
    m_HomePosition = transform()->position();
    IconColor = PlayerProperties::GetTeamColor(Team);
    if (Team == game::Team::Recon)
        Statics().BlueFlag = this;
    else
        Statics().RedFlag = this;
}

void vg_FlagInfo::Start() {
    if (!SpheCollider) SpheCollider = GetComponent<engine::SphereCollider>();
    if (SpheCollider) SpheCollider->isTrigger = true;
}

void vg_FlagInfo::OnEnable() {
    vg_FlagBase::OnEnable();
    // The client is remembered so that the callback is removed from the same one it was added to.
    client_ = network();
    if (client_) client_->addCallbackTarget(this);
}

void vg_FlagInfo::OnDisable() {
    if (client_) client_->removeCallbackTarget(this);
    client_ = nullptr;
    status_.Hide();
    icon_.Hide();
    vg_FlagBase::OnDisable();
}

void vg_FlagInfo::OnDestroy() {
    // Does nothing after OnDisable, which has already cleared client_.
    if (client_) client_->removeCallbackTarget(this);
    client_ = nullptr;
    status_.Destroy();
    icon_.Destroy();
    vg_FlagBase::OnDestroy();
}

// ---- touch ----

void vg_FlagInfo::OnTriggerEnter(engine::Collider* other) {
    Touch(other);
}

// A player already standing on the spot when the flag becomes free (returned home, dropped on him) takes it
// too.
void vg_FlagInfo::OnTriggerStay(engine::Collider* other) {
    Touch(other);
}

void vg_FlagInfo::Touch(engine::Collider* other) {
    // Stay contacts repeat for as long as the player stands here; pickupSent_ keeps them from
    // sending a pick-up each time.
    if (!other || !other->gameObject()->CompareTag(vg_PlayerSettings::LocalTag) || pickupSent_) return;
    auto* logic = other->transform()->root()->gameObject()->GetComponent<vg_PlayerSettings>();
    auto* health = logic ? logic->GetComponent<vg_PlayerDamageManager>() : nullptr;
    if (!logic || (health && health->dead)) return;
    if (CanBePickedUpBy(logic)) PickupObject(logic);
}

bool vg_FlagInfo::CanBePickedUpBy(vg_PlayerSettings* logic) {
    return logic && CanBeTouchedBy(TeamOf(logic));
}

// At home only another team may touch the flag. Away from home either side may: with Delta's flag
// on the ground, a Recon player takes it and a Delta player sends it back.
bool vg_FlagInfo::CanBeTouchedBy(game::Team team) const {
    if (AtHome()) return team != Team && !IsCarried();
    return !IsCarried();
}

// Bots are driven by the master client, which touches the flags for them: a bot standing in the flag's
// sphere.
void vg_FlagInfo::TouchBots() {
    // IsMaster is also true outside a room, so the room is tested separately.
    if (botPickupSent_ || pickupSent_ || IsCarried() || !IsMaster() || !isRoomReady()) return;
    vg_GameManager* gm = vg_GameManager::Instance();
    if (!gm) return;
    // The reach is half a unit more than the sphere's radius; without a collider it is 1.5 + 0.5 =
    // 2.
    const float reach = (SpheCollider ? SpheCollider->radius : 1.5f) + 0.5f;
    for (const SceneActors& a : gm->OthersActorsInScene) {
        if (a.isRealPlayer || !a.Actor || !a.ActorView || !a.ActorView->isRoomObject()) continue;
        game::Team team = game::Team::None;
        bool dead = true;
        if (!BotOf(a.Actor->gameObject(), &team, &dead) || dead) continue;
        if (Vector3::Distance(a.Actor->position(), transform()->position()) > reach) continue;
        if (!CanBeTouchedBy(team) || (team == Team && AtHome())) continue;
        if (Send("OnPickup", {net::Value(int32_t(LocalActor())), net::Value(int32_t(a.ActorView->viewId()))}))
            botPickupSent_ = true;
        // Stops at the first bot that qualifies, even if the send failed, so at most one bot
        // pick-up is requested per frame.
        return;
    }
}

// Runs on every peer that accepts the call; announce is true just on the one that sent it, so the
// feed gets a single line. A bot of the flag's own team returns it instead, which the master
// requests.
void vg_FlagInfo::PickupByBot(engine::Transform* bot, game::Team team, bool announce) {
    if (team != Team) {
        m_CarryingBot = bot;
        net::NetworkView* v = GetNetworkView(bot->gameObject());
        carrierView_ = v ? v->viewId() : 0;
        captureSent_ = false;
        ++Pickups;
        if (announce)
            Announce(Format(vg_GameTexts::ObtainedFlag, std::string(EnumName(Team))),
                     std::string(EnumName(team)), bot->gameObject()->name());
        return;
    }
    if (!AtHome() && IsMaster()) ReturnFlag();
}

void vg_FlagInfo::PickupObject(vg_PlayerSettings* logic) {
    net::NetworkView* v = logic ? logic->networkView() : nullptr;
    int actor = LocalActor();
    if (!Send("OnPickup", {net::Value(int32_t(actor)), net::Value(int32_t(v ? v->viewId() : 0))})) {
        OnPickup(logic);  // no room: this device alone
        return;
    }
    // Nothing has changed hands yet: the flag is taken when the call runs in OnPickupCall, which
    // also clears this.
    pickupSent_ = true;
}

void vg_FlagInfo::OnPickupCall(int m_actor, int m_view) {
    int sender = SenderOf("OnPickup");
    // Cleared before any check, so a refused or outdated pick-up does not block this peer's later
    // touches.
    if (sender == LocalActor()) pickupSent_ = botPickupSent_ = false;
    net::NetworkView* v = FindPlayerView(m_view);
    if (!v) return;  // a replayed pick-up of a character that is gone
    game::Team botTeam = game::Team::None;
    bool botDead = false;
    if (!v->gameObject()->GetComponent<vg_PlayerSettings>() && BotOf(v->gameObject(), &botTeam, &botDead)) {
        // Only the master drives bots, so only the master touches for them.
        net::RoomClient* c = network();
        const net::Player* master = c ? c->masterClient() : nullptr;
        // A sender of -1 means a local call, which skips the ownership tests.
        if (sender >= 0 &&
            (!v->isRoomObject() || !master || master->actorNumber != sender || m_actor != sender)) {
            Refuse("OnPickup", "a bot's touch not from the master client");
            return;
        }
        if (botDead || !CanBeTouchedBy(botTeam)) return;
        PickupByBot(v->transform(), botTeam, m_actor == LocalActor());
        return;
    }
    // A player may report a pick-up only for himself and with a character he owns.
    if (sender >= 0 && (m_actor != sender || v->ownerActor() != sender)) {
        Refuse("OnPickup", "a character the sender does not own");
        return;
    }
    auto* logic = v->gameObject()->GetComponent<vg_PlayerSettings>();
    auto* health = logic ? logic->GetComponent<vg_PlayerDamageManager>() : nullptr;
    // The conditions are tested again because the flag may have changed since the touch. If two
    // players touch it at once, the first call makes it carried and the second ends here.
    if (!logic || (health && health->dead) || !CanBePickedUpBy(logic)) return;
    bool taken = TeamOf(logic) != Team;
    OnPickup(logic);
    // A touch by the flag's own team is a return and is not announced; a real pick-up is announced
    // by the taker's peer alone.
    if (!taken || m_actor != LocalActor()) return;
    std::string mine = myTeam();
    // The text names the flag taken, so a Delta player is reported with "Recon".
    std::string other = mine == "Delta" ? "Recon" : "Delta";
    Announce(Format(vg_GameTexts::ObtainedFlag, other), mine);
}

void vg_FlagInfo::OnPickup(vg_PlayerSettings* logic) {
    if (TeamOf(logic) != Team) {
        m_CarryingPlayer = logic;
        net::NetworkView* v = logic->networkView();
        // Kept beside the handle so that a carrier whose object has vanished can be told from no
        // carrier at all; CheckDrop depends on it.
        carrierView_ = v ? v->viewId() : 0;
        captureSent_ = false;
        ++Pickups;
        if (logic->isLocal()) world().log().Info("Flag: you took the " + std::string(EnumName(Team)) + " flag");
        return;
    }
    if (AtHome()) return;
    // Every peer gets here, so in a room only the master asks for the return.
    if (!isRoomReady())
        PutHome();
    else if (IsMaster())
        ReturnFlag();
}

// ---- per frame, after everything else ----

void vg_FlagInfo::OnLateUpdate() {
    // The drop is checked before the flag follows its carrier, so it falls where it was last
    // placed. The capture check comes after the move and so uses this frame's position.
    CheckDrop();
    if (m_CarryingPlayer) {
        engine::Transform* at = m_CarryingPlayer->FlagPosition ? m_CarryingPlayer->FlagPosition.get()
                                                               : m_CarryingPlayer->transform();
        transform()->setPosition(at->position());
    } else if (m_CarryingBot) {
        transform()->setPosition(m_CarryingBot->position());
    }
    CheckCapture();
    UpdateReturnTimer();
    TouchBots();
    ShowOnScreen();
}

FlagState vg_FlagInfo::State() const {
    if (IsCarried()) return FlagState::Taken;
    return AtHome() ? FlagState::Home : FlagState::Dropped;
}

void vg_FlagInfo::ShowOnScreen() {
    const FlagState state = State();
    status_.Show(world(), Team, state, IconColor);
    // The icon's box lies 5 px left of and 7 px above the point (screen y down), IconSize + 13 square.
    // Through the camera the match renders, else the one the window draws (as the name plates).
    const auto at =
        IconTarget ? ScreenIconView::ScreenPointOf(world(), IconTarget->position()) : std::nullopt;
    // Without a target or a screen point only the floating icon is hidden; the status at the top
    // of the screen stays.
    if (!at) return icon_.Hide();
    // With IconSize.x = 20 the square is 33 wide, and its centre lands at x + 11.5 and y - 9.5
    // from the point.
    const float size = IconSize.x + 13;
    const std::string sprite =
        FlagIcon && !FlagIcon->sprite.empty() ? FlagIcon->sprite : FlagStatusView::SpriteOf(state);
    icon_.Show(world(), std::string(EnumName(Team)) + "FlagIcon", {sprite, IconColor, size},
               {at->x - 5 + size / 2, at->y + 7 - size / 2});
}

// A carrier who died, or whose character is gone (he left the room), drops the flag where he last stood.
void vg_FlagInfo::CheckDrop() {
    // Zero means that no carrier is on record. A number with both handles empty means that the
    // carrier's object is gone.
    if (!carrierView_) return;
    auto* health = m_CarryingPlayer ? m_CarryingPlayer->GetComponent<vg_PlayerDamageManager>() : nullptr;
    bool gone = !m_CarryingPlayer && !m_CarryingBot;
    bool dead = health && health->health <= 0;
    if (m_CarryingBot) BotOf(m_CarryingBot->gameObject(), nullptr, &dead);
    if (!gone && !dead) return;
    // Each peer can notice the loss, but only the master reports it, and once until OnDrop has
    // run.
    if (!IsMaster() || dropSent_) return;
    DropFlag();
}

void vg_FlagInfo::DropFlag() {
    if (Send("OnDrop", {net::Value(transform()->position())}))
        dropSent_ = true;
    else
        OnDrop(transform()->position());
}

// A capture needs the carrier's own flag at home and free, with the carried flag closer to it than
// kCaptureDistance.
void vg_FlagInfo::CheckCapture() {
    if (!IsCarried() || captureSent_) return;
    vg_FlagInfo* own = GetFlag(Team);  // the carrier's own team's flag
    if (!own || own == this || !own->AtHome() || own->IsCarried()) return;
    if (Vector3::Distance(own->transform()->position(), transform()->position()) >= kCaptureDistance) return;
    // One peer reports the capture: the master for a bot, the owner of the character for a player.
    if (m_CarryingBot) {
        if (!IsMaster()) return;
    } else {
        net::NetworkView* v = m_CarryingPlayer->networkView();
        if (v && isRoomReady() && !v->isMine()) return;
    }
    int actor = LocalActor();
    if (Send("OnCapture", {net::Value(int32_t(actor))}))
        captureSent_ = true;
    else
        Capture(actor);
}

void vg_FlagInfo::UpdateReturnTimer() {
    // -1 marks a stopped timer; OnDrop starts it again with ReturnTime. A pick-up does not stop
    // it, so a run-out while the flag is carried is ignored below.
    if (m_ReturnTimer == -1) return;
    m_ReturnTimer -= world().time().deltaTime();
    if (m_ReturnTimer > 0) return;
    m_ReturnTimer = -1;
    // The first run-out comes at the start, with the flag at home: nothing to return then.
    if (AtHome() || IsCarried()) return;
    if (!isRoomReady()) {
        PutHome();
        return;
    }
    if (IsMaster())
        ReturnFlag();
    else
        returnDue_ = true;
}

void vg_FlagInfo::ReturnFlag() {
    // A team mate's touch and the timer can both ask for a return; the second request is dropped
    // while the first is under way.
    if (returnSent_) return;
    if (Send("OnReturn", {}))
        returnSent_ = true;
    else
        PutHome();
}

// ---- remote calls ----

void vg_FlagInfo::OnDrop(Vector3 position) {
    dropSent_ = false;
    // A NaN or infinite coordinate would go straight into the transform and make every distance
    // test on this flag meaningless.
    if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z)) {
        Refuse("OnDrop", "a position that is not a number");
        return;
    }
    m_CarryingPlayer = nullptr;
    m_CarryingBot = nullptr;
    carrierView_ = 0;
    transform()->setPosition(position);
    m_ReturnTimer = ReturnTime;
    returnDue_ = false;
    ++Drops;
    world().log().Info("Flag: the " + std::string(EnumName(Team)) + " flag was dropped");
}

void vg_FlagInfo::OnReturn() {
    returnSent_ = false;
    returnDue_ = false;
    PutHome();
    ++Returns;
}

void vg_FlagInfo::OnCapture(int m_actor) {
    int sender = SenderOf("OnCapture");
    if (sender == LocalActor()) captureSent_ = false;
    net::NetworkView* carrier = m_CarryingPlayer ? m_CarryingPlayer->networkView()
                                : m_CarryingBot  ? GetNetworkView(m_CarryingBot->gameObject())
                                                 : nullptr;
    // A bot's carrier is the room's object: the master client captures for it.
    int owner = carrier ? carrier->ownerActor() : -1;
    if (carrier && carrier->isRoomObject()) {
        net::RoomClient* c = network();
        const net::Player* master = c ? c->masterClient() : nullptr;
        owner = master ? master->actorNumber : -1;
    }
    // In a room the call must come from the carrier's owner, and the actor it names must be the
    // sender.
    if (sender >= 0 && (m_actor != sender || !carrier || owner != sender)) {
        Refuse("OnCapture", "the sender does not carry the flag");
        return;
    }
    vg_FlagInfo* own = GetFlag(Team);
    // The own flag may have been taken while the call was travelling, so its state is checked
    // again here. The distance is not.
    if (sender >= 0 && (!own || own == this || !own->AtHome() || own->IsCarried())) {
        Refuse("OnCapture", "the carrier's own flag is not at home");
        return;
    }
    Capture(m_actor);
}

void vg_FlagInfo::Capture(int actor) {
    // The bot and the team are read first, because clearing the carrier below would lose both.
    engine::Handle<engine::Transform> bot = m_CarryingBot;
    // The capturing team is the carrier's: for a bot that is not the master's own team.
    std::string team(EnumName(CarrierTeam()));
    m_CarryingPlayer = nullptr;
    m_CarryingBot = nullptr;
    carrierView_ = 0;
    PutHome();
    ++Captures;
    // Every peer resets the flag, but only the capturing one goes on to announce and score, so a
    // capture adds one point and not one per peer.
    if (isRoomReady() && actor != LocalActor()) return;
    if (!bot) team = myTeam();
    Announce(std::string(vg_GameTexts::CaptureTheFlag), team,
             bot ? bot->gameObject()->name() : std::string());
    std::string key(team == "Recon" ? PropertiesKeys::Team2Score : PropertiesKeys::Team1Score);
    PropertyCounter& tally = PropertyCounter::Of(world());
    // The team's score is raised only if the room already has that property.
    if (client_ && client_->room() && client_->room()->customProperties.count(key)) tally.AddRoom(key, 1);
    // The capturer's points go to a player; a bot's record has no score to add them to.
    if (!bot) tally.AddPlayer(PropertiesKeys::ScoreKey, world().random().Range(150, 200));
}

void vg_FlagInfo::onMasterClientSwitched(const net::Player& newMaster) {
    if (newMaster.actorNumber != LocalActor()) return;
    // What the old master sent about this flag left the room's history with it; the new master restates a
    // drop (so later joiners see it) and finishes a return whose countdown already ran out.
    if (IsCarried() || AtHome()) return;
    if (returnDue_) {
        ReturnFlag();
        return;
    }
    // With a carrier still on record the drop has not been applied yet, and CheckDrop handles it
    // now that this peer is master. Otherwise the repeated drop also restarts the countdown on
    // every peer.
    if (!carrierView_) DropFlag();
}

// ---- helpers ----

void vg_FlagInfo::PutHome() {
    // Only the position changes. A return timer still running will later find the flag at home and
    // end without sending.
    transform()->setPosition(m_HomePosition);
    world().log().Info("Flag: the " + std::string(EnumName(Team)) + " flag is back home");
}

// False means that the call did not go out, and most callers then apply the change themselves. The
// call also reaches the sender and is buffered for players who join later.
bool vg_FlagInfo::Send(const char* method, net::ValueArray args) {
    net::NetworkView* v = FlagView();
    if (!v || !isRoomReady()) return false;
    return v->RPC(method, net::RpcTarget::AllBuffered, std::move(args));
}

int vg_FlagInfo::LocalActor() const {
    net::RoomClient* c = network();
    const net::Player* me = c && c->inRoom() ? c->localPlayer() : nullptr;
    return me ? me->actorNumber : 0;
}

// A device outside any room counts as its own master, so drops and returns are still decided
// there.
bool vg_FlagInfo::IsMaster() const {
    net::RoomClient* c = network();
    return !c || !c->inRoom() || c->isMasterClient();
}

// The relay-stamped sender of the remote call being run, or -1 when none runs (a local call).
int vg_FlagInfo::SenderOf(const char* call) const {
    net::NetworkSession* s = session();
    const net::RpcInfo* rpc = s ? s->currentRpc() : nullptr;
    // The method name must match as well, so a local call made while some other remote call is
    // running still gives -1.
    return rpc && rpc->method == call ? rpc->sender : -1;
}

void vg_FlagInfo::Refuse(const char* call, const std::string& why) const {
    world().log().Warning(std::string(call) + " refused on the " + std::string(EnumName(Team)) +
                          " flag: " + why);
}

void vg_FlagInfo::Announce(const std::string& text, const std::string& team, const std::string& who) {
    // An empty who stands for the local player; bots are passed by name.
    vg_EventHandler::KillEvent(who.empty() ? LocalName() : who, "", text, team, kFlagGunID, kFlagFeedKind);
}

}  // namespace orva::game
