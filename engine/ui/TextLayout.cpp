/*
 * Places the characters of a text widget inside a box, giving each visible glyph a position and a
 * baseline. Characters flattens the styled runs into a list with sizes and advances, BreakLines
 * cuts that list into index ranges, and LayOutText aligns those ranges and emits the glyphs. Try
 * bundles the first two steps for one font size, so best fit can repeat them until it finds the
 * largest size that fits. Lines refer to characters by index, so a line list is only valid
 * together with the characters it was made from.
 */
#include "engine/ui/TextLayout.h"

#include <algorithm>
#include <cmath>

#include "engine/ui/Font.h"
#include "engine/ui/Text.h"

namespace orva::engine::ui {
namespace {

struct Styled {
    char32_t codepoint;
    int pixelSize;
    bool bold;
    Color color;
    float advance;
};

struct Line {
    size_t begin = 0, end = 0;  // into the styled characters, end exclusive, trailing blanks left out
    float width = 0, height = 0, ascent = 0;
};

bool IsBlank(char32_t c) {
    return c == ' ' || c == '\t';
}

// The text as one styled character after another at the given font size (canvas units).
std::vector<Styled> Characters(const Text& text, float sizeFactor, float scale, Color base) {
    Font& font = Font::Shared();
    std::vector<Styled> out;
    const std::string& plain = text.plainText();
    for (const TextRun& run : text.runs()) {
        // A size set by a tag shrinks along with the rest: with font size 20, a trial at 10 has
        // factor 0.5 and turns a tagged 40 into 20, before scale is applied.
        const float size = static_cast<float>(run.size.value_or(text.fontSize)) * sizeFactor * scale;
        const int pixels = std::max(1, static_cast<int>(std::lround(size)));
        Color c = run.color.value_or(base);
        if (run.color) c.a *= base.a;  // tags set the hue; groups and tints still fade it
        // The start is capped because substr throws when it lies beyond the end.
        const std::string_view piece =
            std::string_view(plain).substr(std::min(run.start, plain.size()), run.length);
        for (size_t i = 0; i < piece.size();) {
            const char32_t cp = NextCodepoint(piece, i);
            // Dropped so that "\r\n" makes one line break; the line feed itself is kept, with no
            // advance, for BreakLines to find.
            if (cp == '\r') continue;
            const float advance = cp == '\n' ? 0 : font.GlyphOf(cp, pixels, run.bold).advance;
            out.push_back({cp, pixels, run.bold, c, advance});
        }
    }
    return out;
}

// Measures one line and appends it. Trailing blanks are cut off first, so they count neither for
// the width nor for alignment. The tallest character decides height and ascent, and a line with
// nothing left takes both from emptySize, so blank lines keep their height.
void Finish(std::vector<Line>& lines, const std::vector<Styled>& chars, size_t begin, size_t end,
            int emptySize) {
    Font& font = Font::Shared();
    Line line{begin, end};
    while (line.end > line.begin && IsBlank(chars[line.end - 1].codepoint)) --line.end;
    for (size_t i = line.begin; i < line.end; ++i) {
        line.width += chars[i].advance;
        line.height = std::max(line.height, font.LineHeight(chars[i].pixelSize));
        line.ascent = std::max(line.ascent, font.Ascent(chars[i].pixelSize));
    }
    if (line.height <= 0) line.height = font.LineHeight(emptySize), line.ascent = font.Ascent(emptySize);
    lines.push_back(line);
}

// Breaks at line feeds, and (with maxWidth > 0) after the last blank that keeps a line inside the box,
// or inside a word that is wider than the box on its own.
std::vector<Line> BreakLines(const std::vector<Styled>& chars, float maxWidth, int emptySize) {
    std::vector<Line> lines;
    size_t begin = 0;
    size_t lastBreak = 0;  // first character after the last blank run; 0: none in this line
    float width = 0;
    for (size_t i = 0; i < chars.size(); ++i) {
        const Styled& c = chars[i];
        if (c.codepoint == '\n') {
            Finish(lines, chars, begin, i, emptySize);
            begin = i + 1, lastBreak = 0, width = 0;
            continue;
        }
        // Blanks never force a break and may hang over the edge. The test against begin keeps at
        // least one character in each line, so a box narrower than a glyph still makes progress.
        if (maxWidth > 0 && !IsBlank(c.codepoint) && width + c.advance > maxWidth && i > begin) {
            const size_t at = lastBreak > begin ? lastBreak : i;
            Finish(lines, chars, begin, at, emptySize);
            begin = at, lastBreak = 0, width = 0;
            // Characters between the break and i move to the new line, so their width is counted
            // again. With advances of 10 and a limit of 45, "aa bb" overflows at the second b,
            // breaks before the first, and restarts with width 10.
            for (size_t k = begin; k < i; ++k) width += chars[k].advance;
        }
        width += c.advance;
        if (IsBlank(c.codepoint) && i + 1 < chars.size() && !IsBlank(chars[i + 1].codepoint))
            lastBreak = i + 1;
    }
    // Runs even with nothing left, so empty text gives one empty line and a final line feed gives
    // an empty last line.
    Finish(lines, chars, begin, chars.size(), emptySize);
    // Blanks that open a wrapped line belong to the break.
    for (size_t k = 1; k < lines.size(); ++k) {
        Line& l = lines[k];
        if (l.begin == 0 || chars[l.begin - 1].codepoint == '\n') continue;
        while (l.begin < l.end && IsBlank(chars[l.begin].codepoint)) l.width -= chars[l.begin++].advance;
    }
    return lines;
}

float TotalHeight(const std::vector<Line>& lines) {
    float h = 0;
    for (const Line& l : lines) h += l.height;
    return h;
}

struct Attempt {
    std::vector<Styled> chars;
    std::vector<Line> lines;
    bool fits = false;
};

Attempt Try(const Text& text, int size, float boxWidth, float boxHeight, float scale, Color base) {
    Attempt a;
    const float factor =
        text.fontSize > 0 ? static_cast<float>(size) / static_cast<float>(text.fontSize) : 1.0f;
    a.chars = Characters(text, factor, scale, base);
    const bool wrap = text.horizontalOverflow == HorizontalWrapMode::Wrap;
    const int emptySize = std::max(1, static_cast<int>(std::lround(size * scale)));
    // A width of 0 switches wrapping off, so lines then break at line feeds alone.
    a.lines = BreakLines(a.chars, wrap ? boxWidth : 0, emptySize);
    float widest = 0;
    for (const Line& l : a.lines) widest = std::max(widest, l.width);
    // Half a unit of tolerance keeps small rounding differences from rejecting a size that
    // practically fits.
    a.fits = TotalHeight(a.lines) <= boxHeight + 0.5f && widest <= boxWidth + 0.5f;
    return a;
}

}  // namespace

TextLayout LayOutText(const Text& text, float boxWidth, float boxHeight, float scale, Color base) {
    TextLayout out;
    int size = text.fontSize;
    Attempt a;
    if (text.resizeTextForBestFit && text.fontSize > 0) {
        // The largest size that fits, found by halving the range.
        int lo = std::max(1, std::min(text.resizeTextMinSize, text.fontSize));
        int hi = std::max(lo, std::min(text.resizeTextMaxSize, text.fontSize));
        // The smallest size is laid out first and kept if nothing larger fits, even when it does
        // not fit itself. From here on, a holds the layout for lo.
        a = Try(text, lo, boxWidth, boxHeight, scale, base);
        size = lo;
        while (lo < hi) {
            // Rounds up so the range always shrinks: with lo 10 and hi 11, rounding down would try
            // 10 again and never end.
            const int mid = (lo + hi + 1) / 2;
            Attempt m = Try(text, mid, boxWidth, boxHeight, scale, base);
            if (m.fits) {
                lo = mid, size = mid, a = std::move(m);
            } else {
                hi = mid - 1;
            }
        }
    } else {
        a = Try(text, size, boxWidth, boxHeight, scale, base);
    }
    out.fontSize = size;

    std::vector<Line>& lines = a.lines;
    if (text.verticalOverflow == VerticalWrapMode::Truncate) {
        float used = 0;
        size_t keep = 0;
        // Stops at the first line that does not fit: with lines of 20 in a box of 50, two are
        // kept, since 60 exceeds 50.5. This comes before the total height, so alignment uses only
        // the lines that remain.
        while (keep < lines.size() && used + lines[keep].height <= boxHeight + 0.5f)
            used += lines[keep++].height;
        if (keep < lines.size()) out.truncated = true;
        lines.resize(keep);
    }
    const float total = TotalHeight(lines);
    const int anchor = static_cast<int>(text.alignment);
    // Relies on the order of TextAnchor, three columns to a row: MiddleRight is 5, giving row 1
    // and column 2.
    const int row = anchor / 3, column = anchor % 3;  // row 0 upper; column 0 left
    // Text taller than the box gets a negative top here: centred text sticks out equally above and
    // below, lower text only above.
    float top = row == 0 ? 0 : row == 1 ? (boxHeight - total) / 2 : boxHeight - total;
    for (const Line& line : lines) {
        float x = column == 0 ? 0 : column == 1 ? (boxWidth - line.width) / 2 : boxWidth - line.width;
        // Characters of different sizes in one line share this baseline.
        const float baseline = top + line.ascent;
        for (size_t i = line.begin; i < line.end; ++i) {
            const Styled& c = a.chars[i];
            // Blanks produce no glyph but still move x on.
            if (!IsBlank(c.codepoint))
                out.glyphs.push_back({c.codepoint, c.pixelSize, c.bold, c.color, x, baseline});
            x += c.advance;
        }
        out.width = std::max(out.width, line.width);
        top += line.height;
    }
    out.height = total;
    out.lines = static_cast<int>(lines.size());
    return out;
}

float MeasureTextWidth(std::string_view utf8, float pixelSize, bool bold) {
    // Rounds the size to whole pixels, at least 1, just as Characters does, so 13.5 is measured at
    // 14.
    return Font::Shared().Measure(utf8, std::max(1, static_cast<int>(std::lround(pixelSize))), bold);
}

}  // namespace orva::engine::ui
