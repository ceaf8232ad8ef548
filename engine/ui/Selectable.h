// Selectable.h -- the interactive widgets: a base with the interactable rule, buttons and toggles.
#pragma once

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/PointerEvents.h"
#include "engine/ui/UiEvent.h"

namespace orva::engine::ui {

class Selectable : public Component, public ISelectHandler, public IDeselectHandler {
  public:
    bool interactable = true;
    Handle<Graphic> targetGraphic;

    // Its own flag, every canvas group above it, and being active and enabled.
    bool IsInteractable() const;
    RectTransform* rectTransform() const { return dynamic_cast<RectTransform*>(transform()); }
    // Makes this the event system's selected object.
    void Select();
    bool isSelected() const { return selected_; }
    void OnSelect() override { selected_ = true; }
    void OnDeselect() override { selected_ = false; }

  protected:
    Selectable();

  private:
    bool selected_ = false;
};

class Button : public Selectable, public IPointerClickHandler {
  public:
    UiEvent<> onClick;
    void OnPointerClick(PointerEventData& e) override;
    // Presses it as a click would (nothing when not interactable).
    void Press();
};

class Toggle;

// At most one toggle of a group is on; with allowSwitchOff, none may be.
class ToggleGroup : public Component {
  public:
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
    friend struct UiTypeRegistrar;
    void Set(bool on, bool notify, bool byGroup = false);
    bool isOn_ = true;
    Handle<ToggleGroup> group_;
};

}  // namespace orva::engine::ui
