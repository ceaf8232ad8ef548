// ControlsFixture.h -- a world with the on-screen controls built in code: stick, fire button, look pad.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "engine/assets/Assets.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/input/Display.h"
#include "engine/input/Input.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "game/controls/ControlsTypes.h"
#include "game/controls/vg_DesktopInput.h"
#include "game/controls/vg_Joystick.h"
#include "game/controls/vg_TouchBloquer.h"
#include "game/controls/vg_TouchHelper.h"
#include "game/controls/vg_TouchPad.h"
#include "game/core/CoreTypes.h"
#include "game/core/vg_EventHandler.h"

namespace orva::game::testing {

// Messages go to the capturing sink that each test world adds, not to the console.
inline engine::WorldOptions ControlsWorldOptions() {
    engine::WorldOptions o;
    o.logToStderr = false;
    return o;
}

// An unchecked cast: go must have been made by CreateUiObject or otherwise carry a RectTransform.
inline engine::ui::RectTransform* Rt(engine::GameObject* go) {
    return static_cast<engine::ui::RectTransform*>(go->transform());
}

class ControlsFixture : public ::testing::Test {
  protected:
    // Simulated seconds per frame, so 50 frames make one second whatever the real speed of the
    // test.
    static constexpr float kFrame = 0.02f;

    // Builds everything but leaves the spawn event unraised; a test that needs the controls shown
    // calls ShowControls itself. The log sink is declared after world and scope, yet it exists by
    // the time this body runs.
    ControlsFixture() : world(ControlsWorldOptions()), scope(world) {
        world.log().AddSink(log);
        engine::Assets::Of(world).SetContentRoot(std::filesystem::path(ORVA_SOURCE_DIR) / "content");
        engine::Display::Of(world).SetResolution(800, 600);
        engine::ui::EventSystem::Of(world);
        canvasGo = engine::ui::CreateUiObject(world, "Controls");
        canvasGo->AddComponent<engine::ui::Canvas>()->referenceResolution = {800, 600};
        helper = engine::ui::CreateUiObject(world, "TouchHelper", canvasGo->transform())
                     ->AddComponent<vg_TouchHelper>();
        BuildStick();
        fire = Widget("Fire", 650, 100, 100, 100);
        fire->AddComponent<engine::ui::Image>();
        fire->AddComponent<vg_TouchBloquer>();
        pad = world.CreateGameObject("TouchPad")->AddComponent<vg_TouchPad>();
    }

    // A widget with its lower-left corner at (x, y) on the canvas.
    engine::GameObject* Widget(const std::string& name, float x, float y, float w, float h) {
        engine::GameObject* go = engine::ui::CreateUiObject(world, name, canvasGo->transform());
        auto* rt = Rt(go);
        rt->setAnchors({0, 0}, {0, 0});
        rt->setPivot({0, 0});
        rt->setSizeDelta({w, h});
        rt->setAnchoredPosition({x, y});
        return go;
    }

    // Back plate 200 x 200 with its centre at (150, 150); the knob is a child at the centre.
    void BuildStick() {
        engine::GameObject* plate = Widget("Joystick", 50, 50, 200, 200);
        // The plate stays inactive while it is put together, so that the joystick first becomes
        // active with StickRect already set.
        plate->SetActive(false);
        plate->AddComponent<engine::ui::Image>();
        plate->AddComponent<vg_TouchBloquer>();
        stick = plate->AddComponent<vg_Joystick>();
        engine::GameObject* knob = engine::ui::CreateUiObject(world, "Knob", plate->transform());
        Rt(knob)->setSizeDelta({60, 60});
        // The knob lies on top of the plate and would otherwise catch the touch itself; with this
        // off, the touch reaches the plate and its joystick.
        knob->AddComponent<engine::ui::Image>()->raycastTarget = false;
        stick->StickRect = Rt(knob);
        plate->SetActive(true);
    }

    // Raises the event for the local player's spawn, then runs one frame so that the controls can
    // react before the test goes on.
    void ShowControls() {
        vg_EventHandler::PlayerLocalSpawnEvent();
        Frame();
    }

    // Every frame has the same fixed length, which keeps time-dependent results repeatable.
    void Frame(int n = 1) {
        for (int i = 0; i < n; ++i) world.Frame(kFrame);
    }

    engine::Input& input() { return engine::Input::Of(world); }

    // World comes before scope so that the scope ends first on destruction. The raw pointers below
    // refer to objects created in this world and are not deleted here.
    engine::World world;
    engine::World::Scope scope;
    std::shared_ptr<engine::CaptureSink> log = std::make_shared<engine::CaptureSink>();
    engine::GameObject* canvasGo = nullptr;
    vg_TouchHelper* helper = nullptr;
    vg_Joystick* stick = nullptr;
    engine::GameObject* fire = nullptr;
    vg_TouchPad* pad = nullptr;
};

}  // namespace orva::game::testing
