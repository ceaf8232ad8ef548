/*
 * Draws one team's flag state as three stacked icons, of which one is active, and a word below
 * them. Show is the entry point: it builds the widgets when any is missing, then updates colour,
 * icon and word, so it can be called every frame. Hide keeps the widgets for the next Show, while
 * Destroy removes them. The canvas is held per world and shared by all views, so no view destroys
 * it.
 */
#include "game/modes/FlagStatusView.h"

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace orva::game {
namespace {

namespace ui = engine::ui;

// Below the round clock, one icon each side of the middle (pixels).
constexpr float kIconSize = 32, kFromTop = 64, kFromMiddle = 44, kWordHeight = 16;
constexpr int kFontSize = 12;

struct FlagStatusCanvas {
    engine::Handle<engine::GameObject> root;
};

engine::Transform* StatusCanvas(engine::World& world) {
    FlagStatusCanvas& shared = world.Static<FlagStatusCanvas>();
    // The handle reads as empty once its canvas has been destroyed, so the next view to ask
    // creates a new one.
    if (!shared.root) {
        engine::GameObject* go = ui::CreateUiObject(world, "FlagStatus");
        auto* canvas = go->AddComponent<ui::Canvas>();
        canvas->scaleMode = ui::ScaleMode::ConstantPixelSize;
        canvas->sortingOrder = FlagStatusView::kCanvasOrder;
        shared.root = go;
    }
    return shared.root->transform();
}

ui::RectTransform* Rect(engine::GameObject* go) {
    return static_cast<ui::RectTransform*>(go->transform());
}

// A widget at the top middle of its parent, its top edge `down` pixels below the parent's top.
engine::GameObject* Widget(engine::World& world, const char* name, engine::Transform* parent, float x,
                           float down, float width, float height) {
    engine::GameObject* go = ui::CreateUiObject(world, name, parent);
    ui::RectTransform* rt = Rect(go);
    rt->setAnchors({0.5f, 1}, {0.5f, 1});
    rt->setPivot({0.5f, 1});
    rt->setSizeDelta({width, height});
    // Anchored y grows upward, so a distance down from the top is negated.
    rt->setAnchoredPosition({x, -down});
    return go;
}

}  // namespace

const char* FlagStatusView::SpriteOf(FlagState state) {
    switch (state) {
        case FlagState::Home:
            return "FlagHome";
        case FlagState::Taken:
            return "FlagTaken";
        case FlagState::Dropped:
            return "FlagDropped";
    }
    // Reached only by a value outside the enum, which then gets the home sprite.
    return "FlagHome";
}

const char* FlagStatusView::WordOf(FlagState state) {
    switch (state) {
        case FlagState::Home:
            return "HOME";
        case FlagState::Taken:
            return "TAKEN";
        case FlagState::Dropped:
            return "DROPPED";
    }
    return "";
}

void FlagStatusView::Build(engine::World& world, game::Team team) {
    Destroy();  // what is left of a view whose canvas went with its scene
    const bool delta = team == game::Team::Delta;
    // The widget is 64 wide and 48 high and x is its centre, so Delta's spans -76 to -12 pixels
    // from the middle and the other team's 12 to 76.
    engine::GameObject* root =
        Widget(world, delta ? "DeltaFlag" : "ReconFlag", StatusCanvas(world),
               delta ? -kFromMiddle : kFromMiddle, kFromTop, kIconSize * 2, kIconSize + kWordHeight);
    root_ = root;
    for (FlagState s : {FlagState::Home, FlagState::Taken, FlagState::Dropped}) {
        auto* image = Widget(world, SpriteOf(s), root->transform(), 0, 0, kIconSize, kIconSize)
                          ->AddComponent<ui::Image>();
        image->sprite = SpriteOf(s);
        image->raycastTarget = false;
        // The enum value is the array index, so FlagState must keep running from 0 to 2 in step
        // with icons_.
        icons_[static_cast<int>(s)] = image;
    }
    auto* word = Widget(world, "State", root->transform(), 0, kIconSize, kIconSize * 2, kWordHeight)
                     ->AddComponent<ui::Text>();
    word->fontSize = kFontSize;
    word->alignment = ui::TextAnchor::UpperCenter;
    word->horizontalOverflow = ui::HorizontalWrapMode::Overflow;
    word->raycastTarget = false;
    word_ = word;
}

void FlagStatusView::Show(engine::World& world, game::Team team, FlagState state, engine::Color color) {
    // One lost widget is enough to rebuild the whole view; the code below uses the icons and the
    // word without checking them again.
    bool whole = root_ && word_;
    for (const auto& icon : icons_) whole = whole && icon;
    if (!whole) Build(world, team);
    for (FlagState s : {FlagState::Home, FlagState::Taken, FlagState::Dropped}) {
        ui::Image* icon = icons_[static_cast<int>(s)].get();
        icon->color = color;
        // Activity is switched only when it differs, so repeated calls with the same state leave
        // the objects alone.
        if (icon->gameObject()->activeSelf() != (s == state)) icon->gameObject()->SetActive(s == state);
    }
    word_->setText(WordOf(state));
    word_->color = color;
    if (!root_->activeSelf()) root_->SetActive(true);
}

void FlagStatusView::Hide() {
    if (root_ && root_->activeSelf()) root_->SetActive(false);
}

// Clearing root_ is enough to make the next Show rebuild; Build then overwrites the icon and word
// handles.
void FlagStatusView::Destroy() {
    if (root_) engine::Destroy(root_.get());
    root_ = nullptr;
}

}  // namespace orva::game
