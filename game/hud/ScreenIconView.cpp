/*
 * Draws icons for world points as images on one canvas per world. Follow projects the point
 * through the drawn camera and hands the pixel position to Show, which creates the image when it
 * is first needed and afterwards only moves and restyles it. A point that does not project, or
 * lies too far outside the screen, leads to Hide, which keeps the image for reuse, whereas Destroy
 * gives it up.
 */
#include "game/hud/ScreenIconView.h"

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/input/Display.h"
#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "game/match/SceneCamera.h"
#include "game/match/vg_GameManager.h"

namespace orva::game {
namespace {

namespace ui = engine::ui;

// One canvas for every world icon of a scene, in screen pixels.
struct ScreenIconCanvas {
    engine::Handle<engine::GameObject> root;
};

engine::Transform* IconCanvas(engine::World& world) {
    // The canvas handle lives in the world's static storage, so the icons of one world share it;
    // if the handle is empty, the next icon builds the canvas anew.
    ScreenIconCanvas& shared = world.Static<ScreenIconCanvas>();
    if (!shared.root) {
        engine::GameObject* go = ui::CreateUiObject(world, "WorldIcons");
        auto* canvas = go->AddComponent<ui::Canvas>();
        canvas->scaleMode = ui::ScaleMode::ConstantPixelSize;
        canvas->sortingOrder = ScreenIconView::kCanvasOrder;
        shared.root = go;
    }
    return shared.root->transform();
}

// The match's rendered camera comes first, but only while active and enabled; otherwise the engine
// selects one. The result may be null, which ScreenPointOf tests.
engine::Camera* DrawnCamera(engine::World& world) {
    vg_GameManager* gm = vg_GameManager::Instance();
    SceneCamera* rendered = gm ? gm->CameraRendered() : nullptr;
    if (auto* c = rendered ? rendered->GetComponent<engine::Camera>() : nullptr; c && c->isActiveAndEnabled())
        return c;
    return engine::SelectCamera(world);
}

}  // namespace

std::optional<engine::Vector2> ScreenIconView::ScreenPointOf(engine::World& world, engine::Vector3 point) {
    engine::Camera* camera = DrawnCamera(world);
    if (!camera) return std::nullopt;
    const engine::Display& display = engine::Display::Of(world);
    return engine::WorldToScreenPoint(*camera, point, display.screenWidth(), display.screenHeight());
}

void ScreenIconView::Show(engine::World& world, const std::string& name, const ScreenIconLook& look,
                          engine::Vector2 centre) {
    // A point far off to the side projects to far-away pixels: nothing of it would be on screen.
    const engine::Display& display = engine::Display::Of(world);
    // A margin of one full size is kept on each side: with size 20 on a screen 800 wide, centre.x
    // may run from -20 to 820. Testing before creation means an icon that never comes near the
    // screen builds no widget.
    if (centre.x < -look.size || centre.y < -look.size || centre.x > display.screenWidth() + look.size ||
        centre.y > display.screenHeight() + look.size)
        return Hide();
    if (!image_) {
        engine::GameObject* go = ui::CreateUiObject(world, name, IconCanvas(world));
        auto* rt = static_cast<ui::RectTransform*>(go->transform());
        // Both anchors sit in the lower-left corner, so the anchored position is measured from
        // there like centre, and the middle pivot puts the icon's middle on it.
        rt->setAnchors({0, 0}, {0, 0});
        rt->setPivot({0.5f, 0.5f});
        image_ = go->AddComponent<ui::Image>();
        image_->raycastTarget = false;  // never takes a click from the view
    }
    auto* rt = static_cast<ui::RectTransform*>(image_->transform());
    rt->setSizeDelta({look.size, look.size});
    rt->setAnchoredPosition(centre);
    image_->sprite = look.sprite;
    image_->color = look.color;
    if (!image_->gameObject()->activeSelf()) image_->gameObject()->SetActive(true);
}

void ScreenIconView::Follow(engine::World& world, const std::string& name, const ScreenIconLook& look,
                            engine::Vector3 point) {
    if (const auto at = ScreenPointOf(world, point))
        Show(world, name, look, *at);
    else
        Hide();
}

void ScreenIconView::Hide() {
    if (image_ && image_->gameObject()->activeSelf()) image_->gameObject()->SetActive(false);
}

void ScreenIconView::Destroy() {
    if (image_) engine::Destroy(image_->gameObject());
    image_ = nullptr;
}

}  // namespace orva::game
