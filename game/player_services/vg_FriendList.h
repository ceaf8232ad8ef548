// vg_FriendList.h -- the friend names of the lobby: kept with the account (on the device for guests),
// looked up every second on the room service (online, in which room) while in the lobby.
#pragma once

#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "net/client/RoomCallbacks.h"

namespace orva::engine::ui {
class InputField;
}

namespace orva::net {
class RoomClient;
}

namespace orva::game {

class vg_DataBase;
class vg_FriendListUI;

class vg_FriendList : public engine::Component,
                      public net::ConnectionCallbacks,
                      public net::LobbyCallbacks,
                      public net::MatchmakingCallbacks {
  public:
    static void Bind();
    template <class T>
    using H = engine::Handle<T>;

    // Designer settings.
    int MaxFriendsCount = 25;
    char splitChar = '/';
    H<vg_FriendListUI> FriendUI;
    H<engine::ui::InputField> FriendNameInput;  // the field the add button reads

    // Life of the lobby scene.
    std::vector<std::string> Friends;  // nick names, possibly the placeholder "Null"
    bool WaitForEvent = false;
    std::vector<net::FriendInfo> FriendList;  // the room service's last answer
    H<vg_DataBase> DataBase;

    static constexpr const char* kPlaceholder = "Null";

    void AddFriend();                         // the add button: validated, from FriendNameInput
    void AddFriend(const std::string& name);  // without checks
    void RemoveFriend(const std::string& name);
    void SaveFriends();
    void GetFriendsStore();
    void UpdateList();
    std::string SaveKey() const;
    net::RoomClient* Client() const;

    void onJoinedLobby() override;
    void onJoinedRoom() override;
    void onDisconnected(net::ErrorCode code, const std::string& reason) override;
    void onFriendListUpdate(const std::vector<net::FriendInfo>& list) override;

    void Awake() override;
    void Start() override;
    void OnDisable() override;
    void OnDestroy() override;

  private:
    void AskService();
    void DropPlaceholder();
    void StartUpdates();
    void Unsubscribe();
    engine::Task SaveTask();
    std::string JoinedNames() const;
    engine::Task AttachTask();
    bool subscribed_ = false;
    bool saving_ = false, savePending_ = false;  // a friend-list save is out; another one is due
};

}  // namespace orva::game
