/*
 * Guards the registration form before vg_LoginPro sends it. Update strips the login name as it is
 * typed, while the other fields are checked only when SignUp passes them to Validate. The limits
 * and switches come from the vg_LoginProDataBase asset, and Validate takes them as plain
 * arguments, so it needs neither a world nor the panel.
 */
#include "game/account/vg_SignUp.h"

#include <regex>

#include "engine/core/World.h"
#include "engine/ui/InputField.h"
#include "game/account/AccountUi.h"
#include "game/account/vg_LoginPro.h"
#include "game/account/vg_LoginProDataBase.h"
#include "game/core/TextFormat.h"

namespace orva::game {

namespace {

// Letters, digits, underscore and space; the plus sign makes an empty string fail.
bool NameChars(const std::string& s) {
    static const std::regex re("^[a-zA-Z0-9_ ]+$");
    return std::regex_match(s, re);
}

bool EmailFormat(const std::string& s) {
    // Before the at sign a dot must stand between two allowed characters, so "a..b", ".a" and "a."
    // fail. The domain needs at least two labels, each starting with a letter and with no hyphen
    // at its end, so "localhost" fails.
    static const std::regex re(
        "^[-!#$%&'*+/0-9=?A-Z^_a-z{|}~](\\.?[-!#$%&'*+/0-9=?A-Z^_a-z{|}~])*@[a-zA-Z](-?[a-zA-Z0-9])*"
        "(\\.[a-zA-Z](-?[a-zA-Z0-9])*)+$");
    return std::regex_match(s, re);
}

}  // namespace

void vg_SignUp::Start() {
    if (!Login) Login = world().FindObjectOfType<vg_LoginPro>(true);
    if (UserNameInput) UserNameInput->characterLimit = MaxNameLenght;
    vg_LoginProDataBase* d = vg_LoginProDataBase::Instance();
    // Validate skips its email checks under the same setting, so the hidden field cannot block the
    // form.
    if (d && !d->RequiredEmailVerification && EmailInput) EmailInput->gameObject()->SetActive(false);
}

// Runs each frame on the login name alone. Underscores are removed here although NameChars allows
// them, so in practice they remain possible only in the nick name.
void vg_SignUp::Update() {
    if (!UserNameInput) return;
    const std::string& t = UserNameInput->text();
    std::string clean;
    for (unsigned char c : t)
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ') clean += char(c);
    // Written back only on a difference, and without notifying, so the correction does not count
    // as another edit.
    if (clean != t) UserNameInput->SetTextWithoutNotify(clean);
}

// The order of the checks decides which message the player sees: empty fields come first, then the
// email, the password, and last the names.
std::string vg_SignUp::Validate(const std::string& name, const std::string& nick, const std::string& pass,
                                const std::string& repass, const std::string& email, bool emailRequired,
                                int minPassword, bool filter, bool filteredNick) {
    if (name.empty()) return "Login name is empty";
    if (nick.empty()) return "Nick name is empty";
    if (pass.empty()) return "Password is empty";
    if (repass.empty()) return "Re-password is empty";
    if (emailRequired) {
        if (email.empty()) return "Email is empty";
        if (!EmailFormat(email)) return "The given email is not a email format.";
    }
    // size() counts bytes, so a non-ASCII character counts more than once. The cast keeps the
    // comparison signed; with a minimum of 5, "abcd" gives 4 and is refused.
    if (static_cast<int>(pass.size()) < minPassword)
        return Format("your password must be at least <b>{0}</b> characters", minPassword);
    if (repass != pass) return "Passwords doesn't match.";
    if (name.size() < 3) return "Login name need have at least 3 or more characters length.";
    if (!NameChars(name)) return "Login Name contain not allowed characters.";
    if (!NameChars(nick)) return "Nick Name contain not allowed characters.";
    if (filter && filteredNick) return "Your nick name is or contain an word that is not allowed.";
    // The comparison is case-sensitive, so "Anna" and "anna" are accepted as different names.
    if (nick == name) return "Nick name can't be same as Login Name.";
    return {};
}

void vg_SignUp::SignUp() {
    if (!Login) return;
    vg_LoginProDataBase* d = vg_LoginProDataBase::Instance();
    // Without the settings asset there are no rules to check against, so nothing is sent.
    if (!d) return;
    std::string name = ui::FieldText(UserNameInput), nick = ui::FieldText(NickNameInput), pass = ui::FieldText(PasswordInput),
                repass = ui::FieldText(RePasswordInput), email = ui::FieldText(EmailInput);
    std::string why = Validate(name, nick, pass, repass, email, d->RequiredEmailVerification, d->MinPasswordLenght,
                               d->FilterUserNames, d->FilterName(nick));
    if (!why.empty()) {
        // The choice of what to log rests on the message text: changing "is empty" in Validate
        // would also stop the logging.
        if (why.find("is empty") != std::string::npos)
            world().log().Warning(why == "Nick name is empty" ? "Nick Name is empty" : why);
        Login->SetLogText(why);
        return;
    }
    Login->SinUp(name, nick, pass, email);
}

void vg_SignUp::Bind() {
    using S = vg_SignUp;
    reflect::Register<S>("vg_SignUp")
        .base<engine::Component>()
        .field("MaxNameLenght", &S::MaxNameLenght)
        .field("RegexSymbols", &S::RegexSymbols)
        .field("UserNameInput", &S::UserNameInput)
        .field("NickNameInput", &S::NickNameInput)
        .field("EmailInput", &S::EmailInput)
        .field("PasswordInput", &S::PasswordInput)
        .field("RePasswordInput", &S::RePasswordInput)
        .field("Login", &S::Login)
        .method("SignUp", &S::SignUp);
}

}  // namespace orva::game
