/*
 * Keeps a string and splits it into plain text and runs only when one of them is asked for. Both
 * accessors call Parse first, which reuses the last result while the text and the rich-text flag
 * are unchanged.
 */
#include "engine/ui/Text.h"

#include "engine/reflect/Registry.h"

namespace orva::engine::ui {

void Text::setText(std::string t) {
    text_ = std::move(t);
}

void Text::Parse() const {
    // Comparing with the source also catches text written straight to the member, as the
    // registered field allows, so setText need not reset anything.
    if (parsed_ && parsedRich_ == supportRichText && parsedSource_ == text_) return;
    if (supportRichText) {
        parsedText_ = ParseRichText(text_);
    } else {
        parsedText_ = {text_, {}};
        // Unstyled text is one run over everything; empty text has none, as with rich text.
        if (!text_.empty()) parsedText_.runs.push_back({0, text_.size()});
    }
    parsed_ = true;
    parsedRich_ = supportRichText;
    parsedSource_ = text_;
}

const std::string& Text::plainText() const {
    Parse();
    return parsedText_.plain;
}

const std::vector<TextRun>& Text::runs() const {
    Parse();
    return parsedText_.runs;
}

void Text::Bind() {
    reflect::Register<Text>("Text")
        .base<Graphic>()
        .field("text", &Text::text_)
        .field("fontSize", &Text::fontSize)
        .field("alignment", &Text::alignment)
        .field("supportRichText", &Text::supportRichText)
        .field("font", &Text::font)
        .field("horizontalOverflow", &Text::horizontalOverflow)
        .field("verticalOverflow", &Text::verticalOverflow)
        .field("resizeTextForBestFit", &Text::resizeTextForBestFit)
        .field("resizeTextMinSize", &Text::resizeTextMinSize)
        .field("resizeTextMaxSize", &Text::resizeTextMaxSize);
}

}  // namespace orva::engine::ui
