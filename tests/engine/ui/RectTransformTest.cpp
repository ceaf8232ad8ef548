// Rectangle layout: anchors, pivots, stretching, following the parent, moving by position.
#include <gtest/gtest.h>

#include "engine/ui/CanvasGroup.h"
#include "engine/ui/ContentSizeFitter.h"
#include "engine/ui/DrawList.h"
#include "engine/ui/GridLayoutGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectMask2D.h"
#include "tests/engine/ui/MenuFixture.h"

namespace orva::engine::ui::testing {
namespace {

// Checks rectangle layout against numbers worked out by hand, on widgets built in the world that
// the fixture supplies. A test sets up a small hierarchy, runs a frame where layout or drawing
// must catch up, then compares sizes, corners or hit results. Some checks follow a change
// directly, with no frame between, so those values have to be current on request.
class RectLayout : public MenuFixture {};

TEST_F(RectLayout, ChildrenFollowTheirParentsRectangle) {
    driver.Frame();
    GameObject* panel = Widget("Panel", 400, 300, 200, 100);
    GameObject* stretched = CreateUiObject(world, "Fill", panel->transform());
    Rt(stretched)->StretchToParent(10, 5, 10, 5);
    GameObject* topRight = CreateUiObject(world, "Badge", panel->transform());
    Rt(topRight)->setAnchors({1, 1}, {1, 1});
    Rt(topRight)->setSizeDelta({20, 20});
    Rt(topRight)->setAnchoredPosition({-10, -10});

    EXPECT_EQ(Rt(stretched)->size(), Vector2(180, 90));
    // The panel's top right corner is at (400 + 100, 300 + 50) = (500, 350); the offset of -10 on
    // both axes gives (490, 340).
    EXPECT_EQ(driver.CenterOf("Badge"), Vector2(490, 340));

    Rt(panel)->setSizeDelta({400, 200});
    EXPECT_EQ(Rt(stretched)->size(), Vector2(380, 190));
    // The corner moved to (600, 400) and the offset stayed, with no frame run since the resize.
    EXPECT_EQ(driver.CenterOf("Badge"), Vector2(590, 390));
    EXPECT_EQ(Rt(topRight)->anchoredPosition(), Vector2(-10, -10));

    // Moving by position re-derives the anchored position; a pivot change keeps it.
    topRight->transform()->setPosition({100, 100, 0});
    EXPECT_EQ(Rt(topRight)->anchoredPosition(), Vector2(100 - 600, 100 - 400));
    Rt(topRight)->setPivot({0, 0});
    // The pivot point stays at (100, 100) and is now the lower left corner, so the 20 by 20 badge
    // has its centre 10 further on both axes.
    EXPECT_EQ(driver.CenterOf("Badge"), Vector2(110, 110));
}

TEST_F(RectLayout, HitTestHonoursRotationAndScale) {
    GameObject* pivot = Widget("Pivot", 400, 300, 10, 10);
    GameObject* arm = CreateUiObject(world, "Arm", pivot->transform());
    Rt(arm)->setSizeDelta({100, 10});
    // With the pivot in the middle of its left edge the arm reaches from x 400 to 500; turned by
    // 90 degrees it reaches from y 300 to 400 instead.
    Rt(arm)->setPivot({0, 0.5f});
    arm->AddComponent<Image>();
    driver.Frame();
    EXPECT_TRUE(Rt(arm)->ContainsScreenPoint({480, 300}));
    pivot->transform()->setLocalEulerAngles({0, 0, 90});
    EXPECT_FALSE(Rt(arm)->ContainsScreenPoint({480, 300}));
    EXPECT_TRUE(Rt(arm)->ContainsScreenPoint({400, 380}));
    EXPECT_EQ(EventSystem::Of(world).RaycastTop({400, 380}), arm->GetComponent<Image>());
    // A zero scale shrinks the arm to a point, and even that point must not count as a hit.
    pivot->transform()->setLocalScale({0, 0, 1});
    EXPECT_FALSE(Rt(arm)->ContainsScreenPoint({400, 300}));
}

TEST_F(RectLayout, GridFillsRowsAndFitsContent) {
    GameObject* gridGo = Widget("Grid", 400, 300, 330, 10);
    auto* grid = gridGo->AddComponent<GridLayoutGroup>();
    grid->cellSize = {100, 50};
    grid->spacing = {10, 10};
    gridGo->AddComponent<ContentSizeFitter>()->verticalFit = FitMode::PreferredSize;
    for (int i = 0; i < 7; ++i) CreateUiObject(world, "Cell" + std::to_string(i), gridGo->transform());
    driver.Frame();
    // Three cells and two gaps take 320 of the 330 width; a fourth column would need 430.
    EXPECT_EQ(grid->ColumnCount(7), 3);
    EXPECT_FLOAT_EQ(Rt(gridGo)->size().y, 3 * 50 + 2 * 10);
    Vector2 g[4], c[4];
    Rt(gridGo)->GetWorldCorners(g);
    Rt(driver.Find("Cell4"))->GetWorldCorners(c);  // row 1, column 1
    // Corner 1 is the top left one, so the differences are one cell plus one gap: 100 + 10 across,
    // 50 + 10 down.
    EXPECT_FLOAT_EQ(c[1].x - g[1].x, 110);
    EXPECT_FLOAT_EQ(g[1].y - c[1].y, 60);

    grid->constraint = GridConstraint::FixedColumnCount;
    grid->constraintCount = 2;
    driver.Frame();
    EXPECT_FLOAT_EQ(Rt(gridGo)->size().y, 4 * 50 + 3 * 10);
}

TEST_F(RectLayout, DrawListFollowsDrawOrderFadesAndClips) {
    GameObject* back = Widget("Back", 400, 300, 200, 200);
    back->AddComponent<Image>()->color = Color::red();
    GameObject* view = Widget("View", 400, 300, 100, 100);
    view->AddComponent<RectMask2D>();
    GameObject* label = Widget("Label", 50, 50, 300, 20, view->transform());
    label->AddComponent<Text>()->setText("<b>A</b>B");
    GameObject* hidden = Widget("Hidden", 10, 10, 10, 10);
    hidden->AddComponent<Image>();
    hidden->AddComponent<CanvasGroup>()->alpha = 0;
    GameObject* topGo = CreateUiObject(world, "Top");
    topGo->AddComponent<Canvas>()->sortingOrder = 3;
    GameObject* popup = CreateUiObject(world, "Popup", topGo->transform());
    auto* popupImage = popup->AddComponent<Image>();
    popupImage->CrossFadeAlpha(0.5f, 0, true);
    driver.Frame();

    auto items = CollectDrawList(world);
    // Back, Label and Popup make three: View has no graphic of its own, and Hidden is left out
    // because its group's alpha is 0.
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].graphic->gameObject(), back);
    EXPECT_EQ(items[0].color, Color::red());
    ASSERT_TRUE(items[1].text);
    EXPECT_EQ(items[1].text->plainText(), "AB");
    ASSERT_TRUE(items[1].clip);
    // The clip is View's rectangle, x 350 to 450, though Label itself is 300 wide.
    EXPECT_FLOAT_EQ(items[1].clip->x, 350);
    EXPECT_FLOAT_EQ(items[1].clip->width, 100);
    EXPECT_EQ(items[2].image, popupImage);
    EXPECT_FLOAT_EQ(items[2].color.a, 0.5f);
    EXPECT_EQ(items[2].canvasSortingOrder, 3);
}

}  // namespace
}  // namespace orva::engine::ui::testing
