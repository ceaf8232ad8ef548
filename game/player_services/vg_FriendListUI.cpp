/*
 * Draws the friend records held by the friend manager as rows in a panel, together with an online
 * count and short messages. UpdateFriendList is the way in: it reads the manager's FriendList,
 * then either rebuilds the rows through InstanceFriend or lets the rows in cacheFriendsInfo
 * refresh themselves, and finally recounts. It draws only while the client is connected and
 * outside a room. A change of sort order goes through a full rebuild, because a refresh keeps the
 * cached rows in the order they have.
 */
#include "game/player_services/vg_FriendListUI.h"

#include "engine/assets/Assets.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/reflect/Registry.h"
#include "game/account/AccountUi.h"
#include "game/player_services/vg_FriendInfo.h"
#include "game/player_services/vg_FriendList.h"
#include "net/client/RoomClient.h"

namespace orva::game {

void vg_FriendListUI::Start() {
    // A manager set in the scene is kept; the search runs only when the field is empty.
    if (!FriendManager) FriendManager = world().FindObjectOfType<vg_FriendList>(true);
    onlineFirst = SortOnline;
    ui::SetText(LogText, "");
    ShowArrow();
    UpdateFriendList(true);
    net::RoomClient* c = FriendManager ? FriendManager->Client() : nullptr;
    if (!c || !c->isConnected()) ui::Show(Panel, false);
}

// No manager, no client and no connection all give false, so UpdateFriendList draws nothing in
// those cases.
bool vg_FriendListUI::OutsideRoom() const {
    net::RoomClient* c = FriendManager ? FriendManager->Client() : nullptr;
    return c && c->isConnected() && !c->inRoom();
}

void vg_FriendListUI::ShowArrow() {
    // The sort indicator: online friends first, or the answer's order.
    ui::SetText(ArrowText, onlineFirst ? "ONLINE FIRST" : "A-Z");
}

void vg_FriendListUI::SetShow() {
    isShow = !isShow;
    ui::Show(Panel, isShow);
}

// With instance false, a row whose RefreshInfo returns false leaves the cache, and no row is made
// for a friend who is new in the records. Only instance true creates rows.
void vg_FriendListUI::UpdateFriendList(bool instance) {
    if (!FriendManager || FriendManager->FriendList.empty() || !OutsideRoom()) return;
    const std::vector<net::FriendInfo>& records = FriendManager->FriendList;
    if (!instance) {
        std::vector<H<vg_FriendInfo>> kept;
        for (auto& row : cacheFriendsInfo)
            if (row && row->RefreshInfo(records)) kept.push_back(row);
        cacheFriendsInfo = std::move(kept);
    } else {
        InstanceFriend(records);
    }
    UpdateCount(records);
}

// The old rows go before the template is checked, so without a template the list ends up empty.
void vg_FriendListUI::InstanceFriend(const std::vector<net::FriendInfo>& records) {
    CleanCacheList();
    if (!FriendUITemplate) return;
    auto add = [&](const net::FriendInfo& f) {
        if (f.userId == vg_FriendList::kPlaceholder) return;
        engine::GameObject* row =
            engine::Instantiate(FriendUITemplate.get(), PanelList ? PanelList->transform() : nullptr);
        if (!row) return;
        // hasThisFriend compares against this object name, so it has to stay the plain userId.
        row->setName(f.userId);
        row->SetActive(true);
        if (auto* info = row->GetComponent<vg_FriendInfo>()) {
            info->GetInfo(f);
            cacheFriendsInfo.push_back(info);
        }
    };
    int online = 0;
    for (const auto& f : records)
        if (f.isOnline) ++online;
    // Two passes keep the answer's order inside each group: A offline, B online, C offline, D
    // online becomes B, D, A, C.
    if (onlineFirst) {
        for (const auto& f : records)
            if (f.isOnline) add(f);
        for (const auto& f : records)
            if (!f.isOnline) add(f);
    } else {
        for (const auto& f : records) add(f);
    }
    ui::SetText(ConnectFriendsText, std::to_string(onlineFirst ? online : 0));
}

void vg_FriendListUI::UpdateCount(const std::vector<net::FriendInfo>& records) {
    OnlineCount = 0;
    for (const auto& f : records)
        if (f.isOnline) ++OnlineCount;
    ui::SetText(FriendsCountText, std::to_string(OnlineCount) + "/" + std::to_string(records.size()));
}

void vg_FriendListUI::CleanCacheList() {
    for (auto& row : cacheFriendsInfo)
        if (row) world().DestroyImmediate(row->gameObject());
    cacheFriendsInfo.clear();
}

void vg_FriendListUI::SetOnlineFirst(bool first) {
    onlineFirst = first;
    ShowArrow();
    UpdateFriendList(true);
}

void vg_FriendListUI::ChangeOnlineFirst() {
    SetOnlineFirst(!onlineFirst);
}

void vg_FriendListUI::ShowLog(const std::string& log) {
    // Drops the hide still pending from an earlier message. Without this, a message shown 2 into
    // the earlier delay of 3 would be wiped after 1.
    CancelInvoke("HideLog");
    ui::SetText(LogText, log);
    Invoke("HideLog", 3);
}

void vg_FriendListUI::HideLog() {
    ui::SetText(LogText, "");
}

bool vg_FriendListUI::hasThisFriend(const std::string& fname) const {
    for (const auto& row : cacheFriendsInfo)
        if (row && row->gameObject()->name() == fname) return true;
    return false;
}

// Invoke and CancelInvoke name HideLog by string, so renaming it means changing those strings as
// well as the entry here.
void vg_FriendListUI::Bind() {
    using U = vg_FriendListUI;
    reflect::Register<U>("vg_FriendListUI")
        .base<engine::Component>()
        .field("SortOnline", &U::SortOnline)
        .field("FriendUITemplate", &U::FriendUITemplate)
        .field("PanelList", &U::PanelList)
        .field("Panel", &U::Panel)
        .field("FriendsCountText", &U::FriendsCountText)
        .field("ConnectFriendsText", &U::ConnectFriendsText)
        .field("LogText", &U::LogText)
        .field("ArrowText", &U::ArrowText)
        .field("FriendManager", &U::FriendManager)
        .method("SetShow", &U::SetShow)
        .method("ChangeOnlineFirst", &U::ChangeOnlineFirst)
        .method("HideLog", &U::HideLog);
}

}  // namespace orva::game
