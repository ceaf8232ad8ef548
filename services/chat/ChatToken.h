// ChatToken.h -- signed user-id tokens: whoever holds the secret (the account service) vouches for
// a user id, and the chat service checks the signature instead of trusting the claimed id.
#pragma once

#include <string>

namespace orva::services::chat {

// Hex token for (app, user) under `secret`.
std::string MakeChatToken(const std::string& secret, const std::string& app, const std::string& user);
// Constant-time check of a token made by MakeChatToken.
bool CheckChatToken(const std::string& secret, const std::string& app, const std::string& user,
                    const std::string& token);

}  // namespace orva::services::chat
