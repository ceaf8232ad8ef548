// Text measurement and layout: wrapping, breaking inside long words, best fit, truncation, alignment.
#include <gtest/gtest.h>

#include "engine/core/World.h"
#include "engine/ui/Font.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextLayout.h"

namespace orva::engine::ui {
namespace {

// Measures and lays out text with the shared system font and checks line counts, glyph counts and
// positions. The fixture owns a world with one Text object; a test sets its properties, and Lay
// passes it with a box size through the layout function. Widths and line heights are taken from
// the font at run time, so the expectations do not hang on exact glyph sizes. The last test joins
// the same Text to a slider.
struct TextLayoutTest : ::testing::Test {
    World world{WorldOptions{"text", 1, 0.02f, false}};
    // Members are built in this order: the scope needs the world, and the text object is made
    // after both.
    World::Scope scope{world};
    Text* text = world.CreateGameObject("T")->AddComponent<Text>();
    TextLayout Lay(float w, float h) { return LayOutText(*text, w, h, 1.0f, Color::white()); }
};

TEST_F(TextLayoutTest, TheSystemFontIsLoadedAndMeasuresLikeAProportionalFace) {
    ASSERT_TRUE(Font::Shared().loaded()) << "DejaVuSans.ttf (fonts-dejavu-core) is missing";
    // In a fixed-width face both strings would be equally wide.
    EXPECT_GT(MeasureTextWidth("WWWW", 20), MeasureTextWidth("iiii", 20) * 2);
    EXPECT_NEAR(MeasureTextWidth("AB", 40), MeasureTextWidth("AB", 20) * 2, 2);
    EXPECT_GT(MeasureTextWidth("AB", 20, true), MeasureTextWidth("AB", 20));
    EXPECT_GT(Font::Shared().LineHeight(20), 20);
}

TEST_F(TextLayoutTest, WrapsBetweenWordsAndInsideAWordWiderThanTheBox) {
    text->fontSize = 20;
    const float word = MeasureTextWidth("Alpha", 20);
    text->setText("Alpha Alpha Alpha");
    // Room for two words and the blank between them, not for a third, so three words take two
    // lines.
    TextLayout l = Lay(word * 2.2f, 500);
    EXPECT_EQ(l.lines, 2);
    EXPECT_LE(l.width, word * 2.2f);
    EXPECT_EQ(l.glyphs.size(), 15u) << "blanks are not drawn";

    text->setText("Supercalifragilistic");
    l = Lay(word, 500);
    EXPECT_GE(l.lines, 3);
    EXPECT_LE(l.width, word + 0.5f);
    size_t letters = l.glyphs.size();
    EXPECT_EQ(letters, 20u) << "no letter is lost at a break";

    text->horizontalOverflow = HorizontalWrapMode::Overflow;
    l = Lay(word, 500);
    EXPECT_EQ(l.lines, 1);
    EXPECT_GT(l.width, word * 3);
}

TEST_F(TextLayoutTest, LineFeedsAndAlignmentPlaceLinesInTheBox) {
    text->fontSize = 20;
    text->setText("A\n\nB");
    text->alignment = TextAnchor::LowerRight;
    TextLayout l = Lay(300, 200);
    ASSERT_EQ(l.glyphs.size(), 2u);
    EXPECT_EQ(l.lines, 3) << "an empty line keeps its height";
    // Glyph x plus its advance is the right end of the last line, which must meet the box's right
    // edge.
    EXPECT_NEAR(l.glyphs[1].x + Font::Shared().GlyphOf('B', 20, false).advance, 300, 0.5f);
    EXPECT_NEAR(l.height, 3 * Font::Shared().LineHeight(20), 0.5f);
    // y runs downward: the last line's top is one line height above the bottom at 200, and the
    // baseline lies the ascent below that top.
    EXPECT_NEAR(l.glyphs[1].baseline, 200 - Font::Shared().LineHeight(20) + Font::Shared().Ascent(20), 0.5f);
}

TEST_F(TextLayoutTest, BestFitShrinksALongNameIntoItsBoxAndNeverGrowsPastTheFontSize) {
    text->fontSize = 24;
    text->resizeTextForBestFit = true;
    text->resizeTextMinSize = 8;
    // A maximum above fontSize must not enlarge the text: Hi stays at 24, not 40.
    text->resizeTextMaxSize = 40;
    text->horizontalOverflow = HorizontalWrapMode::Overflow;
    text->setText("Connected as Commander Maximilian Longname");
    const TextLayout l = Lay(240, 30);
    EXPECT_LT(l.fontSize, 24);
    EXPECT_GE(l.fontSize, 8);
    EXPECT_LE(l.width, 240.5f);
    EXPECT_LE(l.height, 30.5f);
    text->setText("Hi");
    EXPECT_EQ(Lay(240, 30).fontSize, 24) << "a short text keeps the size it asks for";
    text->setText(std::string(400, 'W'));
    EXPECT_EQ(Lay(240, 30).fontSize, 8) << "what cannot fit takes the smallest size";
}

TEST_F(TextLayoutTest, TruncateLeavesOutLinesBelowTheBox) {
    text->fontSize = 20;
    text->setText("one\ntwo\nthree");
    text->verticalOverflow = VerticalWrapMode::Truncate;
    // Two lines fit whole and the third would stick out by half, so it is dropped; "one" and "two"
    // leave 3 + 3 = 6 glyphs.
    const TextLayout l = Lay(300, Font::Shared().LineHeight(20) * 2.5f);
    EXPECT_EQ(l.lines, 2);
    EXPECT_TRUE(l.truncated);
    EXPECT_EQ(l.glyphs.size(), 6u);
    text->verticalOverflow = VerticalWrapMode::Overflow;
    EXPECT_EQ(Lay(300, 10).lines, 3);
}

TEST_F(TextLayoutTest, SliderShowsItsValueAsSoonAsItIsSet) {
    auto* slider = world.CreateGameObject("S")->AddComponent<Slider>();
    slider->valueText = text;
    slider->valueTextScale = 100;
    slider->valueTextSuffix = "%";
    slider->SetValueWithoutNotify(0.25f);
    EXPECT_EQ(text->text(), "25%");
    slider->SetValueWithoutNotify(0.25f);  // the same value again still writes the number
    // The text is emptied behind the slider's back, so a setter that skipped equal values would
    // leave it blank.
    text->setText("");
    slider->SetValueWithoutNotify(0.25f);
    EXPECT_EQ(text->text(), "25%");
}

}  // namespace
}  // namespace orva::engine::ui
