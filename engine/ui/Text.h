// Text.h -- a text widget: string (optionally with rich-text tags), font size, colour, alignment.
#pragma once

#include <string>
#include <vector>

#include "engine/ui/Graphic.h"
#include "engine/ui/RichText.h"

namespace orva::engine::ui {

enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};

// Wrap breaks lines to the box's width; Overflow lets them run on.
enum class HorizontalWrapMode { Wrap, Overflow };
// Truncate leaves out lines that fall below the box; Overflow draws them.
enum class VerticalWrapMode { Truncate, Overflow };

class Text : public Graphic {
  public:
    static void Bind();
    int fontSize = 14;
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool supportRichText = true;
    std::string font;  // font name; empty: the default font
    HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
    VerticalWrapMode verticalOverflow = VerticalWrapMode::Overflow;
    // Best fit: the largest size from min to max (never above fontSize) at which the text fits its box.
    bool resizeTextForBestFit = false;
    int resizeTextMinSize = 10;
    int resizeTextMaxSize = 40;

    Text() { raycastTarget = false; }
    const std::string& text() const { return text_; }
    void setText(std::string t);
    // The text without tags (as written when rich text is off) and its styled runs.
    const std::string& plainText() const;
    const std::vector<TextRun>& runs() const;

  private:
    void Parse() const;
    std::string text_;
    // Parse cache, keyed by the text and the rich-text flag it was made from.
    mutable std::string parsedSource_;
    mutable bool parsedRich_ = false, parsed_ = false;
    mutable RichTextResult parsedText_;
};

}  // namespace orva::engine::ui
