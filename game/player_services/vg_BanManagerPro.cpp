/*
 * Drives the staff panel around one looked-up account, CurrentUser. A search fills it and reveals
 * the controls that fit its status; ban, unban and status change then act on that account. The
 * public methods check their input and start a coroutine, which posts to the account service and
 * writes the outcome to the panel. The search and ban coroutines share isRequesting, which keeps
 * Search, Ban and UnBan from starting while either of them waits for an answer.
 */
#include "game/player_services/vg_BanManagerPro.h"

#include "engine/core/World.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "game/account/AccountRequests.h"
#include "game/account/AccountUi.h"
#include "game/account/AccountWeb.h"
#include "game/account/vg_DataBase.h"
#include "game/account/vg_DataBaseUtils.h"
#include "game/account/vg_LoginProDataBase.h"
#include "game/core/TextFormat.h"

namespace orva::game {

namespace marker = net::account::marker;

namespace {

using URLType = vg_LoginProDataBase::URLType;
using S = LoginUserInfo::Status;

// Takes a plain int because StatusTask has only the number of the pressed button, while
// ShowUserInfo casts the account's enum value. A number outside 0 to 3 is shown as it is, so 7
// gives "7".
std::string StatusName(int s) {
    switch (s) {
        case 0:
            return "NormalUser";
        case 1:
            return "Admin";
        case 2:
            return "Moderator";
        case 3:
            return "Banned";
    }
    return std::to_string(s);
}

// The signed-in staff account that the service checks.
ActingAccount Staff() {
    // With nobody signed in the result is an empty account, and the request is still sent with it.
    // The account is read anew for each request, not kept by the panel.
    vg_DataBase* db = vg_DataBase::Instance();
    if (!db || !db->LocalUser) return {};
    return {db->LocalUser->LoginName, db->CacheAccessToken()};
}

}  // namespace

// Nothing can be done before a search has found an account, so the controls start hidden. The -1
// matches no button index, so no button is singled out as the current status.
void vg_BanManagerPro::Start() {
    for (size_t i = 0; i < BanUI.size(); ++i) ShowBanUI(i, false);
    StatusButtonsState(false, -1);
    ui::Show(LoadingUI, false);
}

void vg_BanManagerPro::Log(const std::string& t) {
    ui::SetText(LogText, t);
}

// An index past the end is ignored, so the fixed indices 0, 1 and 2 used below are harmless when
// the scene fills in fewer entries.
void vg_BanManagerPro::ShowBanUI(size_t i, bool on) {
    if (i < BanUI.size()) ui::Show(BanUI[i], on);
}

// The position of a button is its status value, and disabled is the status the account already
// has. For a moderator (2), buttons 0, 1 and 3 can be pressed and button 2 cannot. Empty handles
// are skipped but still count as a position.
void vg_BanManagerPro::StatusButtonsState(bool shown, int disabled) {
    for (size_t i = 0; i < StatusButtons.size(); ++i) {
        if (!StatusButtons[i]) continue;
        StatusButtons[i]->gameObject()->SetActive(shown);
        StatusButtons[i]->interactable = static_cast<int>(i) != disabled;
    }
}

// An empty field or a request still under way makes this do nothing, without a message.
void vg_BanManagerPro::Search() {
    std::string name = ui::FieldText(SearchInput);
    if (name.empty() || isRequesting) return;
    StartTask(SearchTask(name));
}

// The checks run in order: an account, a reason, no request under way. BanTask reads the reason
// field again when it builds the request, so the text is not passed on from here.
void vg_BanManagerPro::Ban() {
    if (!CurrentUser) return Log("Don't have any user to ban");
    if (ui::FieldText(ReasonText).empty()) {
        world().log().Warning("Need have an reason to ban, no?");
        return Log("Write an reason to ban this user.");
    }
    if (isRequesting) return;
    StartTask(BanTask(true));
}

void vg_BanManagerPro::UnBan() {
    if (!CurrentUser) return Log("Don't have any user to ban");
    if (isRequesting) return;
    StartTask(BanTask(false));
}

// Here newstatus is both the status value sent to the service and the index of its button in
// StatusButtons.
void vg_BanManagerPro::ChangeStatus(int newstatus) {
    if (!CurrentUser) return;
    StartTask(StatusTask(newstatus));
}

// Fills the texts only; SearchTask is what makes the account the current one and sets the
// controls.
void vg_BanManagerPro::ShowUserInfo(const LoginUserInfo& info) {
    ui::SetText(UserNameText, Format("<b>Name:</b> {0}", info.NickName));
    ui::SetText(KillsText, Format("<b>Kills:</b> {0}", info.Kills));
    ui::SetText(DeathsText, Format("<b>Deaths:</b> {0}", info.Deaths));
    ui::SetText(ScoreText, Format("<b>Score:</b> {0}", info.Score));
    ui::SetText(IPText, Format("<b>IP:</b> {0}", info.IP));
    ui::SetText(StatusText, Format("<b>Status:</b> {0}", StatusName(static_cast<int>(info.UserStatus))));
    ui::SetText(PlayTimeText,
                Format("<b>Play Time:</b> {0}", vg_DataBaseUtils::TimeFormat(static_cast<float>(info.PlayTime))));
}

void vg_BanManagerPro::LoadLevel(const std::string& l) {
    vg_DataBaseUtils::LoadLevel(l);
}

// The name is taken by value because the coroutine lives on after Search has returned; a reference
// to its local string would dangle after the first wait.
engine::Task vg_BanManagerPro::SearchTask(std::string name) {
    vg_LoginProDataBase* d = vg_LoginProDataBase::Instance();
    if (!d) co_return;
    isRequesting = true;
    ui::Show(LoadingUI, true);
    http::HttpResponse r;
    co_await AccountWeb::Post(d->GetUrl(URLType::RequestUser), AccountRequests::UserSearch(name, Staff()), &r);
    if (r.transportError) {
        world().log().Error("Error: " + AccountWeb::ErrorText(r));
    } else if (auto user = AccountAnswers::UserSearch(r.body)) {
        ShowUserInfo(*user);
        CurrentUser = *user;
        Log("information obtained.");
        // Everything is shown first, and then the controls that do not fit are hidden. A banned
        // account keeps only the unban control (2); any other keeps 0 and 1 plus the status
        // buttons.
        for (size_t i = 0; i < BanUI.size(); ++i) ShowBanUI(i, true);
        if (user->UserStatus == S::Banned) {
            ShowBanUI(0, false);
            ShowBanUI(1, false);
            StatusButtonsState(false, -1);
        } else {
            ShowBanUI(2, false);
            StatusButtonsState(true, static_cast<int>(user->UserStatus));
        }
    } else {
        // The service's own words go to the panel. CurrentUser is not touched here, so an account
        // found earlier stays the current one.
        world().log().Warning(r.body);
        Log(r.body);
    }
    // All three outcomes come through here. An early return added after the flag is set would
    // leave Search, Ban and UnBan blocked.
    isRequesting = false;
    ui::Show(LoadingUI, false);
}

engine::Task vg_BanManagerPro::BanTask(bool ban) {
    vg_LoginProDataBase* d = vg_LoginProDataBase::Instance();
    // This check comes before the loading sign and the flag are set, so leaving here needs no
    // clean-up.
    if (!d || !CurrentUser) co_return;
    ui::Show(LoadingUI, true);
    isRequesting = true;
    const LoginUserInfo user = *CurrentUser;
    http::HttpResponse r;
    if (ban)
        co_await AccountWeb::Post(
            d->GetUrl(URLType::Ban),
            AccountRequests::Ban(*d, user.LoginName, ui::FieldText(ReasonText), user.IP, Staff()), &r);
    else
        co_await AccountWeb::Post(d->GetUrl(URLType::Ban), AccountRequests::Unban(*d, user.LoginName, Staff()), &r);
    // A failed request that still brought a body goes on to the branches below, so the service's
    // text can reach the panel. Only a failure without a body is reported by its error text.
    if (r.failed() && r.body.empty()) {
        world().log().Error("Error: " + AccountWeb::ErrorText(r));
    } else if (AccountAnswers::Contains(r.body, marker::Success)) {
        ui::SetText(StatusText, ban ? std::string("<b>Status:</b> Banned") : std::string("<b>Status:</b> Normal User"));
        Log(ban ? "User banned." : "User UnBanned.");
        // Swaps the two sets of controls without a new search: after a ban 0 and 1 vanish and 2
        // appears, after an unban the reverse.
        ShowBanUI(0, !ban);
        ShowBanUI(1, !ban);
        ShowBanUI(2, ban);
    } else {
        world().log().Warning(r.body);
        Log(r.body);
    }
    isRequesting = false;
    ui::Show(LoadingUI, false);
}

engine::Task vg_BanManagerPro::StatusTask(int status) {
    vg_LoginProDataBase* d = vg_LoginProDataBase::Instance();
    if (!d || !CurrentUser) co_return;
    // Greyed out before the request goes, so that a second press cannot send another change while
    // this one is pending.
    for (auto& b : StatusButtons) ui::Interactable(b, false);
    ui::Show(LoadingUI, true);
    // Copied because the warning below uses it after the wait, and a search may have replaced
    // CurrentUser by then; this task does not set isRequesting.
    const std::string name = CurrentUser->LoginName;
    http::HttpResponse r;
    co_await AccountWeb::Post(
        d->GetUrl(URLType::Ban),
        AccountRequests::StatusChange(*d, name, static_cast<LoginUserInfo::Status>(status), Staff()), &r);
    if (r.failed() && r.body.empty()) {
        world().log().Error("Error: " + AccountWeb::ErrorText(r));
    } else if (AccountAnswers::Contains(r.body, marker::StatusUpdated)) {
        // Makes the buttons usable again, now with the new status as the one that cannot be
        // pressed.
        StatusButtonsState(true, status);
        ui::SetText(StatusText, Format("<b>Status:</b> {0}", StatusName(status)));
    } else {
        world().log().Warning("Can't update status for: " + name + " error: " + r.body);
        Log(r.body);
    }
    ui::Show(LoadingUI, false);
}

void vg_BanManagerPro::Bind() {
    using B = vg_BanManagerPro;
    // The registry knows the members by the quoted names, which do not follow a rename in C++.
    // CurrentUser and isRequesting are run-time state and are not registered.
    reflect::Register<B>("vg_BanManagerPro")
        .base<engine::Component>()
        .field("SearchInput", &B::SearchInput)
        .field("ReasonText", &B::ReasonText)
        .field("UserNameText", &B::UserNameText)
        .field("KillsText", &B::KillsText)
        .field("ScoreText", &B::ScoreText)
        .field("DeathsText", &B::DeathsText)
        .field("PlayTimeText", &B::PlayTimeText)
        .field("IPText", &B::IPText)
        .field("StatusText", &B::StatusText)
        .field("LogText", &B::LogText)
        .field("BanUI", &B::BanUI)
        .field("StatusButtons", &B::StatusButtons)
        .field("LoadingUI", &B::LoadingUI)
        .method("Search", &B::Search)
        .method("Ban", &B::Ban)
        .method("UnBan", &B::UnBan)
        .method("ChangeStatus", &B::ChangeStatus)
        .method("LoadLevel", &B::LoadLevel);
}

}  // namespace orva::game
