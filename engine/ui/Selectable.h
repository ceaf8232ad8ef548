// Selectable.h -- the interactive widgets: a base with the interactable rule, buttons and toggles.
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

class Button : public Selectable, public IPointerClickHandler {
  public:
    static void Bind();
    UiEvent<> onClick;
    void OnPointerClick(PointerEventData& e) override;
    // Presses it as a click would (nothing when not interactable).
    void Press();
};

class Toggle;

// At most one toggle of a group is on; with allowSwitchOff, none may be.
class ToggleGroup : public Component {
  public:
    static void Bind();
    bool allowSwitchOff = false;
    std::vector<Toggle*> ActiveToggles() const;
    bool AnyTogglesOn() const;
    void SetAllTogglesOff(bool sendCallback = true);

  private:
    friend class Toggle;
    void Register(Toggle* t);
    void Unregister(Toggle* t);
    void NotifyOn(Toggle* t, bool sendCallback);
    std::vector<Handle<Toggle>> toggles_;
};

class Toggle : public Selectable, public IPointerClickHandler {
  public:
    static void Bind();
    UiEvent<bool> onValueChanged;
    Handle<Graphic> graphic;  // shown while on

    bool isOn() const { return isOn_; }
    void setIsOn(bool on) { Set(on, true); }
    void SetIsOnWithoutNotify(bool on) { Set(on, false); }
    ToggleGroup* group() const { return group_.get(); }
    void setGroup(ToggleGroup* g);

    void OnPointerClick(PointerEventData& e) override;
    void OnEnable() override;
    void OnDisable() override;

  private:
    friend class ToggleGroup;
    void Set(bool on, bool notify, bool byGroup = false);
    bool isOn_ = true;
    Handle<ToggleGroup> group_;
};

}  // namespace orva::engine::ui
