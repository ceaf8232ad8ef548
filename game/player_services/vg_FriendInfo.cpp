/*
 * Shows one friend in the list and carries out its two buttons. The row's identity is the name of
 * its game object, which has to equal the friend's userId: RefreshInfo finds its record by it, and
 * Remove passes it on. GetInfo writes a record to the row and keeps the room name for JoinRoom.
 * Both buttons look up vg_FriendList in the world when pressed.
 */
#include "game/player_services/vg_FriendInfo.h"

#include "engine/core/World.h"
#include "engine/reflect/Registry.h"
#include "engine/ui/Image.h"
#include "game/account/AccountUi.h"
#include "game/player_services/vg_FriendList.h"
#include "net/RoomSecret.h"
#include "net/client/RoomClient.h"

namespace orva::game {

void vg_FriendInfo::GetInfo(const net::FriendInfo& record) {
    cacheInfo = record;
    ui::SetText(NameText, record.userId);
    UpdateStatusUI(record.isOnline);
    // An empty room name means there is nothing to join, so the button is hidden.
    ui::Show(JoinButton, !record.roomName.empty());
    roomName = record.roomName;
}

// The result points into records, so it is valid only while that vector lives unchanged.
// RefreshInfo uses it at once, and GetInfo copies what it needs.
const net::FriendInfo* vg_FriendInfo::FindMe(const std::vector<net::FriendInfo>& records) const {
    for (const auto& r : records)
        if (r.userId == gameObject()->name()) return &r;
    return nullptr;
}

bool vg_FriendInfo::RefreshInfo(const std::vector<net::FriendInfo>& records) {
    const net::FriendInfo* me = FindMe(records);
    if (!me) {
        world().Destroy(gameObject());
        return false;
    }
    GetInfo(*me);
    return true;
}

void vg_FriendInfo::UpdateStatusUI(bool online) {
    // The brackets are added here, so OnlineText "ONLINE" is shown as "[ONLINE]".
    ui::SetText(StatusText, "[" + (online ? OnlineText : OffLineText) + "]");
    if (StatusImage) StatusImage->color = online ? OnlineColor : OffLineColor;
}

void vg_FriendInfo::JoinRoom() {
    // The name comes from the last record received, so the friend may have left that room since.
    if (roomName.empty()) return world().log().Info("This room doesn't exits more");
    auto* list = world().FindObjectOfType<vg_FriendList>(true);
    net::RoomClient* c = list ? list->Client() : nullptr;
    // A friend's room without a password; a private room is refused by the service.
    if (c) c->joinRoom(roomName, net::RoomJoinSecret(roomName, ""));
}

void vg_FriendInfo::Remove() {
    // The row does not destroy itself here; the list drops the name, saves, and asks its UI to
    // update.
    if (auto* list = world().FindObjectOfType<vg_FriendList>(true)) list->RemoveFriend(gameObject()->name());
}

void vg_FriendInfo::Bind() {
    using I = vg_FriendInfo;
    reflect::Register<I>("vg_FriendInfo")
        .base<engine::Component>()
        .field("NameText", &I::NameText)
        .field("StatusText", &I::StatusText)
        .field("StatusImage", &I::StatusImage)
        .field("JoinButton", &I::JoinButton)
        .field("OnlineColor", &I::OnlineColor)
        .field("OffLineColor", &I::OffLineColor)
        .field("OffLineText", &I::OffLineText)
        .field("OnlineText", &I::OnlineText)
        .method("JoinRoom", &I::JoinRoom)
        .method("Remove", &I::Remove);
}

}  // namespace orva::game
