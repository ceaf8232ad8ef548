// LoginUserInfo.cpp -- the account record and the error-code messages.
#include "game/account/LoginUserInfo.h"

#include "game/account/vg_DataBaseUtils.h"

namespace orva::game {

// Sends the running totals, not the result of one match, so SetNewData has to come first.
http::HttpForm& LoginUserInfo::AddData(http::HttpForm& form) const {
    form.emplace_back("kills", std::to_string(Kills));
    form.emplace_back("deaths", std::to_string(Deaths));
    form.emplace_back("score", std::to_string(Score));
    return form;
}

// The arguments are added to the totals: with Score 100, a call with score 20 leaves 120.
void LoginUserInfo::SetNewData(int score, int kills, int deaths) {
    Score += score;
    Kills += kills;
    Deaths += deaths;
}

void LoginUserInfo::SetFriends(const std::string& line) {
    if (line.empty()) return;
    // Replaces the old list. "a//b" gives three entries, the middle one empty.
    FriendList = SplitKeepEmpty(line, '/');
}

// The switch has no default, which lets a compiler warn when a new code gets no text here.
std::string LoginErrorMessage(LoginErrorCode code) {
    switch (code) {
        case LoginErrorCode::UserNotExist:
            return "User with this name not exist";
        case LoginErrorCode::PasswordIncorrect:
            return "Password is incorrect!";
        case LoginErrorCode::UserAlreadyRegister:
            return "User with this name already exist";
        case LoginErrorCode::InvalidEmail:
            return "Invalid email address please type a valid email.";
        case LoginErrorCode::EmailExist:
            return "The email is already taken, please try new.";
        case LoginErrorCode::EmailNotSend:
            return "Email can't be send.";
        case LoginErrorCode::NotActive:
            return "Your account is not active yet, verify your email to active.";
        case LoginErrorCode::UserNotFound:
            return "User not found, have you sign out?";
        case LoginErrorCode::UserAndEmailNotFound:
            return "User or email is not found, or they are not of the same account.";
        case LoginErrorCode::NoUserInRanking:
            return "";
    }
    // Reached only by a value outside the named codes, which a cast from int can produce.
    return "";
}

// nullopt tells the caller that the answer is ordinary text rather than an error code.
std::optional<std::string> LoginErrorText(const std::string& answer) {
    int code = 0;
    if (!TryParseInt(answer, code)) return std::nullopt;
    // The range is checked before the cast, so other numbers get the generic text: "42" becomes
    // "Error code not define: 42".
    if (code >= 1 && code <= 10) return LoginErrorMessage(static_cast<LoginErrorCode>(code));
    return "Error code not define: " + answer;
}

}  // namespace orva::game
