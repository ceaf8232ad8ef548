/*
 * Shows the signed-in account's name and numbers, and handles changes of nick name and password.
 * Start fills the panel when an account is already signed in, and later changes arrive through the
 * OnUpdateData event while the panel is enabled; both routes end in Fill. ChangeName and
 * ChangePass check the input locally and report a refusal through SetLog. Only input that passes
 * starts NickTask or PassTask, which post the request and update the local data once the service
 * confirms.
 */
#include "game/player_services/vg_UserProfile.h"

#include "engine/core/World.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Text.h"
#include "game/account/AccountRequests.h"
#include "game/account/AccountUi.h"
#include "game/account/AccountWeb.h"
#include "game/account/vg_DataBase.h"
#include "game/account/vg_LoginProDataBase.h"
#include "game/core/TextFormat.h"

namespace orva::game {

namespace marker = net::account::marker;

namespace {
using URLType = vg_LoginProDataBase::URLType;
}

void vg_UserProfile::Start() {
    DataBase = vg_DataBase::Instance();
    // The account may have signed in before this panel started, in which case the update event has
    // already passed and the texts must be filled here.
    if (DataBase && DataBase->isLogged()) OnLogin();
    vg_LoginProDataBase* d = vg_LoginProDataBase::Instance();
    ui::Show(ChangeNameButton, d && d->PlayerCanChangeNick);
}

// The callback captures this panel, so the token is kept for OnDisable to remove it. Without that
// removal an update could call into a panel that no longer exists.
void vg_UserProfile::OnEnable() {
    updates_ = vg_DataBase::OnUpdateData().Add([this](const LoginUserInfo& u) { OnUpdateData(u); });
}

void vg_UserProfile::OnDisable() {
    vg_DataBase::OnUpdateData().Remove(updates_);
}

void vg_UserProfile::OnLogin() {
    if (DataBase && DataBase->LocalUser) Fill(*DataBase->LocalUser);
}

void vg_UserProfile::OnUpdateData(const LoginUserInfo& userInfo) {
    Fill(userInfo);
}

// Nick name and coins each appear in two places, and both texts must be written together to stay
// equal. The holder of the clan text is hidden on every fill.
void vg_UserProfile::Fill(const LoginUserInfo& u) {
    ui::SetText(ProfileNameText, u.NickName);
    ui::SetText(NameText, u.NickName);
    ui::SetText(ScoreText, std::to_string(u.Score));
    ui::SetText(KillsText, std::to_string(u.Kills));
    ui::SetText(DeathsText, std::to_string(u.Deaths));
    ui::SetText(CoinsText, std::to_string(u.Coins));
    ui::SetText(BarCoinsText, std::to_string(u.Coins));
    ui::ShowHolder(ClanText, false);
}

// The flag starts as false, so the first call opens the window; the same holds for OnProfile.
void vg_UserProfile::OnSettings() {
    isSettingOpen = !isSettingOpen;
    ui::Show(SettingsWindow, isSettingOpen);
}

void vg_UserProfile::OnProfile() {
    isOpen = !isOpen;
    ui::Show(ProfileWindow, isOpen);
}

void vg_UserProfile::SetLog(const std::string& t) {
    ui::SetText(LogText, t);
    // Removes the clean-up of an earlier message, so that the new one stays for its full delay of
    // 5.
    CancelInvoke("CleanLog");
    Invoke("CleanLog", 5);
}

void vg_UserProfile::CleanLog() {
    ui::SetText(LogText, "");
}

void vg_UserProfile::ChangeName() {
    if (!DataBase || !DataBase->isSignedIn()) return;
    std::string pass = ui::FieldText(CurrentPassNick), nick = ui::FieldText(NewNickInput);
    // The typed password is compared with the cached access token, which is also where PassTask
    // stores a new password after a change.
    if (pass != DataBase->CacheAccessToken()) {
        world().log().Warning("Password doesn't match!");
        return SetLog("Password doesn't match!");
    }
    if (nick.empty()) return SetLog("Empty nick name");
    // The empty case has its own message above, so this one covers sizes 1 and 2: "ab" is refused,
    // "abc" goes on.
    if (nick.size() < 3) return SetLog("Nick name should have 3 or more characters");
    StartTask(NickTask(nick, pass));
}

// The checks run in a fixed order, current password, repetition, then length, and only the first
// failure is reported. With a minimum of 5, "abcd" typed twice passes the repetition check and is
// refused for its length.
void vg_UserProfile::ChangePass() {
    if (!DataBase || !DataBase->isSignedIn()) return;
    std::string current = ui::FieldText(CurrentPassInput), pass = ui::FieldText(NewPassInput),
                repass = ui::FieldText(RePassInput);
    vg_LoginProDataBase* d = vg_LoginProDataBase::Instance();
    // Falls back to 5 when the service settings are not available.
    const int min = d ? d->MinPasswordLenght : 5;
    std::string refused;
    if (current != DataBase->CacheAccessToken())
        refused = "Password doesn't match!";
    else if (pass != repass)
        refused = "New password doesn't match!";
    else if (static_cast<int>(pass.size()) < min)
        refused = Format("Password should have {0} or more character", min);
    // An empty text means that every check passed.
    if (!refused.empty()) {
        world().log().Warning(refused);
        return SetLog(refused);
    }
    StartTask(PassTask(current, pass));
}

// Both strings are taken by value, since the task outlives the ChangeName call whose locals they
// come from.
engine::Task vg_UserProfile::NickTask(std::string nick, std::string pass) {
    vg_LoginProDataBase* d = vg_LoginProDataBase::Instance();
    if (!d || !DataBase || !DataBase->LocalUser) co_return;
    http::HttpResponse r;
    co_await AccountWeb::Post(d->GetUrl(URLType::DataBase),
                              AccountRequests::NickChange(*d, DataBase->LocalUser->LoginName, nick, pass), &r);
    if (r.failed()) {
        world().log().Error("Error: " + AccountWeb::ErrorText(r));
    } else if (AccountAnswers::Contains(r.body, marker::NickChanged) && DataBase && DataBase->LocalUser) {
        // The local record and both name texts are set by hand here, so the panel shows the new
        // name without waiting for an update event.
        DataBase->LocalUser->NickName = nick;
        ui::SetText(ProfileNameText, nick);
        ui::SetText(NameText, nick);
        world().log().Info("Change nick name!");
        ui::Show(SuccessWindow, true);
    } else {
        world().log().Warning(r.body);
    }
}

// The account is identified by its ID here, whereas NickTask sends the login name.
engine::Task vg_UserProfile::PassTask(std::string pass, std::string newPass) {
    vg_LoginProDataBase* d = vg_LoginProDataBase::Instance();
    if (!d || !DataBase || !DataBase->LocalUser) co_return;
    http::HttpResponse r;
    co_await AccountWeb::Post(d->GetUrl(URLType::ChangePassword),
                              AccountRequests::PasswordChange(*d, DataBase->LocalUser->ID, pass, newPass), &r);
    if (r.failed()) {
        world().log().Error("Error: " + AccountWeb::ErrorText(r));
    } else if (AccountAnswers::Contains(r.body, marker::Success) && DataBase) {
        world().log().Info("Change password!");
        // Later checks in ChangeName and ChangePass compare against this value; left unchanged, it
        // would make them refuse the new password and accept the old one.
        DataBase->setCacheAccessToken(newPass);
        ui::Show(SuccessWindow, true);
    }
}

void vg_UserProfile::Bind() {
    using P = vg_UserProfile;
    reflect::Register<P>("vg_UserProfile")
        .base<engine::Component>()
        .field("NameText", &P::NameText)
        .field("ProfileNameText", &P::ProfileNameText)
        .field("ScoreText", &P::ScoreText)
        .field("KillsText", &P::KillsText)
        .field("DeathsText", &P::DeathsText)
        .field("PlayTimeText", &P::PlayTimeText)
        .field("CoinsText", &P::CoinsText)
        .field("BarCoinsText", &P::BarCoinsText)
        .field("ClanText", &P::ClanText)
        .field("LogText", &P::LogText)
        .field("ProfileWindow", &P::ProfileWindow)
        .field("SettingsWindow", &P::SettingsWindow)
        .field("ChangeNameWindow", &P::ChangeNameWindow)
        .field("SuccessWindow", &P::SuccessWindow)
        .field("ChangeNameButton", &P::ChangeNameButton)
        .field("CurrentPassNick", &P::CurrentPassNick)
        .field("NewNickInput", &P::NewNickInput)
        .field("CurrentPassInput", &P::CurrentPassInput)
        .field("NewPassInput", &P::NewPassInput)
        .field("RePassInput", &P::RePassInput)
        .method("OnSettings", &P::OnSettings)
        .method("OnProfile", &P::OnProfile)
        .method("ChangeName", &P::ChangeName)
        .method("ChangePass", &P::ChangePass)
        .method("SetLog", &P::SetLog)
        .method("CleanLog", &P::CleanLog);
}

}  // namespace orva::game
