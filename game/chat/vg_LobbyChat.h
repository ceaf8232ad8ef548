// vg_LobbyChat.h -- the lobby's chat panel: binds LobbyChatController to the scene's widgets, the
// networking client's callback list and the frame.
#pragma once

#include <map>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Task.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "game/chat/LobbyChatController.h"
#include "game/chat/LobbyChatView.h"
#include "net/client/RoomCallbacks.h"
#include "net/client/RoomClient.h"

namespace orva::game {

class vg_LobbyChat : public engine::Component,
                     public net::ConnectionCallbacks,
                     private LobbyChatView,
                     public LobbyChatController {
  public:
    static void Bind();
    vg_LobbyChat();

    // Where the chat service is, for every lobby chat of the current world (the application sets
    // the port of an embedded service here); the defaults are the shipped ones.
    static LobbyChatSettings& ServiceSettings();

    // ---- scene references (designer settings) ----
    engine::Handle<engine::GameObject> ChatRoot;
    engine::Handle<engine::GameObject> ChatButton;
    engine::Handle<engine::ui::RectTransform> ChatPanel;
    engine::Handle<engine::ui::InputField> InputFieldChat;
    engine::Handle<engine::ui::Text> CurrentChannelText;
    engine::Handle<engine::ui::Text> ChannelText;
    // The animator sliding the panel; its bool "show" is set through the animator's "SetBool".
    engine::Handle<engine::Component> ChatAnimator;
    std::map<std::string, engine::Handle<engine::ui::Toggle>> channelToggles;  // no tabs are created
    engine::Handle<engine::GameObject> Title;
    engine::Handle<engine::ui::Text> StateText;
    engine::Handle<engine::ui::Text> UserIdText;

    // ---- run-time state (life of the lobby scene) ----
    bool isShow = false;      // the panel is slid in
    bool subscribed = false;  // registered with the networking client's callback list

    // ---- called by the lobby ----
    void Connect(const std::string& version);
    void Disconnect();

    // ---- the panel's controls ----
    void SetShow();
    void OnEnterSend();
    void OnClickSend();

    // ---- lifecycle ----
    void Start() override;
    void Update() override;
    void OnDestroy() override;

  private:
    engine::Task StartRoutine();
    std::string NickName();
    net::RoomClient* NetworkClient();

    // LobbyChatView
    void SetStateText(const std::string& text) override;
    void SetUserIdText(const std::string& text) override;
    void SetChannelText(const std::string& text) override;
    void SetCurrentChannelText(const std::string& text) override;
    std::string GetCurrentChannelText() const override;
    void ShowStateText(bool shown) override;
    void ShowChatPanel(bool shown) override;
    void ShowChatButton(bool shown) override;
    void LogInfo(const std::string& text) override;
    void LogWarning(const std::string& text) override;
    void LogError(const std::string& text) override;
};

}  // namespace orva::game
