// vg_ChangePassword.h -- the password-change panel of a signed-in account.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"

namespace orva::engine::ui {
class InputField;
}

namespace orva::game {

class vg_LoginPro;

class vg_ChangePassword : public engine::Component {
  public:
    static void Bind();
    template <class T>
    using H = engine::Handle<T>;

    // An unset input reads as empty text, so ResetPassword refuses it like an empty field.
    H<engine::ui::InputField> CurrentPassInput, NewPassInput, ReNewPassInput;
    // Start looks this up when it is unset; the panel reports and submits through it.
    H<vg_LoginPro> Login;

    void Open();
    void ResetPassword();

    void Start() override;
};

}  // namespace orva::game
