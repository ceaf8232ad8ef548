// vg_LobbyRooms.cpp -- vg_Lobby creating, finding and joining rooms, entering the game, quitting and the
// lobby chat.
#include <algorithm>
#include <cctype>
#include <filesystem>

#include "engine/assets/Assets.h"
#include "engine/assets/SceneManager.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/World.h"
#include "engine/input/Application.h"
#include "engine/input/Display.h"
#include "engine/input/Input.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "game/account/vg_DataBase.h"
#include "game/core/Prefs.h"
#include "game/core/PropertiesKeys.h"
#include "game/core/TextFormat.h"
#include "game/core/vg_GameTexts.h"
#include "game/core/vg_NetworkGame.h"
#include "game/lobby/PlayerProperties.h"
#include "game/lobby/RegionConfig.h"
#include "game/lobby/vg_Lobby.h"
#include "game/lobby/vg_LobbyShared.h"
#include "game/lobby/vg_RoomInfo.h"
#include "net/RoomSecret.h"
#include "net/client/NetworkSession.h"
#include "net/client/RegionPinger.h"

namespace orva::game {

using engine::ui::Text;
using K = PropertiesKeys;
using namespace lobby_detail;

namespace {

// The lobby-listed keys, in the order the rooms publish them.
const std::vector<std::string>& LobbyKeys() {
    // Built once on the first call and shared afterwards. Joining relies on this list:
    // OnEnterPassworld reads the password token and the ping limit from a room's listing, so both
    // keys have to stay in it.
    static const std::vector<std::string> keys{
        std::string(K::TimeRoomKey),   std::string(K::GameModeKey),      std::string(K::SceneNameKey),
        std::string(K::RoomRoundKey),  std::string(K::TeamSelectionKey), std::string(K::CustomSceneName),
        std::string(K::RoomMaxKills),  std::string(K::RoomFriendlyFire), std::string(K::MaxPing),
        std::string(K::RoomPassworld), std::string(K::WithBotsKey)};
    return keys;
}

}  // namespace

// ---------------------------------------------------------------- rooms

net::RoomOptions vg_Lobby::MakeRoomOptions(int maxPlayerCount, bool publishUserIds) const {
    net::RoomOptions o;
    o.maxPlayers = maxPlayerCount;
    o.isVisible = true;
    o.isOpen = true;
    o.cleanupOnLeave = true;
    o.emptyRoomTtlMs = 0;
    // Differs by caller: rooms made from the form publish the user ids, auto-match rooms do not.
    o.publishUserId = publishUserIds;
    o.lobbyKeys = LobbyKeys();
    return o;
}

// Turns the form's choices into a room. Most of them are indices into the option lists: with the
// header's default lists and every index at 0, the room gets 6 players, 600 seconds, 50 kills and
// a ping limit of 100 ms.
void vg_Lobby::CreateRoom() {
    net::RoomClient* c = Client();
    vg_GameData* d = vg_GameData::Instance();
    if (!c || !d) return;
    // Both lists must have an entry: GameModes.front() is evaluated below, and the clamp of the
    // map index needs an upper bound of at least 0.
    if (GameModes.empty() || d->AllScenes.empty()) {
        world().log().Error("Lobby: no game mode or map to create a room with");
        return;
    }
    ChatDisconnect();
    c->setNickName(playerName);
    GameMode mode = At(GameModes, CurrentGameMode, GameModes.front()).m_GameMode;
    // An index outside the list is pulled to its nearest end: with 3 maps, 7 becomes 2 and -1
    // becomes 0.
    const SceneInfo& scene =
        d->AllScenes[static_cast<size_t>(std::clamp(CurrentScene, 0, int(d->AllScenes.size()) - 1))];
    // A form without a password field counts as an empty password.
    std::string password = PassWordField ? PassWordField->text() : std::string();
    net::RoomOptions o = MakeRoomOptions(At(maxPlayers, players), true);
    auto& p = o.customProperties;
    p[std::string(K::TimeRoomKey)] = net::Value(At(RoomTime, r_Time));
    p[std::string(K::GameModeKey)] = net::Value(std::string(EnumName(mode)));
    p[std::string(K::SceneNameKey)] = net::Value(scene.RealSceneName);
    p[std::string(K::RoomRoundKey)] =
        net::Value(static_cast<int32_t>(GamePerRounds ? RoundStyle::Rounds : RoundStyle::OneMacht));
    p[std::string(K::TeamSelectionKey)] = net::Value(AutoTeamSelection);
    p[std::string(K::CustomSceneName)] = net::Value(scene.ShowName);
    p[std::string(K::RoomMaxKills)] = net::Value(At(RoomKills, CurrentMaxKills));
    p[std::string(K::RoomFriendlyFire)] = net::Value(FriendlyFire);
    p[std::string(K::MaxPing)] = net::Value(At(MaxPing, CurrentMaxPing));
    // The listing carries a token made from room name and password, not the password itself.
    // OnEnterPassworld computes the same token from what the player types, so both sides must use
    // the same name.
    p[std::string(K::RoomPassworld)] = net::Value(net::RoomPasswordToken(hostName, password));
    // This second value goes to the relay in the options and not among the listed properties.
    // JoinListedRoom derives its counterpart from the same name and password, so the two calls
    // have to change together.
    o.joinSecret = net::RoomJoinSecret(hostName, password);
    // Bots need a mode that has them as well as a toggle that exists and is on.
    p[std::string(K::WithBotsKey)] =
        net::Value(ModeHasBots(mode) && WithBotsToggle && WithBotsToggle->isOn());
    lastCreatedRoom_ = hostName;
    if (!c->createRoom(hostName, o)) world().log().Warning("Lobby: could not create room " + hostName);
    ShowFade();
    StartMusicFade(false);
}

void vg_Lobby::AutoMatch() {
    // Further presses during the wait are ignored; SeekMatch lowers the flag again.
    if (isSeekingMatch) return;
    isSeekingMatch = true;
    Show(SeekingMatchUI, true);
    StartTask(SeekMatch());
}

engine::Task vg_Lobby::SeekMatch() {
    co_await engine::WaitForSeconds(3);
    // Private rooms are joined through their password only, never at random.
    if (net::RoomClient* c = Client())
        c->joinRandomRoom({{std::string(K::RoomPassworld), net::Value(std::string())}});
    // The flag and the notice cover the wait and the sending of the request. The outcome arrives
    // separately, through onJoinedRoom or onJoinRandomFailed.
    isSeekingMatch = false;
    Show(SeekingMatchUI, false);
}

// Whatever the error code, a failed search ends with this client opening a public room of its own.
void vg_Lobby::onJoinRandomFailed(net::ErrorCode, const std::string&) {
    world().log().Info("No games to join found on matchmaking, creating one.");
    CreateAutoMatchRoom();
}

void vg_Lobby::onCreateRoomFailed(net::ErrorCode code, const std::string& reason) {
    // The fade shown for the creation would otherwise stay over the menu.
    world().log().Warning("Lobby: room creation failed: " + std::string(net::ErrorText(code)) + " " + reason);
    Show(FadeImage, false);
}

void vg_Lobby::onJoinRoomFailed(net::ErrorCode code, const std::string& reason) {
    world().log().Warning("Lobby: joining the room failed: " + std::string(net::ErrorText(code)) + " " +
                          reason);
    // OnEnterPassworld raises the fade before it joins, so a refusal has to take it down to make
    // the menu visible again.
    Show(FadeImage, false);
    // OnEnterPassworld keeps checkingRoom, so the player can type another password for the same
    // room in the reopened prompt.
    if (code == net::ErrorCode::WrongPassword) {
        // The relay is the one that knows; show its refusal like the local check does.
        Show(EnterPasswordUI, true);
        SetText(PasswordLogText, "Wrong room password");
    }
}

void vg_Lobby::CreateAutoMatchRoom() {
    net::RoomClient* c = Client();
    vg_GameData* d = vg_GameData::Instance();
    // Each list that is indexed with a random number below must have an entry.
    if (!c || !d || GameModes.empty() || d->AllScenes.empty() || maxPlayers.empty() || RoomTime.empty() ||
        RoomKills.empty()) {
        world().log().Error("Lobby: nothing to build an auto-match room from");
        return;
    }
    engine::Random& rnd = world().random();
    std::string nick = c->nickName();
    // The name is built from the first two characters of the nickname and a random number: "Marlo"
    // and 417 give "[PUBLIC] Ma417". A shorter nickname, even an empty one, just contributes what
    // it has.
    std::string name = Format("[PUBLIC] {0}{1}", nick.substr(0, 2), rnd.Range(0, 9999));
    // The draws index straight into the lists, so they count on Range leaving out its upper bound:
    // 4 entries give indices 0 to 3.
    const SceneInfo& scene = d->AllScenes[static_cast<size_t>(rnd.Range(0, int(d->AllScenes.size())))];
    int maxP = maxPlayers[static_cast<size_t>(rnd.Range(0, int(maxPlayers.size())))];
    int time = RoomTime[static_cast<size_t>(rnd.Range(0, int(RoomTime.size())))];
    int kills = RoomKills[static_cast<size_t>(rnd.Range(0, int(RoomKills.size())))];
    GameMode mode = GameModes[static_cast<size_t>(rnd.Range(0, int(GameModes.size())))].m_GameMode;
    net::RoomOptions o = MakeRoomOptions(maxP, false);
    auto& p = o.customProperties;
    p[std::string(K::TimeRoomKey)] = net::Value(time);
    p[std::string(K::GameModeKey)] = net::Value(std::string(EnumName(mode)));
    p[std::string(K::SceneNameKey)] = net::Value(scene.RealSceneName);
    p[std::string(K::RoomRoundKey)] = net::Value(static_cast<int32_t>(RoundStyle::OneMacht));
    p[std::string(K::TeamSelectionKey)] = net::Value(false);
    p[std::string(K::CustomSceneName)] = net::Value(scene.ShowName);
    p[std::string(K::RoomMaxKills)] = net::Value(kills);
    p[std::string(K::RoomFriendlyFire)] = net::Value(false);
    // Not drawn at random like the other limits: the ping limit is the one currently chosen in the
    // form.
    p[std::string(K::MaxPing)] = net::Value(At(MaxPing, CurrentMaxPing));
    // SeekMatch filters on exactly this empty value, which lets other players' searches find the
    // room.
    p[std::string(K::RoomPassworld)] = net::Value(std::string());
    // The form's bot toggle plays no part here; the mode alone decides.
    p[std::string(K::WithBotsKey)] = net::Value(ModeHasBots(mode));
    lastCreatedRoom_ = name;
    if (!c->createRoom(name, o)) world().log().Warning("Lobby: could not create room " + name);
    ShowFade();
    StartMusicFade(false);
}

void vg_Lobby::CheckRoomPassword(const net::RoomInfo& room) {
    // A copy is kept because the listing can be rebuilt while the prompt is open; hasCheckingRoom
    // tells OnEnterPassworld that the copy is valid.
    checkingRoom = room;
    hasCheckingRoom = true;
    SetText(PasswordLogText, "");
    Show(EnterPasswordUI, true);
}

void vg_Lobby::ConfirmRoomPassword() {
    if (JoinPasswordField) OnEnterPassworld(JoinPasswordField->text());
}

void vg_Lobby::OnEnterPassworld(const std::string& pass) {
    if (!hasCheckingRoom) {
        world().log().Warning("Lobby: no room is waiting for a password");
        return;
    }
    // The listing may have changed since the prompt opened: check the latest copy.
    net::RoomInfo room = checkingRoom;
    // If the room is no longer listed, the copy from CheckRoomPassword is used.
    if (net::RoomClient* c = Client()) {
        auto it = c->roomList().find(room.name);
        if (it != c->roomList().end()) room = it->second;
    }
    // One branch is a temporary, so the expression yields a new value, and binding it to a const
    // reference keeps it alive until the method ends.
    const net::Value& stored = room.customProperties.count(std::string(K::RoomPassworld))
                                   ? room.customProperties.at(std::string(K::RoomPassworld))
                                   : net::Value();
    // A maximum of 0 means no limit. Otherwise 7 of 8 players leaves a slot and 8 of 8 does not.
    bool freeSlot = room.maxPlayers == 0 || room.playerCount < room.maxPlayers;
    const std::string token = net::RoomPasswordToken(room.name, pass);
    const std::string& listed = stored.asString();
    bool match = net::SecretsEqual(token.data(), token.size(), listed.data(), listed.size());
    if (match && freeSlot && !room.removed) {
        // A listing without a ping limit yields 0, and no ping of 0 or more is below that.
        int maxPing = room.customProperties.count(std::string(K::MaxPing))
                          ? room.customProperties.at(std::string(K::MaxPing)).asInt()
                          : 0;
        // The limit itself is already too high: with 100, a ping of 99 joins and a ping of 100
        // does not.
        if (CurrentPing() < maxPing) {
            ShowFade();
            JoinListedRoom(room.name, pass);
        }
        return;
    }
    SetText(PasswordLogText, "Wrong room password");
}

// Looks the room up again instead of relying on the caller, as it may have filled up or closed
// since its entry was drawn. In those cases it returns without sending anything.
void vg_Lobby::JoinListedRoom(const std::string& roomName, const std::string& password) {
    net::RoomClient* c = Client();
    if (!c) return;
    auto it = c->roomList().find(roomName);
    if (it == c->roomList().end() || it->second.removed) return;
    const net::RoomInfo& r = it->second;
    if (r.maxPlayers != 0 && r.playerCount >= r.maxPlayers) return;
    // The secret has to be derived from the same room name and password as in CreateRoom, or the
    // two values differ.
    c->joinRoom(roomName, net::RoomJoinSecret(roomName, password));
}

// ---------------------------------------------------------------- into the game

void vg_Lobby::onJoinedRoom() {
    // Only one move to the game scene may run; a repeated callback is ignored until the flag is
    // lowered.
    if (movingToGame_) return;
    movingToGame_ = true;
    StartTask(MoveToGameScene());
}

engine::Task vg_Lobby::MoveToGameScene() {
    // CreateRoom has already closed the chat for its own rooms; this also covers rooms reached by
    // auto-match or from the list.
    ChatDisconnect();
    net::RoomClient* c = Client();
    // Waits frame by frame until the client reports being in the room, fetching it anew each time
    // because it may disappear between frames.
    while (c && !c->inRoom()) {
        co_await engine::NextFrame();
        c = Client();
    }
    if (!c) co_return;
    std::string level;
    if (const net::RoomState* room = c->room()) {
        auto it = room->customProperties.find(std::string(K::SceneNameKey));
        if (it != room->customProperties.end()) level = it->second.asString();
    }
    // With an error code, a failing file query returns false instead of throwing, and the map is
    // then treated as missing.
    std::error_code ec;
    // The map name comes from the room's properties, so its form is checked first; a rejected name
    // is not turned into a path.
    if (!engine::IsSafeAssetName(level) ||
        !std::filesystem::exists(engine::Assets::Of(world()).ScenePath(level), ec)) {
        // A room naming a map this build does not have: leave it rather than wait paused forever.
        world().log().Error("Lobby: the room's map \"" + level + "\" cannot be loaded; leaving the room");
        // Lowered so that the next room joined can start the move again.
        movingToGame_ = false;
        // Set before leaving, because onLeftRoom acts only when it finds this flag.
        leavingRoom_ = true;
        Show(FadeImage, false);
        c->leaveRoom();
        co_return;
    }
    // Nothing of the room is handled before the game scene exists; its match manager resumes.
    c->setMessageQueueRunning(false);
    world().log().Info("Loading game scene: " + level);
    // movingToGame_ stays set on this path, so another onJoinedRoom does not load the scene a
    // second time.
    engine::SceneManager::LoadScene(level);
}

// Handles only the departure that MoveToGameScene starts over an unusable map. Joining the lobby
// again leads to onJoinedLobby, which restores the menu and the room list.
void vg_Lobby::onLeftRoom() {
    if (!leavingRoom_) return;
    leavingRoom_ = false;
    if (net::RoomClient* c = Client()) c->joinLobby();
}

void vg_Lobby::FixedUpdate() {
    net::RoomClient* c = Client();
    // The name is written again on each fixed step, so a changed nickname shows up without a
    // separate notification.
    if (c && c->isConnected() && vg_GameData::isDataCached()) SetText(PlayerNameText, c->nickName());
}

// ---------------------------------------------------------------- quitting

void vg_Lobby::QuitGame(bool b) {
    if (b) {
        // Set before disconnecting, since onDisconnected tests it first and then neither resumes a
        // region change nor reports an ordinary disconnect.
        AppQuit = true;
        ChatDisconnect();
        if (net::RoomClient* c = Client()) c->disconnect();
        quitRequested_ = true;
        world().log().Info("Lobby: quit requested");
        engine::Application::Of(world()).Quit();
        return;
    }
    // A fade still running is stopped first, so that two tasks do not drive alpha together; the
    // new one then starts from 0.
    if (interfaceFade_.id) StopTask(interfaceFade_);
    alpha = 0;
    interfaceFade_ = StartTask(InterfaceFade(3.2f));
    ChangeWindow(2, kMainPanel);
}

void vg_Lobby::LoadLocalLevel(const std::string& level) {
    // The room connection is dropped before the local level loads.
    if (net::RoomClient* c = Client()) c->disconnect();
    engine::SceneManager::LoadScene(level);
}

// ---------------------------------------------------------------- lobby chat (optional component)

bool vg_Lobby::ChatConnected() {
    if (!Chat) return false;
    net::Value result;
    // The chat is called by method name, so the lobby needs no knowledge of its type. A call that
    // fails and an answer of false both count as not connected.
    return Chat->CallMethod("isConnected", {}, &result) && result.asBool();
}

void vg_Lobby::ChatConnect() {
    if (!Chat) return;
    // Without game data the chat is given an empty version string.
    std::string version = vg_GameData::Instance() ? vg_GameData::Instance()->GameVersion : "";
    net::Value args[] = {net::Value(version)};
    Chat->CallMethod("Connect", args);
}

// "Not connected" for the lobby means no connection under way either: a connect while one is still
// being made would replace it (the service lets the newer login take over), and a room entered while
// the chat is still connecting must not end up with the chat connected inside it.
bool vg_Lobby::ChatLive() {
    if (!Chat) return false;
    net::Value result;
    // The result is used only if the call succeeded; otherwise the simpler question below decides.
    if (Chat->CallMethod("hasLiveClient", {}, &result)) return result.asBool();
    return ChatConnected();  // a chat component that cannot tell: connected is all it knows
}

void vg_Lobby::ChatDisconnect() {
    // Does nothing without a live chat, so callers need not check first. Asking ChatLive rather
    // than ChatConnected also ends a login still under way.
    if (Chat && ChatLive()) Chat->CallMethod("Disconnect", {});
}

}  // namespace orva::game
