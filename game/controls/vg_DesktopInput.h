// vg_DesktopInput.h -- keyboard and mouse feed the same stick, look pad and button events as touch,
// so movement and weapons read one path whatever the device.
//
// WASD steer the stick (walking pace; with Left Control held, full stick, which runs), the mouse
// turns the view, left button fires, right button toggles aim, R reloads, Space jumps, C or Left
// Shift crouch, T or Y open the chat, Escape pauses, N the scoreboard and M the class choice.
// While the chat is open only Return and Escape (both close it) are read.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/World.h"

namespace orva::game {

class vg_DesktopInput : public engine::Component {
  public:
    static void Bind();
    // Stick value of a walking key press: below the run threshold of the movement.
    float WalkStick = 0.75f;

    // One frame of translation; runs in the input phase after the UI and the look pad.
    void Translate();

    void OnEnable() override;
    void OnDisable() override;

  private:
    void Buttons();
    engine::SystemId system_ = 0;
};

}  // namespace orva::game
