// Rich-text parsing: plain text, styled runs, nesting, and malformed tags kept as text.
#include <gtest/gtest.h>

#include "engine/ui/RichText.h"
#include "engine/ui/Text.h"

namespace orva::engine::ui {
namespace {

// Feeds markup strings to the rich-text parser and checks two results: the plain text with
// recognised tags taken out, and the runs that say which stretch of that text has which style.
// Tags that cannot be understood must come through as plain text. The last test reaches the parser
// through a Text component. Hex dereferences the parsed colour at once, so it needs a valid colour
// string.
Color Hex(const char* h) {
    return *Color::FromHex(h);
}

TEST(RichText, NestedTagsGiveStyledRuns) {
    auto r = ParseRichText("Kill <b>by <color=#FF0000FF>Ana <size=20>HS</size></color></b>!");
    EXPECT_EQ(r.plain, "Kill by Ana HS!");
    // A run is start, length, bold, colour, size, counted in the plain text: "Ana " begins at 5 +
    // 3 = 8 and is 4 long. The three closing tags in a row add no empty runs.
    std::vector<TextRun> want = {
        {0, 5, false, std::nullopt, std::nullopt},   {5, 3, true, std::nullopt, std::nullopt},
        {8, 4, true, Hex("FF0000FF"), std::nullopt}, {12, 2, true, Hex("FF0000FF"), 20},
        {14, 1, false, std::nullopt, std::nullopt},
    };
    EXPECT_EQ(r.runs, want);
}

TEST(RichText, ColourForms) {
    struct Case {
        const char* text;
        std::optional<Color> color;
    };
    // Without alpha digits the colour is opaque, and in the short form a digit counts twice: #0F0
    // is 00FF00FF.
    const Case cases[] = {
        {"<color=red>x</color>", Hex("FF0000FF")},        {"<color=#70ABFF>x</color>", Hex("70ABFFFF")},
        {"<color=#70ABFF80>x</color>", Hex("70ABFF80")},  {"<color=#0F0>x</color>", Hex("00FF00FF")},
        {"<color=\"yellow\">x</color>", Hex("FFFF00FF")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto r = ParseRichText(c.text);
        EXPECT_EQ(r.plain, "x");
        ASSERT_EQ(r.runs.size(), 1u);
        EXPECT_EQ(r.runs[0].color, c.color);
    }
}

TEST(RichText, MalformedTagsStayAsText) {
    const std::pair<const char*, const char*> cases[] = {
        {"a </b> b", "a </b> b"},  // closes nothing
        {"<color=nocolour>x</color>", "<color=nocolour>x</color>"},
        {"<color=#12345>x", "<color=#12345>x"},
        {"<size=abc>x</size>", "<size=abc>x</size>"},
        {"<size=-3>x", "<size=-3>x"},
        {"<b unclosed", "<b unclosed"},
        {"1 < 2 <b>yes</b>", "1 < 2 yes"},
        {"<i>x</i>", "<i>x</i>"},  // not a tag of ours
        {"<b>open to the end", "open to the end"},
    };
    for (auto& [in, plain] : cases) {
        SCOPED_TRACE(in);
        auto r = ParseRichText(in);
        EXPECT_EQ(r.plain, plain);
        // Runs must cover the plain text with no gap or overlap: a run has to start where the one
        // before it ended.
        size_t covered = 0;
        for (auto& run : r.runs) {
            EXPECT_EQ(run.start, covered);
            covered += run.length;
        }
        EXPECT_EQ(covered, r.plain.size());
    }
    EXPECT_TRUE(ParseRichText("<b>open to the end").runs[0].bold);
}

TEST(RichText, CrossedClosingTagsCloseTheirOwnKind) {
    auto r = ParseRichText("<b><color=blue>x</b>y</color>z");
    EXPECT_EQ(r.plain, "xyz");
    ASSERT_EQ(r.runs.size(), 3u);
    EXPECT_TRUE(r.runs[0].bold && r.runs[0].color);
    // The closing b tag ends bold although the colour was opened later, so y keeps the colour
    // alone.
    EXPECT_TRUE(!r.runs[1].bold && r.runs[1].color);
    EXPECT_TRUE(!r.runs[2].bold && !r.runs[2].color);
}

TEST(RichText, DeepNestingAndTagFloodsFromPeers) {
    std::string deep;
    for (int i = 0; i < 50000; ++i) deep += "<size=12><b>";
    auto r = ParseRichText(deep + "x");
    EXPECT_EQ(r.plain, "x");
    ASSERT_EQ(r.runs.size(), 1u);
    EXPECT_TRUE(r.runs[0].bold);
    EXPECT_EQ(r.runs[0].size, 12);
    // No bracket is ever closed; searching the rest of the string again for each one would cost
    // about five billion steps.
    std::string flood(100000, '<');
    EXPECT_EQ(ParseRichText(flood).plain, flood);
}

TEST(RichText, TextWidgetFollowsItsRichTextFlag) {
    Text t;
    t.setText("<b>Welcome</b> Ana");
    EXPECT_EQ(t.plainText(), "Welcome Ana");
    // Changing the flag alone must show in the result, with no new setText call.
    t.supportRichText = false;
    EXPECT_EQ(t.plainText(), "<b>Welcome</b> Ana");
}

}  // namespace
}  // namespace orva::engine::ui
