// RichText.h -- splits text with "<b>", "<color=...>" and "<size=N>" tags into plain text and styled runs.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Color.h"

namespace orva::engine::ui {

// A stretch of the plain text (byte offsets) with one style.
struct TextRun {
    size_t start = 0;
    size_t length = 0;
    bool bold = false;
    std::optional<Color> color{};
    std::optional<int> size{};
    bool operator==(const TextRun&) const = default;
};

struct RichTextResult {
    std::string plain;
    std::vector<TextRun> runs;  // cover the plain text in order; adjacent runs differ in style
};

// Tags nest; a tag that is malformed, unknown or closes nothing open stays in the text as written.
// Styles still open at the end run to the end.
RichTextResult ParseRichText(std::string_view text);

// "red", "#FF000080", "#F00" and the other names rich text accepts; nothing on anything else.
std::optional<Color> ParseRichTextColor(std::string_view value);

}  // namespace orva::engine::ui
