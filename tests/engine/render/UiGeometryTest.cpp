// Canvas drawing: where images and texts land, what groups, activity and masks hide, fills, runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/input/Display.h"
#include "engine/input/Input.h"
#include "engine/render/UiGeometry.h"
#include "engine/render/UiSprites.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Font.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Text.h"

namespace orva::engine {
namespace {

using ui::RectTransform;

// Adds up half the cross product of two edges for each triangle, taken as absolute so that winding
// does not matter. For (0,0), (2,0), (0,2) that is |2 x 2 - 0| / 2 = 2. An empty list gives 0, and
// overlapping triangles are counted twice.
float Area(const std::vector<UiVertex>& v) {
    float sum = 0;
    for (size_t i = 0; i + 2 < v.size(); i += 3) {
        const Vector2 a = v[i].position, b = v[i + 1].position, c = v[i + 2].position;
        sum += std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / 2;
    }
    return sum;
}

// Starts inside out, so the first point replaces every bound. A box that never receives a point
// keeps its minimum above its maximum.
struct Box {
    float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
};
Box BoxOf(const std::vector<UiVertex>& v) {
    Box b;
    for (const auto& p : v) {
        b.minX = std::min(b.minX, p.position.x), b.maxX = std::max(b.maxX, p.position.x);
        b.minY = std::min(b.minY, p.position.y), b.maxY = std::max(b.maxY, p.position.y);
    }
    return b;
}

// Sets up one canvas on a screen twice its reference size. Tests place widgets in canvas units
// through Widget, while the vertices that Build returns are in screen pixels, so expected numbers
// are doubled. Both count from the lower-left corner.
class UiGeometryTest : public ::testing::Test {
  protected:
    UiGeometryTest() : world(WorldOptions{"uigeo", 1, 0.02f, false}), scope(world) {
        Display::Of(world).SetResolution(1600, 1200);  // twice the reference: every size doubles
        ui::EventSystem::Of(world);
        canvasGo = ui::CreateUiObject(world, "Canvas");
        canvas = canvasGo->AddComponent<ui::Canvas>();
        // 1600 / 800 and 1200 / 600 both give 2, so width and height agree on the scale.
        canvas->referenceResolution = {800, 600};
    }
    // A widget w x h whose lower-left corner is at (x, y) in canvas units.
    GameObject* Widget(float x, float y, float w, float h, GameObject* parent = nullptr) {
        GameObject* go = ui::CreateUiObject(world, "W", (parent ? parent : canvasGo)->transform());
        // The cast is unchecked and relies on CreateUiObject having given the object a
        // RectTransform.
        auto* rt = static_cast<RectTransform*>(go->transform());
        // With both anchors on the parent's lower-left corner, the size delta is the size itself,
        // and resizing the parent does not stretch the widget.
        rt->setAnchors({0, 0}, {0, 0});
        // Puts the pivot on the widget's own lower-left corner, which makes the anchored position
        // name that corner and not the centre.
        rt->setPivot({0, 0});
        rt->setSizeDelta({w, h});
        rt->setAnchoredPosition({x, y});
        return go;
    }
    // Runs a frame before collecting, so changes to widgets, text or the canvas made since the
    // last call are laid out first. Every call returns a new list.
    std::vector<UiVertex> Build() {
        world.Frame(0.016f);  // fits the canvas to the screen
        std::vector<UiVertex> v;
        BuildUiGeometry(world, v);
        return v;
    }
    World world;
    World::Scope scope;
    GameObject* canvasGo;
    ui::Canvas* canvas;
};

TEST_F(UiGeometryTest, ImageCoversItsRectangleScaledByTheCanvas) {
    auto* image = Widget(10, 20, 100, 50)->AddComponent<ui::Image>();
    image->color = Color::green();
    const auto v = Build();
    ASSERT_EQ(v.size(), 6u);
    const Box b = BoxOf(v);
    // The corner (10, 20) lands on (20, 40), and the size 100 x 50 becomes 200 x 100, which ends
    // at (220, 140).
    EXPECT_NEAR(b.minX, 20, 1e-3);
    EXPECT_NEAR(b.minY, 40, 1e-3);
    EXPECT_NEAR(b.maxX, 220, 1e-3);
    EXPECT_NEAR(b.maxY, 140, 1e-3);
    EXPECT_EQ(v[0].color, Color::green());
}

TEST_F(UiGeometryTest, GroupsActivityAndEnabledStateHideWhatTheyCover) {
    GameObject* panel = Widget(0, 0, 400, 300);
    auto* group = panel->AddComponent<ui::CanvasGroup>();
    Widget(0, 0, 10, 10, panel)->AddComponent<ui::Image>();
    group->alpha = 0.5f;
    auto half = Build();
    ASSERT_EQ(half.size(), 6u);
    // The image keeps its default colour, so the 0.5 comes from the group on its parent.
    EXPECT_NEAR(half[0].color.a, 0.5f, 1e-6);
    group->alpha = 0;
    // At zero alpha no vertices are made at all, not merely transparent ones.
    EXPECT_TRUE(Build().empty());
    group->alpha = 1;
    panel->SetActive(false);
    EXPECT_TRUE(Build().empty());
    // Each switch is put back before the next is tried, so every empty result has one cause.
    panel->SetActive(true);
    canvas->setEnabled(false);
    EXPECT_TRUE(Build().empty());
}

TEST_F(UiGeometryTest, CanvasesDrawInSortingOrderAndChildrenAfterParents) {
    GameObject* otherGo = ui::CreateUiObject(world, "Top");
    otherGo->AddComponent<ui::Canvas>()->sortingOrder = 5;
    GameObject* top = ui::CreateUiObject(world, "TopImage", otherGo->transform());
    // The red image is made before the other two, so only the higher sorting order of its canvas
    // can bring it last.
    top->AddComponent<ui::Image>()->color = Color::red();
    GameObject* parent = Widget(0, 0, 50, 50);
    parent->AddComponent<ui::Image>()->color = Color::blue();
    Widget(0, 0, 10, 10, parent)->AddComponent<ui::Image>()->color = Color::green();
    const auto v = Build();
    // Three plain images of six vertices each, listed in drawing order, so images begin at 0, 6
    // and 12. The green child must follow its blue parent to show on top of it.
    ASSERT_EQ(v.size(), 18u);
    EXPECT_EQ(v[0].color, Color::blue());
    EXPECT_EQ(v[6].color, Color::green());
    EXPECT_EQ(v[12].color, Color::red());
}

TEST_F(UiGeometryTest, FilledImagesCoverTheirFillAmount) {
    struct Case {
        ui::FillMethod method;
        int origin;
        bool clockwise;
        float amount, expectedShare;
    } cases[] = {
        {ui::FillMethod::Horizontal, 0, true, 0.25f, 0.25f},
        {ui::FillMethod::Horizontal, 1, true, 0.6f, 0.6f},
        {ui::FillMethod::Vertical, 0, true, 0.5f, 0.5f},
        {ui::FillMethod::Radial360, 0, true, 0.25f, 0.25f},
        {ui::FillMethod::Radial360, 2, false, 0.5f, 0.5f},
        {ui::FillMethod::Radial360, 1, true, 1.0f, 1.0f},
        {ui::FillMethod::Radial180, 0, true, 0.5f, 0.5f},
        {ui::FillMethod::Radial90, 3, false, 1.0f, 1.0f},
        {ui::FillMethod::Radial90, 0, true, 0.5f, 0.5f},
        {ui::FillMethod::Horizontal, 0, true, 0.0f, 0.0f},
    };
    auto* image = Widget(0, 0, 100, 100)->AddComponent<ui::Image>();
    image->type = ui::ImageType::Filled;
    // The widget is 100 units square, which is 200 pixels a side on this screen.
    const float full = 200.0f * 200.0f;
    // One image serves all cases, so each pass sets all four fill fields and nothing carries over
    // from the row before.
    for (const Case& c : cases) {
        image->fillMethod = c.method;
        image->fillOrigin = c.origin;
        image->fillClockwise = c.clockwise;
        image->setFillAmount(c.amount);
        // Comparing areas checks every method alike, whatever triangles it cuts. The amount 0
        // yields no area, and a radial fill at 1 must close without gap or overlap.
        EXPECT_NEAR(Area(Build()) / full, c.expectedShare, 1e-3)
            << "method " << static_cast<int>(c.method) << " origin " << c.origin << " amount " << c.amount;
    }
    // The first quarter of a clockwise fill from the bottom lies left of the centre.
    image->fillMethod = ui::FillMethod::Radial360;
    image->fillOrigin = 0;
    image->fillClockwise = true;
    image->setFillAmount(0.25f);
    // Area alone cannot tell which quarter was filled. The image spans 0 to 200, so a right edge
    // at 100 shows that nothing crosses the centre line.
    EXPECT_NEAR(BoxOf(Build()).maxX, 100, 1e-3);
}

TEST_F(UiGeometryTest, MasksClipWhatLiesOutsideThem) {
    GameObject* viewport = Widget(0, 0, 100, 100);
    viewport->AddComponent<ui::RectMask2D>();
    Widget(50, 50, 100, 100, viewport)->AddComponent<ui::Image>();
    const auto v = Build();
    // The image covers 100 to 300 pixels on both axes and the mask 0 to 200, which leaves 100 to
    // 200 on each.
    EXPECT_NEAR(Area(v), 100.0f * 100.0f, 1e-2);  // a quarter of the 200 x 200 pixels survives
    EXPECT_NEAR(BoxOf(v).maxX, 200, 1e-3);
    Widget(300, 300, 10, 10, viewport)->AddComponent<ui::Image>();  // wholly outside
    // The total stays the same, so a child that misses the mask entirely adds no area.
    EXPECT_NEAR(Area(Build()), 100.0f * 100.0f, 1e-2);
}

TEST_F(UiGeometryTest, TextRunsKeepTheirColourSizeAndBoldness) {
    auto* text = Widget(0, 0, 400, 100)->AddComponent<ui::Text>();
    text->color = Color::white();
    text->fontSize = 10;
    text->setText("AB<color=#FF0000FF>CD</color>");
    auto v = Build();
    ASSERT_FALSE(v.empty());
    // The tags produce no glyphs of their own; only the letters A, B, C and D count.
    EXPECT_EQ(v.size(), 4u * 6) << "one textured quad per glyph";
    const auto red =
        std::count_if(v.begin(), v.end(), [](const UiVertex& p) { return p.color == Color::red(); });
    // Inside the tag the run's colour replaces the white of the component, for exactly two glyphs.
    EXPECT_EQ(red, 2 * 6);
    // Text hangs from the top of an upper-left aligned rectangle.
    EXPECT_NEAR(BoxOf(v).maxY, 200, 8);
    EXPECT_NEAR(BoxOf(v).minX, 0, 3);

    text->setText("AB");
    // The text starts at the left edge of the screen, so its right edge serves as its width.
    const float plainWidth = BoxOf(Build()).maxX;
    text->setText("<b>AB</b>");
    EXPECT_GT(BoxOf(Build()).maxX, plainWidth) << "the bold face is wider";
    text->setText("<size=30>AB</size>");
    // The size in the tag replaces the font size of 10 and is scaled by the canvas in the same
    // way, so the line is about three times as wide.
    EXPECT_NEAR(BoxOf(Build()).maxX, plainWidth * 3, plainWidth * 0.3f);
}

TEST_F(UiGeometryTest, TextAlignmentPlacesLinesInsideTheRectangle) {
    auto* text = Widget(0, 0, 400, 100)->AddComponent<ui::Text>();
    text->fontSize = 20;
    text->setText("HI\nTHERE");
    text->alignment = ui::TextAnchor::LowerRight;
    // The rectangle is 800 x 200 pixels. The second line is the lowest, and its end must come
    // close to the right edge without passing it.
    Box b = BoxOf(Build());
    EXPECT_LE(b.maxX, 800);  // the last advance holds a little space after the ink
    EXPECT_GT(b.maxX, 785);
    EXPECT_GE(b.minY, 0);  // the line keeps room for descenders
    EXPECT_LT(b.minY, 24);
    text->alignment = ui::TextAnchor::MiddleCenter;
    b = BoxOf(Build());
    // The middle of the 800 x 200 rectangle is (400, 100). The tolerances allow for ink that does
    // not fill its line evenly.
    EXPECT_NEAR((b.minX + b.maxX) / 2, 400, 6);
    EXPECT_NEAR((b.minY + b.maxY) / 2, 100, 12);
}

TEST_F(UiGeometryTest, LongLinesWrapBetweenWordsInsideTheRectangle) {
    // Measured with the trailing space, so that two such widths are the room two words take on a
    // line.
    const float wordWidth = TextLineWidth("AAAA ", 20);  // font size 10 at canvas scale 2
    auto* text = Widget(0, 0, 0, 100)->AddComponent<ui::Text>();
    auto* rt = static_cast<RectTransform*>(text->transform());
    // The measured width is in pixels, so it is halved to canvas units. The width 0 given above is
    // only a start value.
    rt->setSizeDelta({wordWidth * 2.5f / 2, 100});  // room for two words, not three
    text->fontSize = 10;
    text->setText("AAAA <color=#FF0000FF>AAAA AAAA</color>");
    auto v = Build();
    const float lineHeight = ui::Font::Shared().LineHeight(20);
    Box b = BoxOf(v);
    EXPECT_LE(b.maxX, wordWidth * 2.5f);
    // Passes for heights between 1.4 and 2.6 lines, which rules out one line as well as three.
    EXPECT_NEAR(b.maxY - b.minY, lineHeight * 2, lineHeight * 0.6f);  // two lines
    // The coloured run keeps its colour on both sides of the break.
    Box red;
    // Only the vertical bounds are gathered here; the horizontal ones keep their start values and
    // must not be read.
    for (const auto& p : v)
        if (p.color == Color::red())
            red.minY = std::min(red.minY, p.position.y), red.maxY = std::max(red.maxY, p.position.y);
    // The red run begins with the second word on the first line and ends on the second line. Red
    // ink taller than one line means both parts kept the colour.
    EXPECT_GT(red.maxY - red.minY, lineHeight);

    // With no space to break at, twenty letters in room for about two and a half words must be
    // split between letters.
    text->setText("AAAAAAAAAAAAAAAAAAAA");  // one word wider than the box breaks inside itself
    b = BoxOf(Build());
    EXPECT_GT(b.maxY - b.minY, lineHeight);  // more than one line
    EXPECT_LE(b.maxX, wordWidth * 2.5f);
}

TEST_F(UiGeometryTest, BadBytesAndMissingLettersDrawTheReplacementMark) {
    auto* text = Widget(0, 0, 400, 100)->AddComponent<ui::Text>();
    text->setText("\xEF\xBF\xBD");  // U+FFFD itself
    const auto mark = Build();
    ASSERT_EQ(mark.size(), 6u);
    for (const char* bad : {"\x80", "\xC3", "\xF4\x90\x80\x80"}) {  // stray, cut short, beyond U+10FFFF
        text->setText(bad);
        // Each bad sequence gives one quad, also the four-byte one: it counts as a single mark and
        // not one per byte.
        EXPECT_EQ(Build().size(), mark.size()) << "one mark for " << bad;
    }
    text->setText("\xC3\xA9");  // a letter the face has draws as itself
    // The two bytes encode one letter, U+00E9, so there is one quad and not two.
    EXPECT_EQ(Build().size(), 6u);
    EXPECT_GT(TextLineWidth("\xC3\xA9", 10), 0);
}

TEST_F(UiGeometryTest, TouchOnlyCanvasesDrawAndTakePressesOnlyOnATouchScreen) {
    canvas->touchOnly = true;
    Widget(0, 0, 100, 100)->AddComponent<ui::Image>();
    Input::Of(world).setTouchScreen(false);  // mouse and keyboard
    EXPECT_TRUE(Build().empty());
    // The point is in pixels and lies inside the widget, which covers 0 to 200. Build has just run
    // a frame, so the raycast sees a canvas that is laid out and is still refused.
    EXPECT_EQ(ui::EventSystem::Of(world).RaycastTop({100, 100}), nullptr);
    Input::Of(world).setTouchScreen(true);
    EXPECT_FALSE(Build().empty());
    EXPECT_NE(ui::EventSystem::Of(world).RaycastTop({100, 100}), nullptr);
}

// A sprite list beside the test: one good page and its sprites, and entries that must be refused.
TEST_F(UiGeometryTest, ASpriteMapsItsPictureOntoTheImageAndBadEntriesAreRefused) {
    const std::filesystem::path dir =
        std::filesystem::path(ORVA_BINARY_DIR) / "tests" / "engine" / "render" / "sprites";
    std::filesystem::create_directories(dir);
    // The stream is a temporary that closes at the end of this statement, so the list is fully
    // written before Load opens it. Outside reaches 80 + 40 = 120 on a page 100 wide, and Short
    // has two numbers in place of four.
    std::ofstream(dir / "Sprites.json") << R"({"pages": [
        {"file": "Icons.png", "width": 100, "height": 50,
         "sprites": {"Left": [0, 0, 50, 50], "Outside": [80, 0, 40, 50], "Short": [1, 2]}},
        {"file": "../elsewhere.png", "width": 10, "height": 10, "sprites": {"Away": [0, 0, 10, 10]}}]})";
    UiSprites& sprites = UiSprites::Of(world);
    sprites.Load(world, dir / "Sprites.json");
    ASSERT_EQ(sprites.pages().size(), 1u);  // a page that names a path is left out
    // File names in the list are taken relative to the folder of the list itself.
    EXPECT_EQ(sprites.pages()[0].file, dir / "Icons.png");
    EXPECT_FALSE(sprites.Find("Outside"));
    EXPECT_FALSE(sprites.Find("Short"));
    // Its own rectangle fits its page, but the page was refused and its sprites go with it.
    EXPECT_FALSE(sprites.Find("Away"));
    const UiSprite* left = sprites.Find("Left");
    ASSERT_TRUE(left);

    auto* image = Widget(10, 20, 100, 50)->AddComponent<ui::Image>();
    image->sprite = "Left";
    auto* plain = Widget(200, 20, 10, 10)->AddComponent<ui::Image>();
    plain->sprite = "NoSuchSprite";  // drawn as a plain rectangle
    const auto v = Build();
    ASSERT_EQ(v.size(), 12u);
    for (size_t i = 0; i < 6; ++i) {
        // Page numbers on vertices start at 1 for the first loaded page; 0 marks a vertex that
        // uses none of them.
        EXPECT_EQ(v[i].page, 1) << i;
        // The image's lower-left corner shows the picture's lower-left (v runs up from the bottom row).
        const float s = (v[i].position.x - 20) / 200, t = (v[i].position.y - 40) / 100;
        // Left takes 50 of the page's 100 columns, so u runs from 0 to 0.5 across the image.
        EXPECT_NEAR(v[i].uv.x, 0.5f * s, 1e-4) << i;
        // The sprite is as high as its page, so v goes from 1 at the bottom to 0 at the top. The
        // corner (220, 140) has s = 1 and t = 1, and so shows (0.5, 0).
        EXPECT_NEAR(v[i].uv.y, 1 - t, 1e-4) << i;
    }
    for (size_t i = 6; i < 12; ++i) EXPECT_EQ(v[i].page, 0) << i;
}

}  // namespace
}  // namespace orva::engine
