// vg_TouchHelper.h -- hub of the on-screen control events and of which fingers are on a control.
#pragma once

#include <span>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/input/Touch.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/InputField.h"
#include "engine/ui/PointerEvents.h"
#include "game/core/Event.h"

namespace orva::game {

class vg_TouchHelper : public engine::Component {
  public:
    static void Bind();
    using ButtonEvent = Event<>;
    using BoolEvent = Event<bool>;

    // ---- designer settings ----
    engine::Handle<engine::GameObject> PushToTalkButton;
    // The in-room chat's input row and field; the chat opens and closes them.
    engine::Handle<engine::GameObject> ChatInputObject;
    engine::Handle<engine::ui::InputField> ChatInputField;

    // ---- scene lifetime ----
    bool FireDown = false;  // fire button held
    bool isAim = false;     // aim toggle
    engine::Handle<engine::ui::Canvas> m_Canvas;
    std::vector<int> ActiveIgnoreTouches;  // pointer ids pressed on a control

    // The scene's helper, cached on first use (nullptr when the scene has none).
    static vg_TouchHelper* Instance();
    // Finger id of the look finger, -1 when none.
    static int& m_Touch();

    // ---- button events (world-local) ----
    static ButtonEvent& OnFireClick();
    static ButtonEvent& OnReload();
    static ButtonEvent& OnCrouch();
    static ButtonEvent& OnJump();
    static ButtonEvent& OnKit();
    static ButtonEvent& OnPause();
    static BoolEvent& OnTransmit();
    // Desktop-only keys with no touch button: scoreboard (N) and class choice (M).
    static ButtonEvent& OnScoreboard();
    static ButtonEvent& OnClassMenu();

    // ---- handlers bound to the controls ----
    void OnFireClicked() { OnFireClick().Invoke(); }
    void OnReloadClicked() { OnReload().Invoke(); }
    void OnCrouchClicked() { OnCrouch().Invoke(); }
    void OnJumpClicked() { OnJump().Invoke(); }
    void OnKitClicked() { OnKit().Invoke(); }
    void OnPauseClick() { OnPause().Invoke(); }
    void EnableMicro(bool yes) { OnTransmit().Invoke(yes); }
    void OnPushToTalkChange(bool active);
    void SetAim() { isAim = !isAim; }
    void SetFireDown(bool down) { FireDown = down; }
    // Opens or closes the in-room chat input; gameplay input is ignored while it is open.
    void OnChat();
    // The in-room chat input is open (gameplay input is ignored meanwhile).
    static bool IsChatOpen();

    // The finger that turns the view: the current one while it stays down and free, else the first
    // free finger in the engine's order; -1 when none.
    static int GetUsableTouch();
    // Finger ids of the touches, in order, in one reused list.
    static std::vector<int>& GetValuesFromTouches(std::span<const engine::Touch> touches);

    void Awake() override;
    void OnDestroy() override;

  private:
    EventToken spawnToken_, pauseToken_;
};

}  // namespace orva::game
