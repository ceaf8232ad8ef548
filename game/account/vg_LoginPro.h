// vg_LoginPro.h -- the login screen's controller: sign-in (also the remembered one), registration,
// the two-step password reset, password change, guest play and the move to the next scene.
#pragma once

#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/UiEvent.h"
#include "game/account/LoginUserInfo.h"

namespace orva::engine {
class Animator;
}
namespace orva::engine::ui {
class Text;
class Button;
class CanvasGroup;
}  // namespace orva::engine::ui

namespace orva::game {

class vg_DataBase;
class vg_SignIn;

class vg_LoginPro : public engine::Component {
  public:
    static void Bind();
    template <class T>
    using H = engine::Handle<T>;
    using GO = H<engine::GameObject>;

    // Panel indexes the screen itself changes to.
    static constexpr int kSignInPanel = 0, kNotActivePanel = 2, kSignedInPanel = 3, kRegisteredPanel = 4,
                         kChangePasswordPanel = 5, kLostUserPanel = 6, kResetKeyPanel = 7;
    // Key of the remembered password in the device's protected store.
    static constexpr const char* kPassKey = "pass";
    static constexpr const char* kUserKey = "user";

    std::vector<GO> Panels;
    GO LoadingUI, DataBaseTemplate, TermsAndConditions, AdminPanelButon, ClanButton;
    H<engine::Animator> PanelAnim;
    H<engine::ui::Text> LogText, LoginSuccessText;
    H<engine::ui::CanvasGroup> FadeAlpha;
    H<engine::ui::Button> GuestButton;
    engine::ui::UiEvent<> OnLogin;

    // ---- run state ----
    bool isRequesting = false;
    H<vg_DataBase> DataBase;
    bool isLogin = false;
    LoginUserInfo LocalUserInfo;
    std::string lastKey;
    H<engine::Component> Ban;  // the scene's vg_BanSystem, when it has one
    std::string currentIP;
    H<vg_SignIn> SignIn;
    int currentPanel = -1;

    void Login(const std::string& user, const std::string& pass);
    void SinUp(const std::string& user, const std::string& nick, const std::string& pass,
               const std::string& email);
    void RequestNewPassword(const std::string& user, const std::string& email);
    void ResetPassword(const std::string& user, const std::string& pass);
    void ChangePassword(const std::string& pass, const std::string& newpass);
    void PlayAsGuest();
    void Continue();
    void LoadAdminPanel();
    void LoadClanMenu();
    void ShowTerms(bool active);
    void ChangePanel(int id);
    void SetLogText(const std::string& text);
    void ErrorType(const std::string& error);
    std::string Md5Sum(const std::string& input) const;
    const std::string& GetKey() const { return lastKey; }
    const std::string& CurrentIp() const { return currentIP; }

    void Awake() override;
    void Start() override;

  private:
    engine::Task SignInFlow(std::string user, std::string pass);
    engine::Task RegisterFlow(std::string user, std::string nick, std::string pass, std::string email);
    engine::Task ResetKeyFlow(std::string user, std::string email);
    engine::Task ResetFlow(std::string user, std::string pass);
    engine::Task ChangePasswordFlow(std::string pass, std::string newpass);
    engine::Task PanelTask(int id);
    engine::Task SceneTask(std::string scene);
    engine::Task AddressTask();
    void Busy(bool on);
    bool CheckBanAccount(const std::string& loginName);
    void FindBan();
    // The remembered password: the protected store first, then a value an earlier version left in
    // the plain preferences (moved into the store and deleted there).
    std::string RememberedPassword();

    bool changingScene_ = false;
};

}  // namespace orva::game
