// vg_BanManagerPro.h -- the staff panel of the "AdminPanel" scene: look up an account, ban or unban it,
// change its status. The service carries these out only for a signed-in staff account.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Button.h"
#include "game/account/LoginUserInfo.h"

namespace orva::engine::ui {
class Text;
class InputField;
class Button;
}  // namespace orva::engine::ui

namespace orva::game {

class vg_BanManagerPro : public engine::Component {
  public:
    static void Bind();
    template <class T>
    using H = engine::Handle<T>;

    H<engine::ui::InputField> SearchInput, ReasonText;
    H<engine::ui::Text> UserNameText, KillsText, ScoreText, DeathsText, PlayTimeText, IPText, StatusText, LogText;
    std::vector<H<engine::GameObject>> BanUI;  // 0, 1: ban controls; 2: unban control
    std::vector<H<engine::ui::Button>> StatusButtons;  // by status value
    H<engine::GameObject> LoadingUI;
    std::optional<LoginUserInfo> CurrentUser;
    bool isRequesting = false;

    void Search();
    void Ban();
    void UnBan();
    void ChangeStatus(int newstatus);
    void ShowUserInfo(const LoginUserInfo& info);
    void LoadLevel(const std::string& l);

    void Start() override;

  private:
    engine::Task SearchTask(std::string name);
    engine::Task BanTask(bool ban);
    engine::Task StatusTask(int status);
    void Log(const std::string& t);
    void ShowBanUI(size_t i, bool on);
    void StatusButtonsState(bool shown, int disabled);
};

}  // namespace orva::game
