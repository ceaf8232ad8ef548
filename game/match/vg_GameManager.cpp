// vg_GameManager.cpp -- match controller: spawning, state replication, waiting for players, actors.
#include "game/match/vg_GameManager.h"

#include "engine/assets/SceneManager.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/reflect/Registry.h"
#include "game/core/LostConnection.h"
#include "game/core/PropertiesKeys.h"
#include "game/core/TextFormat.h"
#include "game/core/vg_EventHandler.h"
#include "game/core/vg_GameData.h"
#include "game/core/vg_GameTexts.h"
#include "game/core/vg_UtilityHelper.h"
#include "game/match/TeamTint.h"
#include "game/match/vg_RoomMenu.h"
#include "game/match/vg_RoundTime.h"
#include "game/match/vg_UIReferences.h"

namespace orva::game {

namespace {
float Now() {
    return engine::Time::Current().time();
}
}  // namespace

// ---- statics and look-ups ----

GameManagerStatics& vg_GameManager::Statics() {
    return engine::World::Current()->Static<GameManagerStatics>();
}

// The search covers calls made before Awake has stored the instance, or after the stored handle
// has gone empty; its result is kept for the next call.
vg_GameManager* vg_GameManager::Instance() {
    GameManagerStatics& s = Statics();
    if (!s.instance) s.instance = engine::World::Current()->FindObjectOfType<vg_GameManager>();
    return s.instance.get();
}

// StartPlayTime is set in Awake and again at the first spawn, so time spent before joining is not
// counted once the player has spawned.
float vg_GameManager::PlayedTime() const {
    return Now() - StartPlayTime;
}

SceneCamera* vg_GameManager::CameraRendered() const {
    if (cameraRender_) return cameraRender_.get();
    return SceneCamera::Main();
}

// While the current camera is active, only one with a greater depth replaces it: against depth 1,
// a camera of depth 0 or 1 or a null is ignored and depth 2 is taken. Once the current one is gone
// or inactive, whatever is passed is stored, and a null then makes CameraRendered fall back to the
// main camera.
void vg_GameManager::setCameraRendered(SceneCamera* camera) {
    SceneCamera* current = cameraRender_.get();
    if (current && current->isActiveAndEnabled()) {
        if (camera && camera->depth > current->depth) cameraRender_ = camera;
        return;
    }
    cameraRender_ = camera;
}

void vg_GameManager::Log(engine::LogLevel level, const std::string& text) const {
    world().log().Write(level, text);
}

// No room, no such property or a value that is not a bool all count as a room without bots.
bool vg_GameManager::RoomWithBots() const {
    net::RoomClient* c = network();
    if (!c || !c->room()) return false;
    const auto& props = c->room()->customProperties;
    const auto it = props.find(std::string(PropertiesKeys::WithBotsKey));
    const bool* on = it != props.end() ? it->second.tryGet<bool>() : nullptr;
    return on && *on;
}

int vg_GameManager::PlayerCount() const {
    net::RoomClient* c = network();
    return c && c->room() ? static_cast<int>(c->room()->players.size()) : 0;
}

// ---- lifecycle ----

void vg_GameManager::Awake() {
    // Stored before the network checks, so Instance() finds the manager directly even without a
    // client or a connection.
    Statics().instance = this;
    StartPlayTime = Now();
    // Kept so that OnDisable and OnDestroy unregister from the same client that was registered
    // with here.
    client_ = network();
    if (!client_) return;
    client_->addCallbackTarget(this);
    if (!isConnected()) return;
    // onDisconnected stops the queue before it loads the next scene; a connected start has to turn
    // it on again.
    client_->setMessageQueueRunning(true);
    // Clearing Joined lets the first spawn in this room restart the play clock.
    Statics().Joined = false;
    Statics().SuicideCount = 0;
    LocalActor.isAlive = true;
}

void vg_GameManager::OnEnable() {
    if (client_) client_->addCallbackTarget(this);
    // The handler captures this, so OnDisable must remove it through the token before the manager
    // goes away.
    actorToken_ = vg_EventHandler::RemoteActorsChange().Add(
        [this](engine::Transform* t, bool spawning, bool real) { OnRemoteActorChange(t, spawning, real); });
}

void vg_GameManager::OnDisable() {
    vg_EventHandler::RemoteActorsChange().Remove(&actorToken_);
    if (client_) client_->removeCallbackTarget(this);
}

void vg_GameManager::OnDestroy() {
    if (client_) client_->removeCallbackTarget(this);
    client_ = nullptr;
}

// ---- spawning ----

void vg_GameManager::SpawnPlayer(Team t_team) {
    vg_RoomMenu* menu = GetComponent<vg_RoomMenu>();
    if (!menu) menu = vg_RoomMenu::Instance();
    // A spectator gets no character; the request is only noted on the room menu, and the team and
    // the old character stay as they were.
    if (menu && menu->SpectatorMode) {
        menu->WaitForSpectator = true;
        return;
    }
    // The old character goes before the GameFinish test, so a spawn asked for after the round's
    // end removes it and shows the room camera instead of making a new one.
    if (OurPlayer && session()) session()->Destroy(OurPlayer.get());
    if (GameFinish) {
        if (m_RoomCamera) m_RoomCamera->SetActive(true);
        return;
    }
    // The team travels as its enum name, the string form that onPlayerPropertiesUpdate compares
    // with "None".
    if (net::RoomClient* c = network())
        c->setLocalPlayerProperties(
            {{std::string(PropertiesKeys::TeamKey), net::Value(std::string(EnumName(t_team)))}});
    localPlayerTeam_ = t_team;
    SpawnPlayerModel(t_team);
    if (m_RoomCamera) m_RoomCamera->SetActive(false);
    if (vg_UIReferences* ui = vg_UIReferences::Instance()) ui->FinalFade(false, false, 0);
    vg_UtilityHelper::LockCursor(true);
    // Only the first spawn restarts the clock; respawns keep the time already played.
    if (!Statics().Joined) StartPlayTime = Now();
    Statics().Joined = true;
}

// Delta uses its own points and the Player2 template, everyone else Player1; a team other than
// Delta and Recon spawns at the shared points. The literal names serve when the game data has no
// template set. Each early return leaves OurPlayer and LocalActor untouched and raises no spawn
// event.
void vg_GameManager::SpawnPlayerModel(Team t_team) {
    vg_GameData* data = vg_GameData::Instance();
    std::vector<engine::Handle<engine::Transform>>* list = &AllSpawnPoints;
    std::string templateName = "Player1";
    if (t_team == Team::Delta) {
        list = &DeltaSpawnPoint;
        templateName = "Player2";
        if (data && data->Player2) templateName = data->Player2->name();
    } else {
        if (t_team == Team::Recon) list = &ReconSpawnPoint;
        if (data && data->Player1) templateName = data->Player1->name();
    }
    if (list->empty()) {
        Log(engine::LogLevel::Error, "No spawn point for team " + std::string(EnumName(t_team)));
        return;
    }
    engine::Random& rnd = world().random();
    // The index must stay below the list's size, which is why an empty list is turned away first.
    engine::Transform* point = (*list)[rnd.Range(0, static_cast<int>(list->size()))].get();
    if (!point) return;
    float space = 3.0f;
    if (auto* sp = point->gameObject()->GetComponent<vg_SpawnPoint>()) space = sp->SpawnSpace;
    engine::Vector3 s = rnd.insideUnitSphere();
    // Only x and z are scattered; the height is fixed at 0.55 above the point, so the random y
    // can't put the character in the ground. With a space of 3 and a random point of x 0.5 and z
    // -0.2, the offset is 1.5, 0.55, -0.6.
    engine::Vector3 pos = point->position() + engine::Vector3{s.x * space, 0.55f, s.z * space};
    engine::GameObject* go =
        session() ? session()->Instantiate(templateName, pos, point->rotation()) : nullptr;
    if (!go) return;
    TintCharacter(*go, t_team);
    // Renamed before LocalActor.Name is copied from the object, so both carry the nickname.
    if (net::RoomClient* c = network()) go->setName(c->nickName());
    OurPlayer = go;
    LocalActor.Name = go->name();
    LocalActor.Actor = go->transform();
    LocalActor.ActorView = go->GetComponent<net::NetworkView>();
    // The view is attached after the character's components were enabled, so its id is taken here.
    if (LocalActor.ActorView) Statics().m_view = LocalActor.ActorView->viewId();
    EnterInGamePlay = true;
    // Raised last, so listeners find OurPlayer, LocalActor and the recorded view id already filled
    // in.
    vg_EventHandler::PlayerLocalSpawnEvent();
}

// Does nothing for a player who has no character yet. The team comes from the player's network
// properties, not from the last spawn, so a team changed in between takes effect.
void vg_GameManager::SpawnPlayerIfAlreadyInstanced() {
    if (!OurPlayer) return;
    net::RoomClient* c = network();
    const net::Player* me = c ? c->localPlayer() : nullptr;
    SpawnPlayer(me ? GetTeamEnum(me) : Team::All);
}

void vg_GameManager::DestroyPlayer(bool ActiveCamera) {
    if (OurPlayer && session()) session()->Destroy(OurPlayer.get());
    if (m_RoomCamera) m_RoomCamera->SetActive(ActiveCamera);
}

// Points of any team other than Delta and Recon go to the shared list, the one SpawnPlayerModel
// uses for teamless players.
void vg_GameManager::RegisterSpawnPoint(vg_SpawnPoint* point) {
    engine::Handle<engine::Transform> t = point->transform();
    if (point->m_Team == Team::Delta)
        DeltaSpawnPoint.push_back(t);
    else if (point->m_Team == Team::Recon)
        ReconSpawnPoint.push_back(t);
    else
        AllSpawnPoints.push_back(t);
}

engine::Transform* vg_GameManager::GetAnSpawnPoint() {
    if (AllSpawnPoints.empty()) return nullptr;
    return AllSpawnPoints[world().random().Range(0, static_cast<int>(AllSpawnPoints.size()))].get();
}

// Sequential picks move the cursor first and read afterwards, so with three points a fresh cursor
// gives index 1, then 2, then 0; the modulo keeps it inside the list. Otherwise the pick is
// random. The result is null for an empty list.
engine::Transform* vg_GameManager::GetAnTeamSpawnPoint(Team team, bool sequencial) {
    auto* list = team == Team::Delta   ? &DeltaSpawnPoint
                 : team == Team::Recon ? &ReconSpawnPoint
                                       : &AllSpawnPoints;
    int* cursor = team == Team::Delta ? &currentDeltaSpawnPoint : &currentReconSpawnPoint;
    if (list->empty()) return nullptr;
    int n = static_cast<int>(list->size());
    if (!sequencial) return (*list)[world().random().Range(0, n)].get();
    *cursor = (*cursor + 1) % n;
    return (*list)[*cursor].get();
}

// ---- match state ----

bool vg_GameManager::WaitForPlayers(int MinPlayers) {
    // Returns true while the match still has to wait. Free-for-all compares the player count with
    // MinPlayers; team modes instead need at least one player on each side, so there MinPlayers is
    // only stored.
    GameMode mode = GetGameMode();
    if (mode != GameMode::FFA) {
        if (!GetPlayersInTeam("Delta").empty() && !GetPlayersInTeam("Recon").empty()) return false;
        // Bots fill both teams' empty places: nobody is missing for the round to start.
        if (RoomWithBots()) return false;
    } else if (PlayerCount() >= MinPlayers) {
        return false;
    }
    // Kept for CheckPlayersInMatch, which measures later arrivals against it.
    WaitingPlayersAmount = MinPlayers;
    SetGameState(MatchState::Waiting);
    return true;
}

// Does nothing on a peer that is not the master, so callers such as CheckPlayersInMatch may call
// it on every peer without asking first.
void vg_GameManager::SetGameState(MatchState state) {
    net::RoomClient* c = network();
    if (!c || !c->isMasterClient() || !networkView()) return;
    // The master's own decisions in this frame must see the new state; the echo from the relay then
    // arrives in the same order as every other peer's copy.
    GameMatchState = state;
    networkView()->RPC("RPCMatchState", net::RpcTarget::All, {net::Value(static_cast<int32_t>(state))});
}

// Without a current RPC the call is local and the sender test is skipped, but the range test still
// applies. An RPC that arrives while no master is known is refused too. The range test has to come
// before the callers cast the number to MatchState.
bool vg_GameManager::FromMaster(const char* call, int state) const {
    const net::RpcInfo* rpc = session() ? session()->currentRpc() : nullptr;
    net::RoomClient* c = network();
    const net::Player* master = c ? c->masterClient() : nullptr;
    // The match state is the master's alone; a call from anyone else, or out of range, changes nothing.
    if (rpc && (!master || rpc->sender != master->actorNumber)) {
        Log(engine::LogLevel::Warning, std::string(call) + " ignored: not sent by the master client, actor " +
                                           std::to_string(rpc->sender));
        return false;
    }
    if (state < static_cast<int>(MatchState::Starting) || state > static_cast<int>(MatchState::Finishing)) {
        Log(engine::LogLevel::Warning,
            std::string(call) + " ignored: no match state " + std::to_string(state));
        return false;
    }
    return true;
}

void vg_GameManager::RPCMatchState(int state) {
    if (!FromMaster("RPCMatchState", state)) return;
    GameMatchState = static_cast<MatchState>(state);
}

// The newcomer's copy of the state, sent by the master from onPlayerEnteredRoom. The state is
// stored before the timer starts, so Init runs with the master's value in place.
void vg_GameManager::RPCSyncGame(int state) {
    if (!FromMaster("RPCSyncGame", state)) return;
    GameMatchState = static_cast<MatchState>(state);
    Log(engine::LogLevel::Info, "Game sync by master, match state: " + std::string(EnumName(GameMatchState)));
    net::RoomClient* c = network();
    if (c && !c->isMasterClient())
        if (vg_RoundTime* timer = vg_RoundTime::Instance()) timer->Init();
}

void vg_GameManager::ShowWaitingPlayers() {
    if (vg_UIReferences* ui = vg_UIReferences::Instance())
        ui->SetWaitingPlayersText(Format(vg_GameTexts::WaitingPlayers, PlayerCount(), 2), true);
}

void vg_GameManager::CheckPlayersInMatch() {
    vg_RoundTime* timer = vg_RoundTime::Instance();
    // Acts only while the match is waiting and the timer has not started, so the many property
    // updates that lead here can't start the countdown again.
    if ((timer && timer->Initialized) || GameMatchState != MatchState::Waiting) return;
    int players = PlayerCount();
    bool ready = players >= WaitingPlayersAmount;
    vg_UIReferences* ui = vg_UIReferences::Instance();
    if (GetGameMode() == GameMode::FFA) {
        if (!ready) ShowWaitingPlayers();
    } else {
        // A team match needs both enough players and someone on each side. With an amount of 2 and
        // four players all in Delta, the count is met but the balance text is shown and the match
        // keeps waiting.
        bool balanced = !GetPlayersInTeam("Delta").empty() && !GetPlayersInTeam("Recon").empty();
        if (!ready)
            ShowWaitingPlayers();
        else if (!balanced && ui)
            ui->SetWaitingPlayersText("Waiting for balance team players", true);
        ready = ready && balanced;
    }
    if (!ready) return;
    net::RoomClient* c = network();
    // Every peer can reach this point, but the timer and the start call must come from one of
    // them, the master.
    if (c && c->isMasterClient()) {
        if (timer) timer->GetTime(true);
        if (networkView())
            networkView()->RPC("RpcStartTime", net::RpcTarget::AllBuffered, {net::Value(int32_t(3))});
    }
    // Leaving Waiting is what makes later calls return at the top.
    SetGameState(MatchState::Starting);
}

// ---- characters present ----

void vg_GameManager::OnRemoteActorChange(engine::Transform* trans, bool spawning, bool isRealPlayer) {
    if (!trans) return;
    const std::string& name = trans->gameObject()->name();
    // Entries are matched by object name, so a character that spawns again reuses its entry with
    // fresh handles instead of adding a second one. A departure only clears isAlive and the entry
    // stays in the list.
    for (SceneActors& a : OthersActorsInScene) {
        if (a.Name != name) continue;
        if (spawning) {
            a.Actor = trans;
            a.ActorView = GetNetworkView(trans->gameObject());
            a.isAlive = true;
        } else {
            a.isAlive = false;
        }
        return;
    }
    // A departure of a name that was never listed adds nothing.
    if (!spawning) return;
    SceneActors a;
    a.Name = name;
    a.Actor = trans;
    a.ActorView = GetNetworkView(trans->gameObject());
    a.isRealPlayer = isRealPlayer;
    OthersActorsInScene.push_back(std::move(a));
}

// Other characters are searched before the local one, and isAlive is not looked at. The transform
// may be null even on a match, if the view is still there and the actor handle is empty.
engine::Transform* vg_GameManager::FindActor(int ViewID) const {
    for (const SceneActors& a : OthersActorsInScene)
        if (a.ActorView && a.ActorView->viewId() == ViewID) return a.Actor.get();
    if (OurPlayer)
        if (auto* v = OurPlayer->GetComponent<net::NetworkView>(); v && v->viewId() == ViewID)
            return OurPlayer->transform();
    return nullptr;
}

// Gives the first listed character whose view has this owner; the local character is tried last.
engine::Transform* vg_GameManager::FindActorOf(int actorNumber) const {
    for (const SceneActors& a : OthersActorsInScene)
        if (a.ActorView && a.ActorView->ownerActor() == actorNumber) return a.Actor.get();
    if (OurPlayer)
        if (auto* v = OurPlayer->GetComponent<net::NetworkView>(); v && v->ownerActor() == actorNumber)
            return OurPlayer->transform();
    return nullptr;
}

// Others are matched by their object's present name, the local player by the nickname of the
// view's owner. The pointer leads into OthersActorsInScene, where a newly listed character can
// move the elements, so use it at once and don't keep it.
const SceneActors* vg_GameManager::FindActor(const std::string& actorName) const {
    for (const SceneActors& a : OthersActorsInScene)
        if (a.ActorView && a.Actor && a.Actor->gameObject()->name() == actorName) return &a;
    if (OurPlayer) {
        auto* v = OurPlayer->GetComponent<net::NetworkView>();
        const net::Player* owner = v ? v->owner() : nullptr;
        if (owner && owner->nickName == actorName) return &LocalActor;
    }
    return nullptr;
}

// ---- suicide ----

void vg_GameManager::OnRoundFinished() {
    // From here until OnRoundReset, SpawnPlayer makes no new character.
    GameFinish = true;
}

void vg_GameManager::OnRoundReset() {
    // Cleared so that the next SpawnPlayer works again; the room camera shows until then.
    GameFinish = false;
    DestroyPlayer(true);
}

void vg_GameManager::Suicide() {
    GameManagerStatics& s = Statics();
    net::NetworkView* view = session() ? session()->Find(s.m_view) : nullptr;
    // The fallback applies only when no id was ever recorded: m_view starts at -1, and a recorded
    // id that is no longer found is reported as an error instead.
    if (!view && OurPlayer && s.m_view < 0) view = OurPlayer->GetComponent<net::NetworkView>();
    if (!view) {
        Log(engine::LogLevel::Error, "This view " + std::to_string(s.m_view) + " is not found");
        return;
    }
    // The recorded id may lead to a view that is not on OurPlayer; in that case nothing is counted
    // and nobody respawns.
    bool own = OurPlayer && view->gameObject() == OurPlayer.get();
    // The character's health component runs the death ("Suicide" by name); until one is on the
    // template, the character is replaced as a respawn would.
    bool handled = false;
    for (engine::Component* comp : view->gameObject()->GetComponents<engine::Component>()) {
        void* self = nullptr;
        // The call stands on the left of the || so that it runs on every component that has the
        // method; with handled first, one success would skip the rest.
        if (comp->FindMethod("Suicide", &self)) handled = comp->CallMethod("Suicide", {}) || handled;
    }
    vg_UtilityHelper::LockCursor(true);
    if (vg_UIReferences* ui = vg_UIReferences::Instance()) ui->ShowMenu(false);
    if (!own) return;
    // Counted before the test: the first and second give 1 and 2 and go on to the respawn, the
    // third gives 3 and leaves. The count lives in the world's statics, so it survives the
    // character being replaced.
    if (++s.SuicideCount > 2) {
        vg_RoomMenu* menu = vg_RoomMenu::Instance();
        if (menu) menu->isPlaying = false;
        s.isAlive = false;
        vg_UtilityHelper::LockCursor(false);
        if (menu)
            menu->LeftOfRoom();
        else if (!isConnected())
            vg_UtilityHelper::LoadLevel(vg_GameData::Instance() ? vg_GameData::Instance()->MainMenuScene
                                                                : "MainMenu");
        return;
    }
    // If a component ran the death, no replacement is made here.
    if (!handled) SpawnPlayer(localPlayerTeam_);
}

// ---- room callbacks ----

void vg_GameManager::onPlayerEnteredRoom(const net::Player& p) {
    Log(engine::LogLevel::Info, "Player connected: " + p.nickName);
    net::RoomClient* c = network();
    // Only the master answers, since FromMaster on the newcomer's side refuses a state from anyone
    // else. It goes to the new actor alone; the others already follow RPCMatchState.
    if (c && c->isMasterClient() && networkView())
        networkView()->RpcTo("RPCSyncGame", p.actorNumber,
                             {net::Value(static_cast<int32_t>(GameMatchState))});
}

void vg_GameManager::onPlayerLeftRoom(const net::Player& p) {
    Log(engine::LogLevel::Info, "Player disconnected: " + p.nickName);
}

void vg_GameManager::onPlayerPropertiesUpdate(const net::Player&, const net::ValueTable& changed) {
    auto it = changed.find(std::string(PropertiesKeys::TeamKey));
    if (it == changed.end()) return;
    const std::string* team = it->second.tryGet<std::string>();
    // Someone without a team can't complete the line-up, so only the waiting text is refreshed;
    // any other team value may make the match ready and is checked.
    if (team && *team == "None") {
        if (GameMatchState == MatchState::Waiting)
            if (vg_UIReferences* ui = vg_UIReferences::Instance())
                ui->SetWaitingPlayersText(
                    Format(vg_GameTexts::WaitingPlayers, PlayerCount(), WaitingPlayersAmount), true);
        return;
    }
    CheckPlayersInMatch();
}

void vg_GameManager::onMasterClientSwitched(const net::Player& newMaster) {
    Log(engine::LogLevel::Info,
        "The old masterclient left, we have a new masterclient: " + newMaster.nickName);
    if (vg_UIReferences* ui = vg_UIReferences::Instance())
        ui->AddLeftNotifier("We have a new masterclient: " + newMaster.nickName);
}

void vg_GameManager::onDisconnected(net::ErrorCode code, const std::string&) {
    Log(engine::LogLevel::Info,
        "Clean up a bit after server quit, cause: " + std::string(net::ErrorText(code)));
    // Stopped before the scene change; the next manager to awake while connected turns it on
    // again.
    if (client_) client_->setMessageQueueRunning(false);
    // The next scene tells the player; a plain leave (Ok) needs no notice.
    if (code != net::ErrorCode::Ok) LostConnection::Record(net::ErrorText(code));
    vg_GameData* data = vg_GameData::Instance();
    vg_UtilityHelper::LoadLevel(data ? data->OnDisconnectScene : "MainMenu");
}

void vg_GameManager::Bind() {
    using M = vg_GameManager;
    // The RPC names must match the strings that SetGameState and onPlayerEnteredRoom send. Both
    // are registered with master authority, the same rule FromMaster applies inside the handlers.
    reflect::Register<M>("vg_GameManager")
        .base<vg_NetworkHelper>()
        .field("m_RoomCamera", &M::m_RoomCamera)
        .rpc("RPCMatchState", &M::RPCMatchState, reflect::RpcAuthority::Master)
        .rpc("RPCSyncGame", &M::RPCSyncGame, reflect::RpcAuthority::Master)
        .method("SpawnPlayerIfAlreadyInstanced", &M::SpawnPlayerIfAlreadyInstanced)
        .method("CheckPlayersInMatch", &M::CheckPlayersInMatch);
}

}  // namespace orva::game
