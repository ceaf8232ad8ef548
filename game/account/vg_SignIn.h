// vg_SignIn.h -- the sign-in panel: checks the typed name and password, remembers the name, and shows
// the account's statistics after a sign-in.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Toggle.h"
#include "game/account/LoginUserInfo.h"

namespace orva::engine::ui {
class Text;
class InputField;
class Toggle;
}  // namespace orva::engine::ui

namespace orva::game {

class vg_LoginPro;

class vg_SignIn : public engine::Component {
  public:
    static void Bind();
    template <class T>
    using H = engine::Handle<T>;
    static constexpr const char* REMEMBER_KEY = "login.remember.bool";

    H<engine::ui::InputField> UserNameInput, PasswordInput;
    H<engine::ui::Text> KillStatic, Deathstatic, ScoreStatic, PlayTimeStatic, CoinsText, ClanNameText;
    H<engine::ui::Toggle> RememberToggle;
    H<vg_LoginPro> Login;

    void SignIn();
    void OnLogin(const LoginUserInfo& info);

    void Start() override;
    void OnDisable() override;
};

}  // namespace orva::game
