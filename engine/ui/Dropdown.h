// Dropdown.h -- a choice among options: a click opens a list of items above everything, a click on
// an item selects it, a click elsewhere closes the list.
#pragma once

#include <string>
#include <vector>

#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"

namespace orva::engine::ui {

struct DropdownOption {
    std::string text;
    std::string image;  // sprite name, may be empty
};

class Dropdown : public Selectable, public IPointerClickHandler {
  public:
    static void Bind();
    std::vector<DropdownOption> options;
    Handle<Text> captionText;  // shows the selected option
    float itemHeight = 30;     // canvas units per list item
    UiEvent<int> onValueChanged;

    int value() const { return value_; }
    // Clamped to the options; fires only when the value changes.
    void setValue(int v) { Set(v, true); }
    void SetValueWithoutNotify(int v) { Set(v, false); }
    void AddOptions(const std::vector<std::string>& texts);
    void ClearOptions();
    void RefreshShownValue();

    void Show();
    void Hide();
    bool isExpanded() const { return static_cast<bool>(list_); }
    // The open list's item objects, in option order (empty when closed).
    std::vector<GameObject*> items() const;

    void OnPointerClick(PointerEventData& e) override;
    void Start() override { RefreshShownValue(); }
    void OnDisable() override {
        Selectable::OnDisable();
        Hide();
    }
    void OnDestroy() override { Hide(); }

  private:
    friend class DropdownItem;
    void Set(int v, bool notify);
    int value_ = 0;
    Handle<GameObject> list_, blocker_;
};

}  // namespace orva::engine::ui
