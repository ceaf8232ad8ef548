// vg_UserProfile.h -- the profile panel: the account's nick name and numbers, nick and password change.
#pragma once

#include <string>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "game/account/LoginUserInfo.h"
#include "game/core/Event.h"

namespace orva::engine::ui {
class Text;
class InputField;
}  // namespace orva::engine::ui

namespace orva::game {

class vg_DataBase;

class vg_UserProfile : public engine::Component {
  public:
    static void Bind();
    template <class T>
    using H = engine::Handle<T>;
    using GO = H<engine::GameObject>;

    H<engine::ui::Text> NameText, ProfileNameText, ScoreText, KillsText, DeathsText, PlayTimeText, CoinsText,
        BarCoinsText, ClanText, LogText;
    GO ProfileWindow, SettingsWindow, ChangeNameWindow, SuccessWindow, ChangeNameButton;
    // The first two fields belong to ChangeName, the other three to ChangePass.
    H<engine::ui::InputField> CurrentPassNick, NewNickInput, CurrentPassInput, NewPassInput, RePassInput;
    // Empty until Start sets it, so methods test it before use.
    H<vg_DataBase> DataBase;
    // Both flags assume that their windows start closed in the scene, because the first toggle
    // sets them to true.
    bool isSettingOpen = false, isOpen = false;

    void OnLogin();
    void OnUpdateData(const LoginUserInfo& userInfo);
    void OnSettings();
    void OnProfile();
    void ChangeName();
    void ChangePass();
    void SetLog(const std::string& t);
    void CleanLog();

    void Start() override;
    void OnEnable() override;
    void OnDisable() override;

  private:
    // Parameters of both tasks are values, not references, because they must survive the wait for
    // the service after the caller has returned.
    engine::Task NickTask(std::string nick, std::string pass);
    engine::Task PassTask(std::string pass, std::string newPass);
    void Fill(const LoginUserInfo& u);
    // Set by OnEnable and given back in OnDisable. It holds one subscription, so the two calls
    // have to stay paired.
    EventToken updates_;
};

}  // namespace orva::game
