// vg_UserSupport.h -- the player's support window on the sign-in screen: one ticket to the staff, its
// reply, and closing it once answered.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"

namespace orva::engine::ui {
class Button;
class InputField;
class RectTransform;
class Text;
}  // namespace orva::engine::ui

namespace orva::game {

class vg_DataBase;
class vg_LoginPro;

class vg_UserSupport : public engine::Component {
  public:
    static void Bind();
    template <class T>
    using H = engine::Handle<T>;

    // Designer settings.
    float WindowSize = 141;  // x of the window when hidden
    float ShowSpeed = 100;   // the window moves ShowSpeed x 10 units a second
    H<engine::GameObject> LoginBlock, ReplyWindow, Loading;
    H<engine::ui::InputField> TitleInput, ContentInput;
    H<engine::ui::Button> SummitButton, CloseButton;
    H<engine::ui::Text> MessageText, ReplyText;
    H<engine::ui::RectTransform> WindowTransform;
    H<vg_LoginPro> LoginPro;
    H<vg_DataBase> DataBase;

    // Run state.
    bool sending = false;
    int PendingReplyID = 0;
    bool ShowWindow = false;

    void OnLogin();
    void Send();
    void CheckTexts();
    void CloseTicket();
    void Show();

    void Awake() override;

  private:
    engine::Task CheckTask();
    engine::Task SubmitTask(std::string title, std::string content);
    engine::Task CloseTask();
    engine::Task SlideTask(bool show);
    void Busy(bool on);
    engine::TaskHandle slide_;
};

}  // namespace orva::game
