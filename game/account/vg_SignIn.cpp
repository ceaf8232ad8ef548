/*
 * Moves text between the sign-in panel, the saved preferences and vg_LoginPro. Start fills in the
 * remembered name, SignIn checks the fields, passes them to Login and updates the remembered name,
 * and OnLogin shows the figures of the account it is given. The input fields and the toggle may be
 * unassigned; a missing input counts as empty text.
 */
#include "game/account/vg_SignIn.h"

#include "engine/core/World.h"
#include "engine/ui/InputField.h"
#include "game/account/AccountUi.h"
#include "game/account/vg_DataBaseUtils.h"
#include "game/account/vg_LoginPro.h"
#include "game/core/Prefs.h"

namespace orva::game {

void vg_SignIn::Start() {
    if (!Login) Login = world().FindObjectOfType<vg_LoginPro>(true);
    // The preference holds the name itself, not a flag, whatever its key suggests; an empty string
    // means that nothing is remembered.
    std::string remembered = Prefs::GetString(REMEMBER_KEY);
    if (RememberToggle) RememberToggle->setIsOn(!remembered.empty());
    if (!remembered.empty() && UserNameInput) UserNameInput->setText(remembered);
}

void vg_SignIn::OnDisable() {
    // Clears the password so that it is not still in the field when the panel is shown again; the
    // name stays.
    if (PasswordInput) PasswordInput->setText("");
}

void vg_SignIn::SignIn() {
    if (!Login) return;
    std::string name = UserNameInput ? UserNameInput->text() : std::string();
    std::string pass = PasswordInput ? PasswordInput->text() : std::string();
    if (name.empty()) {
        const char* m = "User name can't be empty, please write your user name";
        world().log().Warning(m);
        Login->SetLogText(m);
        return;
    }
    if (pass.empty()) {
        const char* m = "Password can't be empty, please write your password";
        world().log().Warning(m);
        Login->SetLogText(m);
        return;
    }
    Login->Login(name, pass);
    // Saved without waiting for the outcome, so a name whose sign-in is refused is remembered too.
    // With the toggle off or missing an empty string is stored, which erases an earlier name.
    Prefs::SetString(REMEMBER_KEY, RememberToggle && RememberToggle->isOn() ? name : std::string());
}

void vg_SignIn::OnLogin(const LoginUserInfo& info) {
    ui::SetText(KillStatic, std::to_string(info.Kills));
    ui::SetText(Deathstatic, std::to_string(info.Deaths));
    ui::SetText(ScoreStatic, std::to_string(info.Score));
    ui::SetText(CoinsText, std::to_string(info.Coins));
    ui::SetText(PlayTimeStatic, vg_DataBaseUtils::TimeFormat(static_cast<float>(info.PlayTime)));
    ui::ShowHolder(ClanNameText, false);
}

void vg_SignIn::Bind() {
    using S = vg_SignIn;
    reflect::Register<S>("vg_SignIn")
        .base<engine::Component>()
        .field("UserNameInput", &S::UserNameInput)
        .field("PasswordInput", &S::PasswordInput)
        .field("KillStatic", &S::KillStatic)
        .field("Deathstatic", &S::Deathstatic)
        .field("ScoreStatic", &S::ScoreStatic)
        .field("PlayTimeStatic", &S::PlayTimeStatic)
        .field("CoinsText", &S::CoinsText)
        .field("ClanNameText", &S::ClanNameText)
        .field("RememberToggle", &S::RememberToggle)
        .field("Login", &S::Login)
        .method("SignIn", &S::SignIn);
}

}  // namespace orva::game
