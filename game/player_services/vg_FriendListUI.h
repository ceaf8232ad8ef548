// vg_FriendListUI.h -- draws the friend list: one row per friend (online ones first when sorted), the
// online count, and short messages.
#pragma once

#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "net/client/RoomCallbacks.h"

namespace orva::engine::ui {
class Text;
}

namespace orva::game {

class vg_FriendInfo;
class vg_FriendList;

class vg_FriendListUI : public engine::Component {
  public:
    static void Bind();
    template <class T>
    using H = engine::Handle<T>;

    // Designer settings.
    bool SortOnline = true;
    H<engine::GameObject> FriendUITemplate, PanelList, Panel;
    H<engine::ui::Text> FriendsCountText, ConnectFriendsText, LogText, ArrowText;

    // Life of the lobby scene.
    std::vector<H<vg_FriendInfo>> cacheFriendsInfo;
    int OnlineCount = 0;
    bool onlineFirst = true, isShow = false;
    H<vg_FriendList> FriendManager;

    void SetShow();
    void UpdateFriendList(bool instance);
    void InstanceFriend(const std::vector<net::FriendInfo>& records);
    void UpdateCount(const std::vector<net::FriendInfo>& records);
    void CleanCacheList();
    void SetOnlineFirst(bool first);
    void ChangeOnlineFirst();
    void ShowLog(const std::string& log);
    void HideLog();
    bool hasThisFriend(const std::string& fname) const;

    void Start() override;

  private:
    bool OutsideRoom() const;
    void ShowArrow();
};

}  // namespace orva::game
