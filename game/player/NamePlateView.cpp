/*
 * Draws a character's name plate at a screen point: either name, health bar and talking icon, or a
 * single far icon. Show is the entry point: it builds the widgets when a handle is empty, then
 * sizes, colours and switches each one from the look it is given. All plates of a world hang under
 * one shared canvas, which is created on first use. Hide keeps the widgets for the next Show,
 * while Destroy drops them, so the next Show builds again.
 */
#include "game/player/NamePlateView.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextLayout.h"

namespace orva::game {
namespace {

namespace ui = engine::ui;

constexpr int kFontSize = 14;
constexpr float kNameHeight = 18, kGap = 2, kTalkingSize = 18;

// One canvas for every plate of a scene, in screen pixels and under every other screen, so menus
// and the HUD always draw over plates.
struct NamePlateCanvas {
    engine::Handle<engine::GameObject> root;
};

engine::Transform* PlateCanvas(engine::World& world) {
    NamePlateCanvas& shared = world.Static<NamePlateCanvas>();
    // The handle is empty on first use and again once the canvas object is gone, so either case
    // creates a new canvas.
    if (!shared.root) {
        engine::GameObject* go = ui::CreateUiObject(world, "NamePlates");
        auto* canvas = go->AddComponent<ui::Canvas>();
        canvas->scaleMode = ui::ScaleMode::ConstantPixelSize;
        canvas->sortingOrder = NamePlateView::kCanvasOrder;
        shared.root = go;
    }
    return shared.root->transform();
}

ui::RectTransform* Rect(engine::GameObject* go) {
    return static_cast<ui::RectTransform*>(go->transform());
}

// A widget object placed by its lower-left corner inside its parent's lower-left corner.
engine::GameObject* Widget(engine::World& world, const char* name, engine::Transform* parent) {
    engine::GameObject* go = ui::CreateUiObject(world, name, parent);
    ui::RectTransform* rt = Rect(go);
    rt->setAnchors({0, 0}, {0, 0});
    rt->setPivot({0, 0});
    return go;
}

// The position applies to the pivot: the lower-left corner for child widgets, but the bottom
// middle for the plate's root.
void Place(engine::GameObject* go, float x, float y, float width, float height) {
    Rect(go)->setSizeDelta({width, height});
    Rect(go)->setAnchoredPosition({x, y});
}

ui::Image* AddImage(engine::GameObject* go) {
    auto* image = go->AddComponent<ui::Image>();
    image->raycastTarget = false;  // plates never take a click from the view
    return image;
}

}  // namespace

void NamePlateView::Build(engine::World& world) {
    Destroy();  // what is left of a plate whose canvas went with its scene
    engine::GameObject* root = Widget(world, "Plate", PlateCanvas(world));
    Rect(root)->setPivot({0.5f, 0});
    root_ = root;
    engine::GameObject* name = Widget(world, "Name", root->transform());
    auto* text = name->AddComponent<ui::Text>();
    text->fontSize = kFontSize;
    text->alignment = ui::TextAnchor::LowerCenter;
    text->horizontalOverflow = ui::HorizontalWrapMode::Overflow;
    name_ = text;
    barBack_ = AddImage(Widget(world, "HealthBack", root->transform()));
    barFill_ = AddImage(Widget(world, "HealthFill", root->transform()));
    talking_ = AddImage(Widget(world, "Talking", root->transform()));
    far_ = AddImage(Widget(world, "Far", root->transform()));
}

void NamePlateView::Show(engine::World& world, const NamePlateLook& look, engine::Vector2 at) {
    // One lost widget rebuilds the whole plate, so the code below can use every handle unchecked.
    if (!root_ || !name_ || !barBack_ || !barFill_ || !talking_ || !far_) Build(world);
    // The plate's box spans the widest part; its pivot (bottom middle) stands on the point.
    const float nameWidth = ui::MeasureTextWidth(look.name, kFontSize);
    const float talkWidth = look.talking ? kGap + kTalkingSize : 0;
    const float barRow = look.healthBar ? look.barHeight + kGap : 0;
    // The talking icon's room is counted on both sides so that the centred name does not shift
    // when the icon appears. A name 60 wide with the icon needs 60 + 2 * 20 = 100, if the bar is
    // no wider: the name spans 20 to 80 and the icon 82 to 100.
    const float width = look.far ? look.farIconSize
                                 : std::max({nameWidth + 2 * talkWidth, look.healthBar ? look.barBackWidth : 0.0f, 1.0f});
    const float height = look.far ? look.farIconSize : barRow + kNameHeight;
    Place(root_.get(), 0, 0, width, height);
    Rect(root_.get())->setAnchoredPosition(at);

    name_->gameObject()->SetActive(!look.far);
    name_->setText(look.name);
    name_->color = look.nameColor;
    // The name sits on top of the bar's row, or drops to the plate's bottom edge when barRow is 0.
    Place(name_->gameObject(), 0, barRow, width, kNameHeight);

    const bool bar = !look.far && look.healthBar;
    barBack_->gameObject()->SetActive(bar);
    // At zero health the fill is hidden but its background stays, showing an empty bar.
    barFill_->gameObject()->SetActive(bar && look.barFillWidth > 0);
    const float barLeft = (width - look.barBackWidth) / 2;
    Place(barBack_->gameObject(), barLeft, 0, look.barBackWidth, look.barHeight);
    barBack_->color = look.barBack;
    // The fill shares the background's left edge, so it shrinks towards the left; the clamp keeps
    // it from sticking out past the background.
    Place(barFill_->gameObject(), barLeft, 0, std::clamp(look.barFillWidth, 0.0f, look.barBackWidth), look.barHeight);
    barFill_->color = look.barFill;

    // Beside the name, right of its last letter.
    talking_->gameObject()->SetActive(!look.far && look.talking);
    talking_->sprite = look.talkingIcon;
    Place(talking_->gameObject(), (width + nameWidth) / 2 + kGap, barRow, kTalkingSize, kTalkingSize);

    far_->gameObject()->SetActive(look.far);
    far_->sprite = look.farIcon;
    // The far icon takes the name's colour, so that colour still shows when the name itself is
    // hidden.
    far_->color = look.nameColor;
    Place(far_->gameObject(), 0, 0, look.farIconSize, look.farIconSize);
    // Undoes an earlier Hide, and comes last so the plate is switched on with its new contents in
    // place.
    root_->SetActive(true);
}

void NamePlateView::Hide() {
    if (root_ && root_->activeSelf()) root_->SetActive(false);
}

// Safe to repeat, since an empty root_ is skipped. Clearing root_ is what makes the next Show call
// Build, which assigns all the other handles anew.
void NamePlateView::Destroy() {
    if (root_) engine::Destroy(root_.get());
    root_ = nullptr;
}

}  // namespace orva::game
