// InputField.h -- an editable text box: focus by pointer, typed characters, limits, content types,
// password masking, and change / end-edit events.
#pragma once

#include <string>

#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"

namespace orva::engine::ui {

enum class ContentType {
    Standard,
    Autocorrected,
    IntegerNumber,
    DecimalNumber,
    Alphanumeric,
    Name,
    EmailAddress,
    Password,
    Pin
};
enum class LineType { SingleLine, MultiLineSubmit, MultiLineNewline };

class InputField : public Selectable, public IPointerClickHandler, public IUpdateSelectedHandler {
  public:
    static void Bind();
    int characterLimit = 0;  // 0: no limit
    ContentType contentType = ContentType::Standard;
    LineType lineType = LineType::SingleLine;
    char asteriskChar = '*';
    bool readOnly = false;
    Handle<Text> textComponent;   // shows the (masked) text
    Handle<Graphic> placeholder;  // shown while the text is empty
    UiEvent<std::string> onValueChanged;
    UiEvent<std::string> onEndEdit;
    UiEvent<std::string> onSubmit;

    const std::string& text() const { return text_; }
    // Applies the limit and content type, then fires onValueChanged when the text changed.
    void setText(std::string t) { SetText(std::move(t), true); }
    void SetTextWithoutNotify(std::string t) { SetText(std::move(t), false); }
    // What the text widget shows: asterisks for passwords and pins.
    std::string displayText() const;

    bool isFocused() const { return focused_; }
    // Takes keyboard focus (on a phone this opens the on-screen keyboard).
    void ActivateInputField();
    // Gives focus up and fires onEndEdit with the text.
    void DeactivateInputField();

    void OnPointerClick(PointerEventData& e) override;
    void OnSelect() override;
    void OnDeselect() override;
    void OnUpdateSelected() override;
    void Start() override { UpdateLabel(); }
    void OnDisable() override;

    // Whether c may be typed at position pos of text (content type and limit).
    bool Accepts(char c, const std::string& text) const;

  private:
    void SetText(std::string t, bool notify);
    void UpdateLabel();
    void Insert(char c);
    std::string text_;
    bool focused_ = false;
};

}  // namespace orva::engine::ui
