// vg_LoginPro.cpp -- the login screen's request flows and panel changes.
#include "game/account/vg_LoginPro.h"

#include <algorithm>

#include "engine/anim/Animator.h"
#include "engine/assets/Assets.h"
#include "engine/core/World.h"
#include "engine/ui/Canvas.h"
#include "game/account/AccountRequests.h"
#include "game/account/AccountUi.h"
#include "game/account/AccountWeb.h"
#include "game/account/CredentialStore.h"
#include "game/account/vg_DataBase.h"
#include "game/account/vg_DataBaseUtils.h"
#include "game/account/vg_LoginProDataBase.h"
#include "game/account/vg_SignIn.h"
#include "game/core/Prefs.h"
#include "game/core/TextFormat.h"
#include "game/core/vg_GameData.h"

namespace orva::game {

namespace marker = net::account::marker;

namespace {
using URLType = vg_LoginProDataBase::URLType;
using AccountAnswers::Contains;
using ui::SetText;
using ui::Show;
}  // namespace

// The account object must exist before a remembered sign-in starts, because SignInFlow hands the
// account to it. An object that is already there, for example after returning to this screen, is
// kept.
void vg_LoginPro::Awake() {
    if (!vg_DataBase::Instance()) {
        if (DataBaseTemplate) {
            if (engine::GameObject* go = engine::Instantiate(DataBaseTemplate.get())) go->SetActive(true);
        } else {
            world().CreateGameObject("DataBase")->AddComponent<vg_DataBase>();
        }
    }
    // Looked up again because either branch above may just have created it. It can still be null
    // if the template has no such component, so later uses check it.
    DataBase = vg_DataBase::Instance();
    FindBan();
    SignIn = gameObject()->GetComponentInChildren<vg_SignIn>(true);
    if (!SignIn) SignIn = world().FindObjectOfType<vg_SignIn>(true);
    ui::Interactable(GuestButton, false);
    Show(AdminPanelButon, false);
    Show(ClanButton, false);
    // Reading the password can also move an old plain value into the protected store.
    std::string user = Prefs::GetString(kUserKey), pass = RememberedPassword();
    // Without a remembered password a sign-in could only fail, and each failure counts against this
    // address on the service.
    if (!pass.empty()) StartTask(SignInFlow(user, pass));
}

void vg_LoginPro::Start() {
    ChangePanel(kSignInPanel);
    Show(LoadingUI, false);
    StartTask(AddressTask());
}

// The plain preference wins when it exists. It is deleted whether or not the store accepts the
// value, and it is still returned then, so this run can sign in; a successful sign-in tries to
// store it again.
std::string vg_LoginPro::RememberedPassword() {
    CredentialStore& store = CredentialStore::Current();
    if (Prefs::HasKey(kPassKey)) {
        std::string legacy = Prefs::GetString(kPassKey);
        Prefs::DeleteKey(kPassKey);
        if (!store.Set(kPassKey, legacy)) world().log().Error("Credential store: " + store.error());
        return legacy;
    }
    std::optional<std::string> pass = store.Get(kPassKey);
    // No password and no error just means that nothing was saved; only a store error is reported
    // to the player.
    if (!pass && !store.error().empty()) {
        world().log().Error("Credential store: " + store.error());
        SetLogText("The saved sign-in was changed or damaged and is not used. Please sign in again.");
    }
    // After an error this returns "", so Awake starts no sign-in and the message above is not
    // cleared by one.
    return pass.value_or("");
}

// currentIP stays empty until the answer arrives, and after a failure. The sign-in and
// registration flows use whatever it holds at that moment.
engine::Task vg_LoginPro::AddressTask() {
    vg_LoginProDataBase* d = vg_LoginProDataBase::Instance();
    if (!d) co_return;
    http::HttpResponse r;
    co_await AccountWeb::Get(d->GetUrl(URLType::GetIP), &r);
    if (r.failed())
        world().log().Warning("Error: " + AccountWeb::ErrorText(r));
    else
        currentIP = r.body;
}

// isRequesting is the gate that Login, SinUp and the password operations test, so a flow that sets
// it must clear it on every path that should let the player try again.
void vg_LoginPro::Busy(bool on) {
    isRequesting = on;
    Show(LoadingUI, on);
}

// ---------------------------------------------------------------- operations

void vg_LoginPro::Login(const std::string& user, const std::string& pass) {
    if (isRequesting || !vg_LoginProDataBase::Instance()) return;
    // The flow takes its strings by value because it outlives this call, and references to the
    // caller's strings could dangle across a co_await.
    StartTask(SignInFlow(user, pass));
}

void vg_LoginPro::SinUp(const std::string& user, const std::string& nick, const std::string& pass,
                        const std::string& email) {
    if (isRequesting || !vg_LoginProDataBase::Instance()) return;
    StartTask(RegisterFlow(user, nick, pass, email));
}

void vg_LoginPro::RequestNewPassword(const std::string& user, const std::string& email) {
    if (isRequesting || !vg_LoginProDataBase::Instance()) return;
    StartTask(ResetKeyFlow(user, email));
}

// Second step of the reset. The flow sends what lastKey holds when it runs, and ResetKeyFlow
// empties that, so the key has to be set before this call.
void vg_LoginPro::ResetPassword(const std::string& user, const std::string& pass) {
    if (isRequesting || !vg_LoginProDataBase::Instance()) return;
    StartTask(ResetFlow(user, pass));
}

void vg_LoginPro::ChangePassword(const std::string& pass, const std::string& newpass) {
    if (isRequesting || !vg_LoginProDataBase::Instance()) return;
    // The request names the account by LocalUserInfo.ID, which is filled only by a successful
    // sign-in.
    if (!isLogin) {
        SetLogText("Need login to request a password change.");
        return;
    }
    StartTask(ChangePasswordFlow(pass, newpass));
}

// The guest flag makes vg_DataBase::isSignedIn false even if an account is still held there.
void vg_LoginPro::PlayAsGuest() {
    if (DataBase) DataBase->setIsGuest(true);
    Continue();
}

void vg_LoginPro::Continue() {
    vg_LoginProDataBase* d = vg_LoginProDataBase::Instance();
    StartTask(SceneTask(d ? d->OnLoginLoadLevel : std::string("MainMenu")));
}

void vg_LoginPro::LoadAdminPanel() {
    StartTask(SceneTask("AdminPanel"));
}

void vg_LoginPro::LoadClanMenu() {
    StartTask(SceneTask("ClanMenu"));
}

void vg_LoginPro::ShowTerms(bool active) {
    Show(TermsAndConditions, active);
}

// The switch runs as a task and may wait for the animation, so currentPanel can still hold the old
// index when this returns.
void vg_LoginPro::ChangePanel(int id) {
    StartTask(PanelTask(id));
}

void vg_LoginPro::SetLogText(const std::string& text) {
    SetText(LogText, text);
}

// An error without a known text leaves the log line unchanged and the panel as it is.
void vg_LoginPro::ErrorType(const std::string& error) {
    if (auto text = LoginErrorText(error)) {
        SetLogText(*text);
        int code = 0;
        // TryParseInt is used instead of ToInt so that a reply that is not a number logs no
        // warning and is not taken for code 0.
        if (TryParseInt(error, code) && code == static_cast<int>(LoginErrorCode::NotActive))
            ChangePanel(kNotActivePanel);
    }
}

std::string vg_LoginPro::Md5Sum(const std::string& input) const {
    return vg_DataBaseUtils::Md5Sum(input);
}

// Keeps the first match, and a component found earlier is not replaced.
void vg_LoginPro::FindBan() {
    // Found by its registered name: the ban list belongs to the player services above this library.
    for (engine::Component* c : world().FindObjectsOfType<engine::Component>(true))
        if (!Ban && c->reflectType() && c->reflectType()->name == "vg_BanSystem") Ban = c;
}

// Answers false when there is no ban component, when the call fails or when the result is not a
// boolean. "Not banned" can therefore mean "not checked", which is why SignInFlow also looks at
// the account's status.
bool vg_LoginPro::CheckBanAccount(const std::string& loginName) {
    if (!Ban) FindBan();
    if (!Ban) return false;
    net::Value result;
    net::Value arg(loginName);
    // The method is called by name through reflection, so this string must match the registered
    // one.
    if (!Ban->CallMethod("CheckBanAccount", std::span<const net::Value>(&arg, 1), &result)) return false;
    return result.asBool(false);
}

// ---------------------------------------------------------------- flows

engine::Task vg_LoginPro::SignInFlow(std::string user, std::string pass) {
    vg_LoginProDataBase* d = vg_LoginProDataBase::Instance();
    if (!d) co_return;
    Busy(true);
    SetLogText("");
    http::HttpResponse r;
    co_await AccountWeb::Post(d->GetUrl(URLType::Login), AccountRequests::SignIn(user, pass), &r);
    // Only a transport error stops here. Any answer that did arrive goes to the parser, since its
    // body may carry an error code for ErrorType.
    if (r.transportError) {
        world().log().Error("Error: " + AccountWeb::ErrorText(r));
        Busy(false);
        co_return;
    }
    std::optional<LoginUserInfo> info = AccountAnswers::SignIn(r.body, currentIP);
    if (!info) {
        world().log().Warning(r.body);
        ErrorType(r.body);
        Busy(false);
        co_return;
    }
    // The object may have appeared after Awake ran, so an empty handle is looked up once more.
    if (!DataBase) DataBase = vg_DataBase::Instance();
    if (DataBase) {
        DataBase->OnLogin(*info);
        DataBase->setCacheAccessToken(pass);
    }
    LocalUserInfo = *info;
    if (SignIn) SignIn->OnLogin(*info);
    SetLogText("Sign In success!");
    // Name and password are saved only after the service accepted them, so a mistyped password
    // never replaces a remembered one.
    Prefs::SetString(kUserKey, user);
    CredentialStore& store = CredentialStore::Current();
    if (!store.Set(kPassKey, pass)) world().log().Error("Credential store: " + store.error());

    // DetectBan switches off only the ban list lookup; the status test below runs either way.
    bool banned = d->DetectBan && CheckBanAccount(info->LoginName);
    if (!banned && info->UserStatus == LoginUserInfo::Status::Banned) {
        // The service reports a banned account's status even when the ban list missed it.
        SetLogText("This account is banned.");
        banned = true;
    }
    if (banned) {
        // The account was already handed over above, so it has to be taken back. Returning here
        // also means that isLogin stays unset and the OnLogin event is not raised.
        if (DataBase) DataBase->SignOut("the account is banned");
        isRequesting = true;  // the screen stays frozen under the ban notice
        co_return;
    }
    isLogin = true;
    OnLogin.Invoke();
    // The success text stays readable for a second. Busy is still on, so no other request can
    // start meanwhile.
    co_await engine::WaitForSeconds(1);
    if (d->AutomaticallyLoadScene) {
        Continue();
    } else {
        SetText(LoginSuccessText, Format("Welcome <b>{0}</b>", info->NickName));
        using S = LoginUserInfo::Status;
        // The button is shown for admins and moderators and hidden again for everyone else, which
        // matters when another account signs in on the same screen.
        Show(AdminPanelButon, info->UserStatus == S::Admin || info->UserStatus == S::Moderator);
        ChangePanel(kSignedInPanel);
    }
    Busy(false);
}

engine::Task vg_LoginPro::RegisterFlow(std::string user, std::string nick, std::string pass, std::string email) {
    vg_LoginProDataBase* d = vg_LoginProDataBase::Instance();
    if (!d) co_return;
    isRequesting = true;
    SetLogText("");
    Show(LoadingUI, true);
    // Without game data the account is registered with 0 starting coins.
    vg_GameData* g = vg_GameData::Instance();
    http::HttpResponse r;
    co_await AccountWeb::Post(
        d->GetUrl(URLType::Register),
        AccountRequests::Registration(*d, user, nick, pass, g ? g->VirtualCoins.InitialCoins : 0, email, currentIP),
        &r);
    if (r.failed()) {
        world().log().Error("Error:" + AccountWeb::ErrorText(r));
    } else if (Contains(r.body, marker::Success)) {
        // Registration does not sign the player in: neither isLogin nor the saved name and
        // password change here.
        ChangePanel(kRegisteredPanel);
        SetLogText("Register success!");
    } else {
        world().log().Warning(r.body);
        ErrorType(r.body);
    }
    Busy(false);
}

engine::Task vg_LoginPro::ResetKeyFlow(std::string user, std::string email) {
    vg_LoginProDataBase* d = vg_LoginProDataBase::Instance();
    if (!d) co_return;
    Busy(true);
    SetLogText("");
    // The service makes the key and mails it; only the mailbox learns it, so the device keeps none.
    lastKey.clear();
    http::HttpResponse r;
    // Both reset steps post to the same address; the form built by AccountRequests is what
    // differs.
    co_await AccountWeb::Post(d->GetUrl(URLType::ResetPassword),
                              AccountRequests::ResetKey(*d, user, email, ""), &r);
    if (r.failed()) {
        world().log().Error("Error: " + AccountWeb::ErrorText(r));
    } else if (Contains(r.body, marker::Success)) {
        SetLogText("An email with your reset key has ben send to your email-address");
        ChangePanel(kResetKeyPanel);
    } else {
        world().log().Warning(r.body);
        ErrorType(r.body);
    }
    Busy(false);
}

engine::Task vg_LoginPro::ResetFlow(std::string user, std::string pass) {
    vg_LoginProDataBase* d = vg_LoginProDataBase::Instance();
    if (!d) co_return;
    Busy(true);
    SetLogText("");
    http::HttpResponse r;
    co_await AccountWeb::Post(d->GetUrl(URLType::ResetPassword),
                              AccountRequests::PasswordReset(*d, user, pass, lastKey), &r);
    if (r.failed()) {
        world().log().Error("Error: " + AccountWeb::ErrorText(r));
    } else if (Contains(r.body, marker::Success)) {
        SetLogText("your password has been reset successfully,you can sign in now.");
        // The player signs in again by hand, and that sign-in stores the new password.
        ChangePanel(kSignInPanel);
    } else if (Contains(r.body, marker::BadResetKey)) {
        world().log().Warning(r.body);
        // A wrong key has its own marker and is handled before ErrorType, which would look for an
        // error code. The panel stays, so the player can try again.
        SetLogText("Wrong Reset Key.");
    } else {
        world().log().Warning(r.body);
        ErrorType(r.body);
    }
    Busy(false);
}

engine::Task vg_LoginPro::ChangePasswordFlow(std::string pass, std::string newpass) {
    vg_LoginProDataBase* d = vg_LoginProDataBase::Instance();
    if (!d) co_return;
    Busy(true);
    SetLogText("");
    http::HttpResponse r;
    co_await AccountWeb::Post(d->GetUrl(URLType::ChangePassword),
                              AccountRequests::PasswordChange(*d, LocalUserInfo.ID, pass, newpass), &r);
    if (r.failed()) {
        world().log().Error("Error: " + AccountWeb::ErrorText(r));
    } else if (Contains(r.body, marker::Success)) {
        SetLogText("your password has been changed successfully.");
        // Without this the account object would go on holding the old password as its token.
        if (DataBase) DataBase->setCacheAccessToken(newpass);
        ChangePanel(kSignedInPanel);
    } else {
        world().log().Warning(r.body);
        ErrorType(r.body);
    }
    Busy(false);
}

// Swaps the panels halfway through the "change" animation: with a clip of 1 second the old panel
// goes and the new one appears after 0.5 seconds. Without an animator, or when Play fails, the
// swap is immediate. Calls are not queued, so of two overlapping ones the last to finish its wait
// decides.
engine::Task vg_LoginPro::PanelTask(int id) {
    if (PanelAnim && PanelAnim->Play("change", 0, 0)) {
        float length = PanelAnim->GetCurrentAnimatorStateInfo(0).length;
        co_await engine::WaitForSeconds(length / 2);
    }
    for (auto& p : Panels) Show(p, false);
    // An index outside the list, such as -1, leaves every panel hidden, yet it is still recorded
    // in currentPanel.
    if (id >= 0 && static_cast<size_t>(id) < Panels.size()) Show(Panels[static_cast<size_t>(id)], true);
    currentPanel = id;
}

engine::Task vg_LoginPro::SceneTask(std::string scene) {
    // The first scene request wins. The flag is never cleared, so later requests on this screen
    // are ignored, even during the fade.
    if (changingScene_) co_return;
    changingScene_ = true;
    if (FadeAlpha) {
        Show(engine::Handle<engine::GameObject>(FadeAlpha->gameObject()), true);
        // The handle is tested again on each pass because the canvas group may be destroyed while
        // the task waits for the next frame.
        while (FadeAlpha && FadeAlpha->alpha < 1) {
            // Alpha rises by 2 per second, so a full fade takes half a second: at 0.02 seconds a
            // frame it gains 0.04 and needs about 25 frames. The cap keeps it from passing 1.
            FadeAlpha->alpha = std::min(1.0f, FadeAlpha->alpha + 2 * world().time().deltaTime());
            co_await engine::NextFrame();
        }
    }
    // Reached with or without a fade, so a screen that has no FadeAlpha changes scene at once.
    vg_DataBaseUtils::LoadLevel(scene);
}

void vg_LoginPro::Bind() {
    using L = vg_LoginPro;
    // Members are found by these strings, so the spelling matters, "SinUp" and "AdminPanelButon"
    // included. Run state such as isLogin, lastKey and currentIP is not registered.
    reflect::Register<L>("vg_LoginPro")
        .base<engine::Component>()
        .field("Panels", &L::Panels)
        .field("LoadingUI", &L::LoadingUI)
        .field("DataBaseTemplate", &L::DataBaseTemplate)
        .field("TermsAndConditions", &L::TermsAndConditions)
        .field("AdminPanelButon", &L::AdminPanelButon)
        .field("ClanButton", &L::ClanButton)
        .field("PanelAnim", &L::PanelAnim)
        .field("LogText", &L::LogText)
        .field("LoginSuccessText", &L::LoginSuccessText)
        .field("FadeAlpha", &L::FadeAlpha)
        .field("GuestButton", &L::GuestButton)
        .field("OnLogin", &L::OnLogin)
        .method("Login", &L::Login)
        .method("SinUp", &L::SinUp)
        .method("RequestNewPassword", &L::RequestNewPassword)
        .method("ResetPassword", &L::ResetPassword)
        .method("ChangePassword", &L::ChangePassword)
        .method("PlayAsGuest", &L::PlayAsGuest)
        .method("Continue", &L::Continue)
        .method("LoadAdminPanel", &L::LoadAdminPanel)
        .method("LoadClanMenu", &L::LoadClanMenu)
        .method("ShowTerms", &L::ShowTerms)
        .method("ChangePanel", &L::ChangePanel)
        .method("SetLogText", &L::SetLogText)
        .method("ErrorType", &L::ErrorType);
}

}  // namespace orva::game
