/*
 * Edits the string in text_ from typed characters and from whole-string assignments, filtering
 * both through Accepts. Focus begins with a click, a selection or a direct call and ends on
 * submit, deselection, disabling or a direct call; focused_ makes repeated calls harmless. While
 * focused, OnUpdateSelected works through the frame's input one character at a time. Each typed
 * change refreshes the label before onValueChanged fires, so listeners find the label up to date.
 */
#include "engine/ui/InputField.h"

#include <cctype>

#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/reflect/Registry.h"
#include "engine/ui/EventSystem.h"

namespace orva::engine::ui {

namespace {
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsLetter(char c) {
    // std::isalpha is undefined for negative values other than EOF, which a plain char may hold,
    // hence the cast.
    return std::isalpha(static_cast<unsigned char>(c)) != 0;
}
}  // namespace

bool InputField::Accepts(char c, const std::string& t) const {
    // The limit is measured in bytes of the string; zero or a negative value switches it off.
    if (characterLimit > 0 && static_cast<int>(t.size()) >= characterLimit) return false;
    // Newline has to be decided before the next check, which rejects every control character below
    // 0x20.
    if (c == '\n') return lineType == LineType::MultiLineNewline;
    if (static_cast<unsigned char>(c) < 0x20) return false;
    switch (contentType) {
        case ContentType::IntegerNumber:
            return IsDigit(c) || (c == '-' && t.empty());
        case ContentType::DecimalNumber:
            return IsDigit(c) || (c == '-' && t.empty()) || (c == '.' && t.find('.') == std::string::npos);
        case ContentType::Pin:
            return IsDigit(c);
        case ContentType::Alphanumeric:
            return IsDigit(c) || IsLetter(c);
        case ContentType::Name:
            // A space needs a character before it that is not itself a space, so two leading
            // spaces are dropped and a double space inside a name shrinks to one.
            return IsLetter(c) || (c == ' ' && !t.empty() && t.back() != ' ') || c == '\'' || c == '-';
        case ContentType::EmailAddress:
            return IsDigit(c) || IsLetter(c) ||
                   std::string_view("!#$%&'*+-/=?^_`{|}~.@").find(c) != std::string_view::npos;
        default:
            return true;
    }
}

void InputField::SetText(std::string t, bool notify) {
    std::string filtered;
    // Each character is judged against the text kept so far, not against the input: "1-2.5.3" in a
    // DecimalNumber field becomes "12.53". The extra condition lets assigned text hold newlines in
    // MultiLineSubmit fields, where typing one submits instead.
    for (char c : t)
        if (Accepts(c, filtered) ||
            (c == '\n' && lineType != LineType::SingleLine &&
             (characterLimit <= 0 || static_cast<int>(filtered.size()) < characterLimit)))
            filtered += c;
    // Comparing after filtering means that an assignment whose changes were all rejected fires no
    // event.
    if (filtered == text_) return;
    text_ = std::move(filtered);
    UpdateLabel();
    if (notify) onValueChanged.Invoke(text_);
}

std::string InputField::displayText() const {
    if (contentType == ContentType::Password || contentType == ContentType::Pin)
        return std::string(text_.size(), asteriskChar);
    return text_;
}

void InputField::UpdateLabel() {
    if (auto* t = textComponent.get()) {
        t->supportRichText = false;
        t->setText(displayText());
    }
    if (auto* p = placeholder.get()) p->gameObject()->SetActive(text_.empty());
}

void InputField::ActivateInputField() {
    if (!IsInteractable() || focused_) return;
    // OnSelect calls this method too, so the flag is set before selecting; a nested call then
    // stops at the guard above.
    focused_ = true;
    EventSystem& es = EventSystem::Of(world());
    if (es.selected() != gameObject()) es.SetSelected(gameObject());
}

void InputField::DeactivateInputField() {
    if (!focused_) return;
    // Cleared before the event, so a listener that calls this method again cannot fire onEndEdit
    // twice.
    focused_ = false;
    onEndEdit.Invoke(text_);
}

void InputField::OnPointerClick(PointerEventData& e) {
    if (e.button == 0) ActivateInputField();
}

void InputField::OnSelect() {
    Selectable::OnSelect();
    ActivateInputField();
}

void InputField::OnDeselect() {
    Selectable::OnDeselect();
    DeactivateInputField();
}

void InputField::OnDisable() {
    Selectable::OnDisable();
    DeactivateInputField();
}

void InputField::Insert(char c) {
    if (!Accepts(c, text_)) return;
    text_ += c;
    UpdateLabel();
    onValueChanged.Invoke(text_);
}

void InputField::OnUpdateSelected() {
    if (!focused_ || readOnly) return;
    Input& in = Input::Of(world());
    std::string typed = in.inputString();
    // Front ends that send editing keys as key presses only (no control characters) work too.
    if (typed.find('\b') == std::string::npos && in.GetKeyDown(KeyCode::Backspace)) typed += '\b';
    // Either '\n' or '\r' counts as a return already typed, so a key press is added only when both
    // are absent; otherwise one press would act twice. Being appended, it takes effect after the
    // frame's other characters.
    bool returnTyped = typed.find('\n') != std::string::npos || typed.find('\r') != std::string::npos;
    if (!returnTyped && (in.GetKeyDown(KeyCode::Return) || in.GetKeyDown(KeyCode::KeypadEnter)))
        typed += '\n';
    for (char c : typed) {
        // A listener or a submit can end focus partway through, and the remaining characters are
        // then dropped: "ab\ncd" in a single-line field submits "ab" and ignores "cd".
        if (!focused_) return;
        if (c == '\b') {
            if (text_.empty()) continue;
            text_.pop_back();
            UpdateLabel();
            onValueChanged.Invoke(text_);
        } else if (c == '\n' || c == '\r') {
            if (lineType == LineType::MultiLineNewline) {
                // A '\r' is stored as '\n' as well, and Insert still applies the character limit.
                Insert('\n');
                continue;
            }
            // Listeners get onSubmit first and onEndEdit second. Focus is already gone when the
            // selection is cleared, so OnDeselect does not end the edit again.
            onSubmit.Invoke(text_);
            DeactivateInputField();
            EventSystem& es = EventSystem::Of(world());
            if (es.selected() == gameObject()) es.SetSelected(nullptr);
        } else {
            Insert(c);
        }
    }
}

// The reflected SetText is the public setText, which notifies listeners.
void InputField::Bind() {
    reflect::Register<InputField>("InputField")
        .base<Selectable>()
        .field("text", &InputField::text_)
        .field("characterLimit", &InputField::characterLimit)
        .field("contentType", &InputField::contentType)
        .field("lineType", &InputField::lineType)
        .field("readOnly", &InputField::readOnly)
        .field("textComponent", &InputField::textComponent)
        .field("placeholder", &InputField::placeholder)
        .field("onValueChanged", &InputField::onValueChanged)
        .field("onEndEdit", &InputField::onEndEdit)
        .field("onSubmit", &InputField::onSubmit)
        .method("SetText", &InputField::setText)
        .method("ActivateInputField", &InputField::ActivateInputField)
        .method("DeactivateInputField", &InputField::DeactivateInputField);
}

}  // namespace orva::engine::ui
