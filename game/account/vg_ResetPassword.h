// vg_ResetPassword.h -- the two-step reset panel: ask for a key by e-mail, then set a new password with
// the key from the mail.
#pragma once

#include <string>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"

namespace orva::engine::ui {
class InputField;
}

namespace orva::game {

class vg_LoginPro;

class vg_ResetPassword : public engine::Component {
  public:
    static void Bind();
    template <class T>
    using H = engine::Handle<T>;

    H<engine::ui::InputField> UsernameInput, EmailInput, KeyInput, NewPassInput, ReNewPassInput;
    H<vg_LoginPro> Login;
    std::string user;

    void SendEmail();
    void ChangePassword();

    void Start() override;
};

}  // namespace orva::game
