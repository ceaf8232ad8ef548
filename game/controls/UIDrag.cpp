/*
 * Moves one piece of the layout editor and stores where it ends up. OnDrag and Update work on the
 * world position, which follows the pointer and is held within the display, while SaveData, LoadUI
 * and ResetUI work on the anchored position. ControlButton reads the same two keys, so the object
 * names must match.
 */
#include "game/controls/UIDrag.h"

#include <algorithm>

#include "engine/input/Display.h"
#include "engine/reflect/Registry.h"
#include "game/core/Prefs.h"

namespace orva::game {

void UIDrag::Awake() {
    if (!tr) tr = dynamic_cast<engine::ui::RectTransform*>(transform());
}

void UIDrag::SaveData() {
    if (!tr) return;
    Prefs::SetFloat(name() + "x", tr->anchoredPosition().x);
    Prefs::SetFloat(name() + "y", tr->anchoredPosition().y);
}

void UIDrag::LoadUI() {
    if (!tr) return;
    tr->setAnchoredPosition({Prefs::GetFloat(name() + "x", 0), Prefs::GetFloat(name() + "y", 0)});
}

void UIDrag::ResetUI() {
    if (tr) tr->setAnchoredPosition(defaulPos);
}

void UIDrag::OnDrag(engine::ui::PointerEventData& e) {
    transform()->setPosition({e.position.x, e.position.y, 0});
}

void UIDrag::Update() {
    // The editor canvas is a screen overlay, so screen and world positions coincide.
    const engine::Display& d = engine::Display::Current();
    engine::Vector3 p = transform()->position();
    currentPos = {std::clamp(p.x, 0.0f, static_cast<float>(d.screenWidth())),
                  std::clamp(p.y, 0.0f, static_cast<float>(d.screenHeight()))};
    // Only x and y are clamped: on a display 1920 wide, 2000 becomes 1920 and -5 becomes 0, while
    // z stays.
    newPos = {currentPos.x, currentPos.y, p.z};
    if (newPos.x != p.x || newPos.y != p.y) transform()->setPosition(newPos);
}

void UIDrag::Bind() {
    reflect::Register<UIDrag>("UIDrag")
        .base<engine::Component>()
        .field("defaulPos", &UIDrag::defaulPos)
        .method("SaveData", &UIDrag::SaveData)
        .method("LoadUI", &UIDrag::LoadUI)
        .method("ResetUI", &UIDrag::ResetUI);
}

}  // namespace orva::game
