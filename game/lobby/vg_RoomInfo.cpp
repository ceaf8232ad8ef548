/*
 * Fills one entry of the room list from a listing and handles its join button. GetInfo() keeps a
 * copy of the listing, and JoinRoom() decides from that copy, so the entry has to be filled before
 * the button is of use. Custom properties go through one look-up that copes with missing keys.
 */
#include "game/lobby/vg_RoomInfo.h"

#include "engine/reflect/Registry.h"
#include "engine/ui/Text.h"
#include "game/core/PropertiesKeys.h"
#include "game/core/TextFormat.h"
#include "game/lobby/vg_Lobby.h"

namespace orva::game {

namespace {

const net::Value& Prop(const net::RoomInfo& r, std::string_view key) {
    // Static, so the reference returned for a missing key stays valid after the call. A found
    // value refers into r and lives only as long as r does.
    static const net::Value none;
    auto it = r.customProperties.find(std::string(key));
    return it == r.customProperties.end() ? none : it->second;
}

bool HasFreeSlot(const net::RoomInfo& r) {
    // A maxPlayers of 0 means no limit. Otherwise 7 of 8 is free and 8 of 8 is full.
    return r.maxPlayers == 0 || r.playerCount < r.maxPlayers;
}

void Set(const engine::Handle<engine::ui::Text>& t, const std::string& s) {
    if (t) t->setText(s);
}

}  // namespace

void vg_RoomInfo::GetInfo(const net::RoomInfo& room) {
    cacheInfo = room;
    Set(RoomNameText, room.name);
    Set(MapNameText, Prop(room, PropertiesKeys::CustomSceneName).asString());
    Set(GameModeText, Prop(room, PropertiesKeys::GameModeKey).asString());
    Set(PlayersText, Format("{0}/{1}", room.playerCount, room.maxPlayers));
    Set(MaxKillText, Format("{0} Kills", Prop(room, PropertiesKeys::RoomMaxKills).asInt()));
    Set(PingText, Format("{0} ms", Prop(room, PropertiesKeys::MaxPing).asInt()));
    if (PrivateUI) PrivateUI->SetActive(!Prop(room, PropertiesKeys::RoomPassworld).asString().empty());
    bool free = HasFreeSlot(room);
    if (JoinButton) JoinButton->SetActive(free);
    if (FullText) FullText->SetActive(!free);
}

void vg_RoomInfo::JoinRoom() {
    // A lobby set on the entry takes precedence over the global instance.
    vg_Lobby* lobby = Lobby ? Lobby.get() : vg_Lobby::Instance();
    if (!lobby) return;
    // The limit itself is refused: with a limit of 200, a ping of 199 passes and 200 brings up the
    // message.
    if (lobby->CurrentPing() >= Prop(cacheInfo, PropertiesKeys::MaxPing).asInt()) {
        if (lobby->MaxPingMessageUI) lobby->MaxPingMessageUI->SetActive(true);
        return;
    }
    if (Prop(cacheInfo, PropertiesKeys::RoomPassworld).asString().empty()) {
        lobby->ShowFade();
        lobby->JoinListedRoom(cacheInfo.name);
    } else {
        lobby->CheckRoomPassword(cacheInfo);
    }
}

void vg_RoomInfo::Bind() {
    using R = vg_RoomInfo;
    reflect::Register<R>("vg_RoomInfo")
        .base<engine::Component>()
        .field("RoomNameText", &R::RoomNameText)
        .field("MapNameText", &R::MapNameText)
        .field("PlayersText", &R::PlayersText)
        .field("GameModeText", &R::GameModeText)
        .field("PingText", &R::PingText)
        .field("MaxKillText", &R::MaxKillText)
        .field("JoinButton", &R::JoinButton)
        .field("FullText", &R::FullText)
        .field("PrivateUI", &R::PrivateUI)
        .method("JoinRoom", &R::JoinRoom);
}

}  // namespace orva::game
