// Toggle.h -- an on/off selectable, optionally one of a group.
#pragma once

#include "engine/core/Object.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/PointerEvents.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/ToggleGroup.h"
#include "engine/ui/UiEvent.h"

namespace orva::engine::ui {

// A click flips the state while the widget is interactable; in a group that forbids switching off,
// clicking the toggle that is on changes nothing.
class Toggle : public Selectable, public IPointerClickHandler {
  public:
    static void Bind();
    UiEvent<bool> onValueChanged;
    Handle<Graphic> graphic;  // shown while on

    bool isOn() const { return isOn_; }
    void setIsOn(bool on) { Set(on, true); }
    // Also keeps silent the listeners of toggles that the group switches off in turn.
    void SetIsOnWithoutNotify(bool on) { Set(on, false); }
    ToggleGroup* group() const { return group_.get(); }
    void setGroup(ToggleGroup* g);

    void OnPointerClick(PointerEventData& e) override;
    void OnEnable() override;
    void OnDisable() override;

  private:
    friend class ToggleGroup;
    // byGroup is set by ToggleGroup when it switches a toggle off, to get past the rule that one
    // must stay on.
    void Set(bool on, bool notify, bool byGroup = false);
    bool isOn_ = true;
    Handle<ToggleGroup> group_;
};

}  // namespace orva::engine::ui
