// MenuFixture.h -- a small menu built in code: canvas, buttons, toggles, slider, drop-down, input
// field and a scrolled list, wired to a MenuProbe by persistent calls.
#pragma once

#include <gtest/gtest.h>

#include "engine/core/World.h"
#include "engine/input/Display.h"
#include "engine/input/Input.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Slider.h"
#include "engine/ui/UiDriver.h"
#include "tests/engine/ui/MenuProbe.h"

namespace orva::engine::ui::testing {

// Unchecked cast: pass only objects that were made with a RectTransform, as CreateUiObject does
// here.
inline RectTransform* Rt(GameObject* go) {
    return static_cast<RectTransform*>(go->transform());
}

// Packs a call by method name in one expression. The name and argument are taken by value and
// moved in; without further arguments the call carries a default value and is not dynamic.
inline PersistentCall Call(GameObject* target, std::string method, net::Value arg = {},
                           bool dynamic = false) {
    PersistentCall c;
    c.target = target;
    c.method = std::move(method);
    c.argument = std::move(arg);
    c.dynamic = dynamic;
    return c;
}

// Builds an empty menu screen that derived tests fill through the Make helpers. Widgets hang below
// the canvas, while the probe sits on an object of its own outside it and so takes no part in
// layout. Tests wire widgets to the probe with Call.
class MenuFixture : public ::testing::Test {
  protected:
    MenuFixture() : world(WorldOptions{"ui", 1, 0.02f, false}), driver(world) {
        MenuProbe::Register();
        Display::Of(world).SetResolution(800, 600);
        EventSystem::Of(world);
        canvasGo = CreateUiObject(world, "Canvas");
        canvas = canvasGo->AddComponent<Canvas>();
        // Equal to the display size, so one canvas unit is one pixel and widget positions can be
        // used as screen points.
        canvas->referenceResolution = {800, 600};
        probeGo = world.CreateGameObject("Probe");
        probe = probeGo->AddComponent<MenuProbe>();
    }

    // A widget object of size w x h with its centre at (x, y) from the canvas's lower-left corner.
    GameObject* Widget(const std::string& name, float x, float y, float w, float h,
                       Transform* parent = nullptr) {
        GameObject* go = CreateUiObject(world, name, parent ? parent : canvasGo->transform());
        RectTransform* rt = Rt(go);
        // Positions count from the parent's lower-left corner, so with a parent given, x and y are
        // relative to that parent. The pivot keeps its default, which is what centres the widget
        // on the point.
        rt->setAnchors({0, 0}, {0, 0});
        rt->setSizeDelta({w, h});
        rt->setAnchoredPosition({x, y});
        return go;
    }

    Button* MakeButton(const std::string& name, float x, float y, Transform* parent = nullptr) {
        // Fixed at 160 x 40: a button at (400, 300) covers 320 to 480 across and 280 to 320 up.
        GameObject* go = Widget(name, x, y, 160, 40, parent);
        go->AddComponent<Image>();
        return go->AddComponent<Button>();
    }

    InputField* MakeInputField(const std::string& name, float x, float y) {
        GameObject* go = Widget(name, x, y, 200, 40);
        go->AddComponent<Image>();
        auto* field = go->AddComponent<InputField>();
        GameObject* label = CreateUiObject(world, "Text", go->transform());
        // The label follows the size of the field, so the text area needs no numbers of its own.
        Rt(label)->StretchToParent();
        field->textComponent = label->AddComponent<Text>();
        return field;
    }

    Slider* MakeSlider(const std::string& name, float x, float y, float width) {
        GameObject* go = Widget(name, x, y, width, 20);
        go->AddComponent<Image>();
        return go->AddComponent<Slider>();
    }

    // Declared ahead of driver, which is built from it and must be destroyed first.
    World world;
    UiDriver driver;
    GameObject* canvasGo;
    Canvas* canvas;
    GameObject* probeGo;
    MenuProbe* probe;
};

}  // namespace orva::engine::ui::testing
