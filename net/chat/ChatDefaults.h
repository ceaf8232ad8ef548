// ChatDefaults.h -- the shipped lobby chat settings, shared by the game's configuration and the servers.
#pragma once

#include <string>
#include <vector>

namespace orva::net::chat {

inline const char* const kDefaultChatAppId = "orva-lobby-chat";
inline const std::vector<std::string> kDefaultChatChannels = {"Lobby"};
constexpr int kDefaultChatHistoryLength = 20;
constexpr int kDefaultChatPort = 5056;

}  // namespace orva::net::chat
