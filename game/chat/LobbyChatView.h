// LobbyChatView.h -- what the lobby chat's controller needs of the lobby scene: the panel's widgets and
// the log.
#pragma once

#include <string>

namespace orva::game {

class LobbyChatView {
  public:
    virtual ~LobbyChatView() = default;
    virtual void SetStateText(const std::string& text) = 0;
    virtual void SetUserIdText(const std::string& text) = 0;
    virtual void SetChannelText(const std::string& text) = 0;
    virtual void SetCurrentChannelText(const std::string& text) = 0;
    virtual std::string GetCurrentChannelText() const = 0;
    virtual void ShowStateText(bool shown) = 0;
    virtual void ShowChatPanel(bool shown) = 0;
    virtual void ShowChatButton(bool shown) = 0;
    virtual void LogInfo(const std::string& text) = 0;
    virtual void LogWarning(const std::string& text) = 0;
    virtual void LogError(const std::string& text) = 0;
};

}  // namespace orva::game
