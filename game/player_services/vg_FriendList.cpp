/*
 * Keeps the player's friend names, stores them and polls the relay for who is online. Friends
 * holds the names, while FriendList holds the relay's last answer about them. Once the networking
 * client exists, AttachTask subscribes to its callbacks; entering the lobby loads the names and
 * starts a poll each second, and joining a room or losing the connection stops it. Answers arrive
 * in onFriendListUpdate, which refreshes the UI. Names are saved to the account when signed in,
 * otherwise to Prefs.
 */
#include "game/player_services/vg_FriendList.h"

#include <algorithm>

#include "engine/core/World.h"
#include "engine/reflect/Registry.h"
#include "engine/ui/InputField.h"
#include "game/account/AccountRequests.h"
#include "game/account/AccountWeb.h"
#include "game/account/vg_DataBase.h"
#include "game/account/vg_LoginProDataBase.h"
#include "game/core/Prefs.h"
#include "game/player_services/vg_FriendListUI.h"
#include "net/client/NetworkSession.h"

namespace orva::game {

namespace marker = net::account::marker;

// Null until the session is attached, so callers test the result each time instead of keeping the
// pointer.
net::RoomClient* vg_FriendList::Client() const {
    net::NetworkSession& session = net::NetworkSession::Of(const_cast<vg_FriendList*>(this)->world());
    return session.attached() ? &session.client() : nullptr;
}

void vg_FriendList::Awake() {
    DataBase = vg_DataBase::Instance();
    if (!FriendUI) FriendUI = world().FindObjectOfType<vg_FriendListUI>(true);
}

void vg_FriendList::Start() {
    StartTask(AttachTask());
}

engine::Task vg_FriendList::AttachTask() {
    // The lobby makes the networking client on its first frames.
    while (!Client()) co_await engine::NextFrame();
    net::RoomClient* c = Client();
    c->addCallbackTarget(this);
    subscribed_ = true;
    // The client may have connected before this component subscribed, in which case onJoinedLobby
    // could already have passed; the updates are then started from here.
    if (c->isConnected() && !c->inRoom()) StartUpdates();
}

void vg_FriendList::StartUpdates() {
    GetFriendsStore();
    // The old timer is cancelled first because this runs on every return to the lobby, and a
    // second repeating call would double the requests.
    CancelInvoke("UpdateList");
    InvokeRepeating("UpdateList", 1, 1);
}

// Both OnDisable and OnDestroy come here; subscribed_ makes the second call do nothing.
void vg_FriendList::Unsubscribe() {
    if (!subscribed_) return;
    if (net::RoomClient* c = Client()) c->removeCallbackTarget(this);
    subscribed_ = false;
}

void vg_FriendList::OnDisable() {
    Unsubscribe();
}

void vg_FriendList::OnDestroy() {
    Unsubscribe();  // the client must never call a destroyed component
}

void vg_FriendList::onJoinedLobby() {
    StartUpdates();
}

void vg_FriendList::onJoinedRoom() {
    CancelInvoke("UpdateList");
}

void vg_FriendList::onDisconnected(net::ErrorCode, const std::string&) {
    CancelInvoke("UpdateList");
}

// The nickname in front gives each nickname on a device its own list. Without a client the key is
// the bare suffix.
std::string vg_FriendList::SaveKey() const {
    net::RoomClient* c = Client();
    return (c ? c->nickName() : std::string()) + "QJFriendList";
}

void vg_FriendList::GetFriendsStore() {
    // Loaded afresh each time: the names would otherwise double on every return to the lobby.
    Friends.clear();
    if (DataBase && DataBase->isSignedIn()) {
        Friends = DataBase->LocalUser->FriendList;
    } else {
        std::string line = Prefs::GetString(SaveKey(), kPlaceholder);
        // JoinedNames joins with "/", which splitChar has to match. For "ann/bob" the first cut is
        // 3 and gives "ann"; at becomes 4, no further cut is found, and the rest, "bob", ends the
        // loop. An empty line adds nothing.
        for (size_t at = 0; !line.empty();) {
            size_t cut = line.find(splitChar, at);
            Friends.push_back(line.substr(at, cut == std::string::npos ? std::string::npos : cut - at));
            if (cut == std::string::npos) break;
            at = cut + 1;
        }
    }
    if (Friends.empty()) return world().log().Info("No friends saved");
    AskService();
    if (FriendUI) FriendUI->UpdateFriendList(true);
}

// A list of one is left alone, so a lone placeholder stays. Beside real names up to two
// placeholders are removed, and only then is the list saved, so the poll that calls this each
// second does not save each time.
void vg_FriendList::DropPlaceholder() {
    if (Friends.size() <= 1) return;
    auto it = std::find(Friends.begin(), Friends.end(), kPlaceholder);
    if (it == Friends.end()) return;
    Friends.erase(it);
    if ((it = std::find(Friends.begin(), Friends.end(), kPlaceholder)) != Friends.end()) Friends.erase(it);
    SaveFriends();
}

void vg_FriendList::UpdateList() {
    net::RoomClient* c = Client();
    if (!c || !c->isConnected() || c->inRoom() || Friends.empty()) return;
    DropPlaceholder();
    AskService();
}

void vg_FriendList::AskService() {
    net::RoomClient* c = Client();
    if (!c || !c->isConnected() || c->inRoom()) return;
    // The relay refuses a look-up holding an empty name, so the empty pieces a stored line can keep
    // ("a//b") are not asked about.
    std::vector<std::string> names;
    for (const auto& f : Friends)
        if (!f.empty()) names.push_back(f);
    if (!names.empty()) c->findFriends(names);
}

// The checks come before any change, so a refused name leaves the list, the store and the input
// field as they were.
void vg_FriendList::AddFriend() {
    std::string name = FriendNameInput ? FriendNameInput->text() : std::string();
    auto log = [&](const char* t) {
        if (FriendUI) FriendUI->ShowLog(t);
    };
    net::RoomClient* c = Client();
    if (static_cast<int>(Friends.size()) > MaxFriendsCount) return log("Max friends reached!");
    if (name.empty()) return;
    if (FriendUI && FriendUI->hasThisFriend(name)) return log("Already has added this friend.");
    if (c && name == c->nickName()) return log("You can't add yourself.");
    AddFriend(name);
    AskService();
    if (FriendUI) FriendUI->UpdateFriendList(true);
    SaveFriends();
    // Makes the next answer pass true to UpdateFriendList even if it has as many records as the
    // last one.
    WaitForEvent = true;
    if (FriendNameInput) FriendNameInput->setText("");
}

// Appends without checks and without saving; the caller does both. RemoveFriend also uses it to
// put the placeholder in.
void vg_FriendList::AddFriend(const std::string& name) {
    Friends.push_back(name);
}

void vg_FriendList::RemoveFriend(const std::string& name) {
    auto it = std::find(Friends.begin(), Friends.end(), name);
    if (it == Friends.end()) return world().log().Info("This user doesn't exist");
    Friends.erase(it);
    // Saved before the placeholder is added, so in Prefs an emptied list is stored as an empty
    // line. The placeholder then keeps UpdateList from returning at its check for an empty list.
    SaveFriends();
    if (Friends.empty())
        AddFriend(kPlaceholder);
    else
        DropPlaceholder();
    AskService();
    if (FriendUI) FriendUI->UpdateFriendList(true);
    WaitForEvent = true;
}

std::string vg_FriendList::JoinedNames() const {
    std::string line;
    for (size_t i = 0; i < Friends.size(); ++i) line += (i ? "/" : "") + Friends[i];
    return line;
}

void vg_FriendList::SaveFriends() {
    if (!DataBase || !DataBase->isSignedIn()) return Prefs::SetString(SaveKey(), JoinedNames());
    // One save at a time, the newest list last: two in flight could be stored in either order.
    savePending_ = true;
    if (!saving_) StartTask(SaveTask());
}

engine::Task vg_FriendList::SaveTask() {
    vg_LoginProDataBase* d = vg_LoginProDataBase::Instance();
    // Leaves before saving_ is set, so a later save can start a new task.
    if (!d) co_return;
    saving_ = true;
    // Changes made during a wait are gathered into one more round: if two edits arrive while the
    // first line is being sent, the loop sends one further line holding both. It also ends when
    // the account is gone.
    while (savePending_ && DataBase && DataBase->LocalUser) {
        // Cleared before the line is built, so that a change during the wait sets it again and is
        // not lost.
        savePending_ = false;
        const std::string line = JoinedNames();
        http::HttpResponse r;
        co_await AccountWeb::Post(d->GetUrl(vg_LoginProDataBase::URLType::DataBase),
                                  AccountRequests::FriendList(*d, DataBase->LocalUser->LoginName, line), &r);
        if (r.transportError) {
            world().log().Error("Error: " + AccountWeb::ErrorText(r));
        } else if (AccountAnswers::Contains(r.body, marker::Saved) && DataBase && DataBase->LocalUser) {
            world().log().Info("Friend list save in database!");
            // Stores the line that was sent, not the present Friends, which may have changed
            // during the wait. The account is tested again above for the same reason.
            DataBase->LocalUser->SetFriends(line);
        } else {
            world().log().Info(r.body);
        }
    }
    saving_ = false;
}

void vg_FriendList::onFriendListUpdate(const std::vector<net::FriendInfo>& list) {
    // Has to be worked out before the new answer replaces the old one.
    const bool countChanged = list.size() != FriendList.size();
    FriendList = list;
    // Not asked again from here: each answer would bring the next request at once.
    if (FriendUI) FriendUI->UpdateFriendList(countChanged || WaitForEvent);
    WaitForEvent = false;
}

void vg_FriendList::Bind() {
    using F = vg_FriendList;
    reflect::Register<F>("vg_FriendList")
        .base<engine::Component>()
        .field("MaxFriendsCount", &F::MaxFriendsCount)
        .field("FriendUI", &F::FriendUI)
        .field("FriendNameInput", &F::FriendNameInput)
        .method("AddFriend", static_cast<void (F::*)()>(&F::AddFriend))
        .method("RemoveFriend", &F::RemoveFriend)
        .method("SaveFriends", &F::SaveFriends)
        .method("GetFriendsStore", &F::GetFriendsStore)
        .method("UpdateList", &F::UpdateList);
}

}  // namespace orva::game
