/*
 * Joins the chat controller to a scene: the component is both the controller and the view it draws
 * on, so the controller's output lands in the widget and log methods near the end. Start runs a
 * routine that hides the panel, waits for the game data and then either registers for connection
 * callbacks or switches the chat off. Update services the client, while Disconnect and OnDestroy
 * end the connection and the registration. The subscribed flag records whether that registration
 * is still in place.
 */
#include "game/chat/vg_LobbyChat.h"

#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/reflect/Registry.h"
#include "game/core/vg_GameData.h"
#include "net/client/NetworkSession.h"

namespace orva::game {

namespace {
struct LobbyChatStatics {
    LobbyChatSettings settings;
};

void SetShown(engine::GameObject* go, bool shown) {
    if (go) go->SetActive(shown);
}
}  // namespace

// The default settings are placeholders until StartRoutine or Connect copies in ServiceSettings.
vg_LobbyChat::vg_LobbyChat() : LobbyChatController(*this, LobbyChatSettings{}) {}

// Hands out a reference, so callers can change the settings in place. The component works on a
// copy and sees a change only when StartRoutine or Connect copies again.
LobbyChatSettings& vg_LobbyChat::ServiceSettings() {
    return engine::WorldStatic<LobbyChatStatics>::Get().settings;
}

// Null while the session is not attached, which is why the callers test the result before use.
net::RoomClient* vg_LobbyChat::NetworkClient() {
    net::NetworkSession& session = net::NetworkSession::Of(world());
    return session.attached() ? &session.client() : nullptr;
}

std::string vg_LobbyChat::NickName() {
    net::RoomClient* client = NetworkClient();
    return client ? client->nickName() : std::string();
}

void vg_LobbyChat::Start() {
    StartTask(StartRoutine());
}

engine::Task vg_LobbyChat::StartRoutine() {
    SetUserIdText("");
    SetStateText("");
    if (auto* t = UserIdText.get()) t->gameObject()->SetActive(true);
    ShowStateText(true);
    SetShown(Title.get(), true);
    // Panel and button stay hidden until the controller's OnConnected shows them.
    ShowChatPanel(false);
    ShowChatButton(false);
    SetSettings(ServiceSettings());
    // Without an application id the chat is switched off at once, before any waiting for game
    // data.
    if (Settings().appId.empty()) {
        SetShown(ChatRoot.get(), false);
        setEnabled(false);
        co_return;
    }
    while (!vg_GameData::isDataCached()) co_await engine::NextFrame();
    // Read only after the loop above has seen the data cached, since UseLobbyChat decides whether
    // the chat runs at all.
    vg_GameData* data = vg_GameData::Instance();
    if (data && data->UseLobbyChat) {
        if (net::RoomClient* client = NetworkClient()) {
            // The cast picks one base of this object. Removal uses the same cast, so that the
            // client is given the same pointer both times.
            client->addCallbackTarget(static_cast<net::ConnectionCallbacks*>(this));
            subscribed = true;
        } else {
            LogWarning("Lobby chat: no networking client in this world");
        }
    } else {
        SetShown(ChatRoot.get(), false);
        setEnabled(false);
    }
}

void vg_LobbyChat::Update() {
    Service();
}

void vg_LobbyChat::Connect(const std::string& version) {
    // Copied again because the shared settings may have changed since Start, and the controller
    // reads them while connecting.
    SetSettings(ServiceSettings());
    LobbyChatController::Connect(version, NickName());
}

void vg_LobbyChat::Disconnect() {
    LobbyChatController::Disconnect();
    // A disabled component keeps its registration here; OnDestroy removes it later.
    if (enabled() && subscribed) {
        if (net::RoomClient* client = NetworkClient())
            client->removeCallbackTarget(static_cast<net::ConnectionCallbacks*>(this));
        // Cleared so that OnDestroy does not remove the target a second time.
        subscribed = false;
    }
}

void vg_LobbyChat::OnDestroy() {
    LobbyChatController::Disconnect();
    // Unregistered whatever the enabled state: the client must never call a destroyed component.
    if (subscribed) {
        if (net::RoomClient* client = NetworkClient())
            client->removeCallbackTarget(static_cast<net::ConnectionCallbacks*>(this));
        subscribed = false;
    }
}

// Flips isShow even when no animator is set, so the flag follows the number of calls.
void vg_LobbyChat::SetShow() {
    isShow = !isShow;
    if (engine::Component* animator = ChatAnimator.get()) {
        // The animator is held as a plain component, so SetBool is called by name through
        // reflection, with the parameter name and its new value. A failed call is only logged.
        net::Value args[] = {net::Value("show"), net::Value(isShow)};
        std::string error;
        if (!animator->CallMethod("SetBool", args, nullptr, &error))
            LogError("Lobby chat: cannot set the panel animator: " + error);
    }
}

// Sends only while one of the two Enter keys is held; otherwise the typed text stays in the field.
void vg_LobbyChat::OnEnterSend() {
    engine::Input& input = engine::Input::Of(world());
    if (!input.GetKey(engine::KeyCode::Return) && !input.GetKey(engine::KeyCode::KeypadEnter)) return;
    OnClickSend();
}

void vg_LobbyChat::OnClickSend() {
    engine::ui::InputField* field = InputFieldChat.get();
    if (!field) return;
    std::string line = field->text();
    SendChatMessage(line);
    // Emptied whatever became of the line, so a rejected command has to be typed again.
    field->setText("");
}

// This and the other widget methods skip a handle that yields null, so the controller also works
// in a scene that sets only some of the widgets.
void vg_LobbyChat::SetStateText(const std::string& text) {
    if (auto* t = StateText.get()) t->setText(text);
}
void vg_LobbyChat::SetUserIdText(const std::string& text) {
    if (auto* t = UserIdText.get()) t->setText(text);
}
void vg_LobbyChat::SetChannelText(const std::string& text) {
    if (auto* t = ChannelText.get()) t->setText(text);
}
void vg_LobbyChat::SetCurrentChannelText(const std::string& text) {
    if (auto* t = CurrentChannelText.get()) t->setText(text);
}
std::string vg_LobbyChat::GetCurrentChannelText() const {
    auto* t = CurrentChannelText.get();
    // With no widget the text counts as empty, so help is appended to nothing.
    return t ? t->text() : std::string();
}
void vg_LobbyChat::ShowStateText(bool shown) {
    if (auto* t = StateText.get()) t->gameObject()->SetActive(shown);
}
void vg_LobbyChat::ShowChatPanel(bool shown) {
    if (auto* p = ChatPanel.get()) p->gameObject()->SetActive(shown);
}
void vg_LobbyChat::ShowChatButton(bool shown) {
    SetShown(ChatButton.get(), shown);
}
void vg_LobbyChat::LogInfo(const std::string& text) {
    world().log().Info(text);
}
void vg_LobbyChat::LogWarning(const std::string& text) {
    world().log().Warning(text);
}
void vg_LobbyChat::LogError(const std::string& text) {
    world().log().Error(text);
}

// Connect and Disconnect are bound to this class's versions, not the controller's, so that calls
// by name also refresh the settings, supply the nickname and drop the registration. The settings
// fields and other controller methods are bound directly from the base.
void vg_LobbyChat::Bind() {
    reflect::Register<vg_LobbyChat>("vg_LobbyChat")
        .base<engine::Component>()
        .field("ChannelsToJoinOnConnect", &LobbyChatController::ChannelsToJoinOnConnect)
        .field("HistoryLengthToFetch", &LobbyChatController::HistoryLengthToFetch)
        .field("selectedChannelName", &LobbyChatController::selectedChannelName)
        .field("ShowState", &LobbyChatController::ShowState)
        .field("ChatRoot", &vg_LobbyChat::ChatRoot)
        .field("ChatButton", &vg_LobbyChat::ChatButton)
        .field("ChatPanel", &vg_LobbyChat::ChatPanel)
        .field("InputFieldChat", &vg_LobbyChat::InputFieldChat)
        .field("CurrentChannelText", &vg_LobbyChat::CurrentChannelText)
        .field("ChannelText", &vg_LobbyChat::ChannelText)
        .field("ChatAnimator", &vg_LobbyChat::ChatAnimator)
        .field("Title", &vg_LobbyChat::Title)
        .field("StateText", &vg_LobbyChat::StateText)
        .field("UserIdText", &vg_LobbyChat::UserIdText)
        .field("TestLength", &LobbyChatController::TestLength)
        .method("Connect", &vg_LobbyChat::Connect)
        .method("Disconnect", &vg_LobbyChat::Disconnect)
        .method("isConnected", &LobbyChatController::isConnected)
        .method("hasLiveClient", &LobbyChatController::hasLiveClient)
        .method("SetShow", &vg_LobbyChat::SetShow)
        .method("OnEnterSend", &vg_LobbyChat::OnEnterSend)
        .method("OnClickSend", &vg_LobbyChat::OnClickSend)
        .method("SendChatMessage", &LobbyChatController::SendChatMessage)
        .method("ShowChannel", &LobbyChatController::ShowChannel)
        .method("PostHelpToCurrentChannel", &LobbyChatController::PostHelpToCurrentChannel);
}

}  // namespace orva::game
