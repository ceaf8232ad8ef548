// TextLayout.h -- where each glyph of a text widget goes inside its box: rich-text runs, line breaks
// between words (inside a word when it is wider than the box), alignment, best fit and truncation.
#pragma once

#include <string_view>
#include <vector>

#include "engine/core/Color.h"

namespace orva::engine::ui {

class Text;

struct PlacedGlyph {
    char32_t codepoint = 0;
    int pixelSize = 0;
    bool bold = false;
    Color color;
    float x = 0;         // pen position from the box's left edge, pixels
    float baseline = 0;  // from the box's top edge, downwards, pixels
};

struct TextLayout {
    std::vector<PlacedGlyph> glyphs;  // spaces and line breaks are not listed
    int fontSize = 0;                 // the widget's size after best fit, before the canvas scale
    float width = 0, height = 0;      // of the laid-out lines, pixels
    int lines = 0;
    bool truncated = false;  // lines were left out because they fell below the box
};

// Lays out the widget's text in a box of the given pixel size; scale is the canvas scale (font sizes
// are in canvas units), base the colour of text without a colour tag.
TextLayout LayOutText(const Text& text, float boxWidth, float boxHeight, float scale, Color base);

// The pixel width of one line of plain UTF-8 text at a font size (pixels).
float MeasureTextWidth(std::string_view utf8, float pixelSize, bool bold = false);

}  // namespace orva::engine::ui
