// Selectable.h -- base of the interactive widgets: the interactable rule, selection and state tints.
#pragma once

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/PointerEvents.h"
#include "engine/ui/UiEvent.h"

namespace orva::engine::ui {

// Tints of the target graphic per state (multiplied with its colour).
struct ColorBlock {
    Color normalColor = Color::white();
    Color highlightedColor{0.96f, 0.96f, 0.96f, 1};
    Color pressedColor{0.78f, 0.78f, 0.78f, 1};
    Color selectedColor{0.96f, 0.96f, 0.96f, 1};
    Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
    float colorMultiplier = 1;
    float fadeDuration = 0.1f;
};

enum class SelectionTransition { None, ColorTint };
enum class SelectionState { Normal, Highlighted, Pressed, Selected, Disabled };

class Selectable : public Component, public ISelectHandler, public IDeselectHandler {
  public:
    static void Bind();
    bool interactable = true;
    Handle<Graphic> targetGraphic;  // none: the graphic on this object
    SelectionTransition transition = SelectionTransition::ColorTint;
    ColorBlock colors;
    std::string clickSound;  // empty: the event system's

    // Its own flag, every canvas group above it, and being active and enabled.
    bool IsInteractable() const;
    RectTransform* rectTransform() const { return dynamic_cast<RectTransform*>(transform()); }
    // Makes this the event system's selected object.
    void Select();
    // The click a pointer makes on it, heard through the interface source.
    void PlayClickSound() const;
    bool isSelected() const { return selected_; }
    void OnSelect() override { selected_ = true; }
    void OnDeselect() override { selected_ = false; }
    // Disabled, pressed (a pointer holds it), selected or normal.
    SelectionState currentState() const;
    // Fades the target graphic's tint to the current state's colour; the UI step calls it.
    void UpdateTint(bool instant = false);

    void OnEnable() override;
    void OnDisable() override;

  protected:
  private:
    bool selected_ = false;
    bool tinted_ = false;
    SelectionState tintState_ = SelectionState::Normal;
};

// Updates every enabled selectable's tint (part of the UI step).
void UpdateSelectableTints(World& world);

}  // namespace orva::engine::ui
