// vg_SignUp.h -- the registration panel: cleans the login-name field as it is typed and checks the form
// before the login screen sends it.
#pragma once

#include <string>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"

namespace orva::engine::ui {
class InputField;
}

namespace orva::game {

class vg_LoginPro;

class vg_SignUp : public engine::Component {
  public:
    static void Bind();
    template <class T>
    using H = engine::Handle<T>;

    int MaxNameLenght = 15;
    bool RegexSymbols = true;
    H<engine::ui::InputField> UserNameInput, NickNameInput, EmailInput, PasswordInput, RePasswordInput;
    H<vg_LoginPro> Login;

    void SignUp();
    // The first failed check's message, or "" when the form may be sent.
    static std::string Validate(const std::string& name, const std::string& nick, const std::string& pass,
                                const std::string& repass, const std::string& email, bool emailRequired,
                                int minPassword, bool filter, bool filteredNick);

    void Start() override;
    void Update() override;
};

}  // namespace orva::game
