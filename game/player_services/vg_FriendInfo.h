// vg_FriendInfo.h -- one row of the friend list: name, online tag and, when the friend is in a room,
// the button that joins it.
#pragma once

#include <string>
#include <vector>

#include "engine/core/Color.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "net/client/RoomCallbacks.h"

namespace orva::engine::ui {
class Image;
class Text;
}  // namespace orva::engine::ui

namespace orva::game {

class vg_FriendInfo : public engine::Component {
  public:
    static void Bind();
    template <class T>
    using H = engine::Handle<T>;

    H<engine::ui::Text> NameText, StatusText;
    H<engine::ui::Image> StatusImage;
    H<engine::GameObject> JoinButton;
    engine::Color OnlineColor{0, 0.9f, 0, 0.9f}, OffLineColor{0.9f, 0, 0, 0.9f};
    std::string OffLineText = "OFFLINE", OnlineText = "ONLINE";

    std::string roomName;
    net::FriendInfo cacheInfo;

    void GetInfo(const net::FriendInfo& record);
    // False (and the row destroys itself) when the friend is not in the answer.
    bool RefreshInfo(const std::vector<net::FriendInfo>& records);
    void UpdateStatusUI(bool online);
    const net::FriendInfo* FindMe(const std::vector<net::FriendInfo>& records) const;
    void JoinRoom();
    void Remove();
};

}  // namespace orva::game
