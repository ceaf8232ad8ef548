// UIDrag.h -- a draggable piece of the control layout editor.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Vector2.h"
#include "engine/core/Vector3.h"
#include "engine/ui/PointerEvents.h"
#include "engine/ui/RectTransform.h"

namespace orva::game {

// One draggable piece; its object name is the storage key of the control it stands for.
class UIDrag : public engine::Component, public engine::ui::IDragHandler {
  public:
    static void Bind();
    engine::Vector2 currentPos;  // clamped screen position (this frame)
    engine::Vector3 newPos;      // the matching world position
    engine::Handle<engine::ui::RectTransform> tr;
    engine::Vector2 defaulPos;  // factory anchored position

    // Stores the anchored position under name + "x" / name + "y".
    void SaveData();
    // Anchored position = the stored pair, 0 for a missing value.
    void LoadUI();
    void ResetUI();
    void OnDrag(engine::ui::PointerEventData& e) override;

    void Awake() override;
    // Keeps the piece on the screen.
    void Update() override;
};

}  // namespace orva::game
