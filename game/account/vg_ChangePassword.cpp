/*
 * Checks the three typed passwords on the client and hands a valid pair to the login component,
 * which does the actual change. Each refusal ends the attempt with a message on the login screen.
 * Without a login component, opening and submitting do nothing.
 */
#include "game/account/vg_ChangePassword.h"

#include "engine/core/World.h"
#include "engine/ui/InputField.h"
#include "game/account/AccountUi.h"
#include "game/account/vg_LoginPro.h"

namespace orva::game {

// A reference set in the scene wins; the search only fills a gap.
void vg_ChangePassword::Start() {
    if (!Login) Login = world().FindObjectOfType<vg_LoginPro>(true);
}

void vg_ChangePassword::Open() {
    if (Login) Login->ChangePanel(vg_LoginPro::kChangePasswordPanel);
}

void vg_ChangePassword::ResetPassword() {
    if (!Login) return;
    std::string current = ui::FieldText(CurrentPassInput), pass = ui::FieldText(NewPassInput), repass = ui::FieldText(ReNewPassInput);
    auto refuse = [&](const char* m, bool log) {
        if (log) world().log().Warning(m);
        Login->SetLogText(m);
    };
    // The first failed check decides the message, so empty fields are reported before a mismatch.
    if (current.empty()) return refuse("Password is empty", true);
    if (pass.empty()) return refuse("New Password is empty", true);
    if (repass.empty()) return refuse("Confirm password is empty", true);
    if (repass != pass) return refuse("New Passwords do not match.", true);
    if (pass == current) return refuse("New password can't be the same as the current.", false);
    Login->ChangePassword(current, pass);
}

void vg_ChangePassword::Bind() {
    using C = vg_ChangePassword;
    reflect::Register<C>("vg_ChangePassword")
        .base<engine::Component>()
        .field("CurrentPassInput", &C::CurrentPassInput)
        .field("NewPassInput", &C::NewPassInput)
        .field("ReNewPassInput", &C::ReNewPassInput)
        .field("Login", &C::Login)
        .method("Open", &C::Open)
        .method("ResetPassword", &C::ResetPassword);
}

}  // namespace orva::game
