/*
 * Checks the text typed into the reset panel and hands it to vg_LoginPro, which makes the
 * requests. The two steps share user: SendEmail stores the name there and ChangePassword takes it
 * from there, not from the input field, so SendEmail has to come first. Refusals are shown through
 * the login screen's log text, and without a Login both steps do nothing.
 */
#include "game/account/vg_ResetPassword.h"

#include "engine/core/World.h"
#include "engine/ui/InputField.h"
#include "game/account/AccountUi.h"
#include "game/account/vg_LoginPro.h"

namespace orva::game {

void vg_ResetPassword::Start() {
    if (!Login) Login = world().FindObjectOfType<vg_LoginPro>(true);
}

void vg_ResetPassword::SendEmail() {
    if (!Login) return;
    // Stored before the checks, so even a refused request replaces the name kept for
    // ChangePassword.
    user = ui::FieldText(UsernameInput);
    std::string email = ui::FieldText(EmailInput);
    if (email.empty()) return Login->SetLogText("Email can't be empty.");
    if (user.empty()) return Login->SetLogText("Username can't be empty.");
    Login->RequestNewPassword(user, email);
}

void vg_ResetPassword::ChangePassword() {
    if (!Login) return;
    std::string pass = ui::FieldText(NewPassInput), repass = ui::FieldText(ReNewPassInput), key = ui::FieldText(KeyInput);
    // Shows the message on the panel and, when log is true, also writes it to the world's log.
    auto refuse = [&](const char* m, bool log) {
        if (log) world().log().Warning(m);
        Login->SetLogText(m);
    };
    if (pass.empty()) return refuse("New Password is empty", true);
    if (repass.empty()) return refuse("Confirm password is empty", true);
    if (key.empty()) return refuse("Key can't be empty", true);
    // No name has been kept, so the new password has no account to go to; the player is sent back
    // to the panel where the name is asked for.
    if (user.empty()) {
        refuse("Has logged out, please try again", false);
        Login->ChangePanel(vg_LoginPro::kLostUserPanel);
        return;
    }
    if (repass != pass) return refuse("New Passwords do not match.", true);
    // The key was made by the service and only the mail knows it: the service compares it.
    Login->lastKey = key;
    Login->SetLogText("");
    // The call carries just the name and password, so lastKey has to be set before it.
    Login->ResetPassword(user, pass);
}

void vg_ResetPassword::Bind() {
    using R = vg_ResetPassword;
    reflect::Register<R>("vg_ResetPassword")
        .base<engine::Component>()
        .field("UsernameInput", &R::UsernameInput)
        .field("EmailInput", &R::EmailInput)
        .field("KeyInput", &R::KeyInput)
        .field("NewPassInput", &R::NewPassInput)
        .field("ReNewPassInput", &R::ReNewPassInput)
        .field("Login", &R::Login)
        .field("user", &R::user)
        .method("SendEmail", &R::SendEmail)
        .method("ChangePassword", &R::ChangePassword);
}

}  // namespace orva::game
