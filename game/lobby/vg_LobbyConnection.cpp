// vg_LobbyConnection.cpp -- vg_Lobby's connection to the relay, region choice and the room list.
#include <algorithm>
#include <cctype>
#include <filesystem>

#include "engine/assets/Assets.h"
#include "engine/assets/SceneManager.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/World.h"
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
#include "net/client/NetworkSession.h"
#include "net/client/RegionPinger.h"

namespace orva::game {

using engine::ui::Text;
using K = PropertiesKeys;
using namespace lobby_detail;

// ---------------------------------------------------------------- connection

void vg_Lobby::ConnectNetwork() {
    net::RoomClient* c = Client();
    if (!c || c->isConnected()) return;
    // The nickname doubles as the user id for authentication, so the player's name has to be set
    // on the client before this runs.
    c->setAuthUserId(c->nickName());
    ShowLoading(vg_GameTexts::ConnectingToGameServer, -1);
    // A region chosen before the first connection has been waiting in PendingRegion. The flag goes
    // up first because ChangeServerCloud would otherwise only store the index again and return
    // without connecting.
    if (PendingRegion != -1) {
        FirstConnectionMade = true;
        ChangeServerCloud(PendingRegion);
        return;
    }
    if (vg_GameData* d = vg_GameData::Instance()) c->setAppVersion(d->GameVersion);
    // With no stored preference this gives the name of DefaultServer, so the regions are measured
    // only when the resulting name is empty or `none`.
    std::string region = Prefs::GetString(K::PreferredRegion, std::string(EnumName(DefaultServer)));
    if (region.empty() || region == EnumName(SeverRegionCode::none)) {
        // The flag stays up while the pings run, so another call during that time does not start a
        // second measurement beside the first.
        if (!measuringRegions_) StartTask(ConnectToBestRegion());
        return;
    }
    c->setRegion(region);
    // False means that the attempt could not be started at all; a connection that ends later is
    // reported through onDisconnected.
    if (!net::NetworkSession::Of(world()).ConnectUsingSettings()) ShowConnectFailure(region);
}

// No region is fixed: ping every region that has its own relay and connect to the nearest. The choice
// is shown but not stored, so the next start measures again.
engine::Task vg_Lobby::ConnectToBestRegion() {
    net::NetworkSession& session = net::NetworkSession::Of(world());
    if (!session.attached() || !session.connector()) {
        ShowConnectFailure("(best)");
        co_return;
    }
    std::vector<std::string> regions = RegionConfig::Current().Regions();
    std::string chosen;
    if (regions.empty()) {
        // Every region shares one relay, so there is nothing to compare.
        chosen = std::string(EnumName(SeverRegionCode::eu));
        world().log().Info("Lobby: no region has its own relay; using region " + chosen);
    } else {
        measuringRegions_ = true;
        net::RegionPinger::Options options;
        if (vg_GameData* d = vg_GameData::Instance()) options.appVersion = d->GameVersion;
        net::RegionPinger pinger(
            regions, session.connector(),
            [this] {
                // The client is looked up at each reading rather than captured, because the
                // pinging spans many frames and the client may be gone by then; the clock then
                // reads 0.
                net::RoomClient* c = Client();
                return c ? c->clockMs() : 0.0;
            },
            options);
        // The pinger advances one step per frame, so the scene keeps running while the answers
        // come in.
        while (!pinger.done()) {
            co_await engine::NextFrame();
            pinger.update();
        }
        measuringRegions_ = false;
        chosen = pinger.best();
        world().log().Info("Lobby: region pings: " + pinger.summary() +
                           (chosen.empty() ? "; none answered" : "; connecting to " + chosen));
        if (chosen.empty()) {
            ShowConnectFailure("(best)");
            co_return;
        }
    }
    // Frames may have passed since the task began: the client is fetched again, and a connection
    // made in the meantime is left as it is.
    net::RoomClient* c = Client();
    if (!c || c->isConnected()) co_return;
    if (vg_GameData* d = vg_GameData::Instance()) c->setAppVersion(d->GameVersion);
    c->setRegion(chosen);
    ShowRegion(chosen);
    if (!session.ConnectUsingSettings()) ShowConnectFailure(chosen);
}

// Puts the drop-down on the region with this name; an unknown name or `none` leaves it unchanged.
// The value is set without notifying, so that showing a region is not taken for the player
// choosing one.
void vg_Lobby::ShowRegion(const std::string& region) {
    if (!ServersDropdown) return;
    for (const EnumEntry& e : EnumEntries<SeverRegionCode>())
        if (e.name == region && e.name != EnumName(SeverRegionCode::none))
            ServersDropdown->SetValueWithoutNotify(IndexOfRegion(static_cast<SeverRegionCode>(e.value)));
}

// No transport could be opened: the same notice as a lost connection, so the player can retry.
void vg_Lobby::ShowConnectFailure(const std::string& region) {
    world().log().Warning("Lobby: cannot reach the room service of region " + region);
    Show(FadeImage, false);
    Show(LoadingScreen, false);
    loadingShown_ = false;
    Show(DisconnectCauseUI, true);
    SetText(DisconnectCauseText, Format(vg_GameTexts::DisconnectCause, "Unreachable"));
}

void vg_Lobby::onConnected() {
    // From now on ChangeServerCloud has a connection to close first, instead of just remembering
    // the choice.
    FirstConnectionMade = true;
    if (net::RoomClient* c = Client()) {
        world().log().Info("Connected to region: " + c->region());
        c->joinLobby();
    }
}

// Brings up the main menu each time the lobby is entered: after the first connection, after a
// region change and after a room that had to be left.
void vg_Lobby::onJoinedLobby() {
    FadeIn(2.0f);
    ChangeWindow(MainMenuWindow, kMainPanel);
    ShowLoading({}, 2);
    vg_GameData* data = vg_GameData::Instance();
    // ChatLive also counts a connection still being made, so coming back to the lobby does not
    // start a second login.
    if (Chat && !ChatLive() && data && data->UseLobbyChat) ChatConnect();
    if (net::RoomClient* c = Client()) {
        std::vector<net::RoomInfo> list;
        for (const auto& [name, info] : c->roomList()) list.push_back(info);
        ServerList(list);
    }
}

// Splits on the code: Ok is a disconnect that was asked for and shows no notice, while any other
// code clears the loading screens and tells the player the cause.
void vg_Lobby::onDisconnected(net::ErrorCode code, const std::string& reason) {
    if (code == net::ErrorCode::Ok) {
        if (AppQuit) {
            world().log().Info("Disconnected while quitting");
        } else if (PendingRegion != -1 && serverchangeRequested) {
            world().log().Info("Disconnected to change region");
            // Second half of a region change: the old connection is closed, so this call gets past
            // the disconnect branch and connects to the new region.
            ChangeServerCloud(PendingRegion);
        } else {
            world().log().Info("Disconnected");
        }
        return;
    }
    Show(FadeImage, false);
    Show(LoadingScreen, false);
    loadingShown_ = false;
    std::string cause = std::string(net::ErrorText(code));
    world().log().Warning("Disconnected: " + cause + (reason.empty() ? "" : " (" + reason + ")"));
    Show(DisconnectCauseUI, true);
    SetText(DisconnectCauseText, Format(vg_GameTexts::DisconnectCause, cause));
}

// A change made while connected passes through here twice. With id 2, the first call stores
// PendingRegion = 2 and schedules the disconnect; onDisconnected then calls again with 2, and this
// time the region is set, PendingRegion returns to -1 and the connection starts.
void vg_Lobby::ChangeServerCloud(int id) {
    net::RoomClient* c = Client();
    if (!c) return;
    if (c->isConnected() && FirstConnectionMade) {
        serverchangeRequested = true;
        ChangeWindow(kRegionWindow);
        ShowLoading(vg_GameTexts::ConnectingToGameServer, -1);
        SetWindow(kMainPanel, false);
        // Must be stored before the disconnect happens, because onDisconnected reads it to tell a
        // region change from an ordinary disconnect.
        PendingRegion = id;
        StartTask(DisconnectLater(0.2f));
        return;
    }
    if (c->isConnected()) return;
    if (AppId.empty()) {
        world().log().Warning("Lobby: no room service application id is configured");
        return;
    }
    // Before the first connection the choice is only remembered; ConnectNetwork picks it up from
    // PendingRegion.
    if (!FirstConnectionMade) {
        PendingRegion = id;
        serverchangeRequested = true;
        return;
    }
    serverchangeRequested = false;
    std::string region(EnumName(RegionOfIndex(id)));
    if (region.empty()) {
        world().log().Warning("Lobby: no region at index " + std::to_string(id));
        return;
    }
    if (vg_GameData* d = vg_GameData::Instance()) c->setAppVersion(d->GameVersion);
    c->setRegion(region);
    // Cleared before connecting, so that a later requested disconnect is not mistaken for another
    // region change.
    PendingRegion = -1;
    // The preference is written only once the attempt has started, so a region that cannot be
    // tried does not replace the stored one.
    if (net::NetworkSession::Of(world()).ConnectUsingSettings())
        Prefs::SetString(K::PreferredRegion, region);
    else
        ShowConnectFailure(region);
}

engine::Task vg_Lobby::DisconnectLater(float seconds) {
    co_await engine::WaitForSeconds(seconds);
    // The client is fetched after the wait, since it may have gone during it.
    if (net::RoomClient* c = Client()) {
        c->disconnect();
    }
}

// ---------------------------------------------------------------- room list

void vg_Lobby::onRoomListUpdate(const std::vector<net::RoomInfo>&) {
    net::RoomClient* c = Client();
    if (!c) return;
    // The list is rebuilt whole from the client's own map rather than patched with the reported
    // changes; rooms marked as removed are left out.
    std::vector<net::RoomInfo> list;
    for (const auto& [name, info] : c->roomList())
        if (!info.removed) list.push_back(info);
    ServerList(list);
}

void vg_Lobby::ServerList(const std::vector<net::RoomInfo>& roomList) {
    // The old entries go at once, before new ones with the same room names are made, so a lookup
    // by name cannot find a stale one.
    for (GO& entry : CacheRoomList)
        if (entry) engine::DestroyImmediate(entry.get());
    CacheRoomList.clear();
    if (roomList.empty()) {
        SetText(NoRoomText, std::string(vg_GameTexts::NoRoomsCreated));
        return;
    }
    SetText(NoRoomText, "");
    if (!RoomInfoTemplate) {
        world().log().Error("Lobby: no room entry template");
        return;
    }
    for (const net::RoomInfo& room : roomList) {
        // Without a list panel the entries are created with no parent.
        engine::Transform* parent = RoomListPanel ? RoomListPanel->transform() : nullptr;
        engine::GameObject* go = engine::Instantiate(RoomInfoTemplate.get(), parent);
        if (!go) continue;
        go->setName(room.name);  // one entry per room, found by the room's name
        go->SetActive(true);
        if (auto* info = go->GetComponent<vg_RoomInfo>()) {
            // The back pointer is set before GetInfo, so the entry already knows its lobby when it
            // is filled.
            info->Lobby = this;
            info->GetInfo(room);
        }
        // What is recorded here is what the next call destroys; an entry left out would stay on
        // screen.
        CacheRoomList.push_back(go);
    }
}
}  // namespace orva::game
