// LoginUserInfo.h -- one account record as the web service reports it, and the sign-in error codes.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "net/AccountProtocol.h"
#include "services/http/HttpClient.h"

namespace orva::game {

class LoginUserInfo {
  public:
    enum class Status { NormalUser = 0, Admin = 1, Moderator = 2, Banned = 3 };

    std::string LoginName;
    std::string NickName;
    int Kills = 0;
    int Deaths = 0;
    int Score = 0;
    int Coins = 0;
    int PlayTime = 0;  // seconds
    std::string IP;
    std::string SavedIP;
    int ID = 0;
    std::vector<std::string> FriendList;
    Status UserStatus = Status::NormalUser;

    // Appends "kills", "deaths", "score" (in that order) and returns the same form.
    http::HttpForm& AddData(http::HttpForm& form) const;
    // Adds the increments of one match (note the argument order).
    void SetNewData(int score, int kills, int deaths);
    // Refills FriendList from "a/b/c"; empty pieces are kept; an empty line changes nothing.
    void SetFriends(const std::string& line);
};

// The codes the service answers as bare numbers (net/AccountProtocol).
using LoginErrorCode = net::account::LoginErrorCode;

// The message the login screen shows for a code; "" for NoUserInRanking.
std::string LoginErrorMessage(LoginErrorCode code);
// What the login screen shows for an error answer: nullopt for a text that is not a whole number,
// the code's message, or "Error code not define: " + text for an unknown number.
std::optional<std::string> LoginErrorText(const std::string& answer);

}  // namespace orva::game
