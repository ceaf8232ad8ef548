/*
 * Works out each frame what a name plate has to show and hands it to a NamePlateView for display.
 * OnUpdate settles visibility, distance and bar widths; OnLateUpdate then reads those results,
 * projects the target onto the screen and fills in the look. Both prefer the game manager's
 * rendered camera and fall back to the one the engine selects. The end of a round sets isFinish,
 * after which OnUpdate leaves the plate hidden.
 */
#include "game/player/vg_DrawName.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/input/Display.h"
#include "engine/render/Camera.h"
#include "engine/reflect/Registry.h"
#include "game/core/vg_EventHandler.h"
#include "game/core/vg_GameData.h"
#include "game/match/SceneCamera.h"
#include "game/match/vg_GameManager.h"
#include "game/player/vg_PlayerDamageManager.h"

namespace orva::game {

void vg_DrawName::Bind() {
    using D = vg_DrawName;
    reflect::Register<D>("vg_DrawName")
        .base<vg_GameComponent>()
        .field("isBot", &D::isBot)
        .field("LargeIconSize", &D::LargeIconSize)
        .field("HealthBarHeight", &D::HealthBarHeight)
        .field("HealthBackColor", &D::HealthBackColor)
        .field("HealthBarColor", &D::HealthBarColor)
        .field("m_HideDistance", &D::m_HideDistance)
        .field("m_HideTexture", &D::m_HideTexture)
        .field("TalkingIcon", &D::TalkingIcon)
        .field("BarTexture", &D::BarTexture)
        .field("m_Target", &D::m_Target);
}

void vg_DrawName::Awake() {
    vg_GameComponent::Awake();
    // The game data's setting, when there is one, replaces the component's own default.
    if (vg_GameData* data = vg_GameData::Instance()) ShowHealthBar = data->ShowTeamMateHealthBar;
    if (!m_Target) m_Target = transform();
}

void vg_DrawName::OnEnable() {
    vg_GameComponent::OnEnable();
    roundEnd_ = vg_EventHandler::OnRoundEnd().Add([this] { isFinish = true; });
}

void vg_DrawName::OnDisable() {
    vg_GameComponent::OnDisable();
    // The callback captures this object, so it is taken off the event before the component can go
    // away.
    vg_EventHandler::OnRoundEnd().Remove(&roundEnd_);
    Visible = false;
    view_.Hide();
}

void vg_DrawName::OnDestroy() {
    vg_GameComponent::OnDestroy();
    view_.Destroy();
}

// What the window draws in screen space for the camera that renders the match.
void vg_DrawName::OnUpdate() {
    vg_GameManager* gm = vg_GameManager::Instance();
    SceneCamera* cam = gm ? gm->CameraRendered() : nullptr;
    // Without a game camera marked as rendered, the one the window draws (the player's own view).
    engine::Camera* drawn = cam ? nullptr : engine::SelectCamera(world());
    // Hidden is the starting point of each frame, so every early return below leaves the plate
    // off.
    Visible = false;
    if (isFinish || (!cam && !drawn) || !m_Target) return;
    engine::Transform* eye = cam ? cam->transform() : drawn->transform();
    engine::Vector3 to = m_Target->position() - eye->position();
    m_dist = to.magnitude();
    // The dot product is positive only for a target in front of the eye; one exactly to the side
    // counts as behind.
    if (engine::Vector3::Dot(to, eye->forward()) <= 0) return;  // behind the camera
    Visible = true;
    ShowsIcon = m_dist > m_HideDistance;
    vg_PlayerDamageManager* pdm = gameObject()->GetComponentInParent<vg_PlayerDamageManager>(true);
    // Widths equal health points one to one: a player with 60 of 100 gets a back of 100 and a fill
    // of 60. A bot's back is fixed at 100, and without a manager the fill is 0.
    BarBackWidth = isBot ? 100 : (pdm ? pdm->maxHealth : 100);
    BarFillWidth = pdm ? pdm->health : 0;
}

}  // namespace orva::game

namespace orva::game {
namespace {

// The plate stands over the head even when its target is the body's centre.
constexpr float kOverRootMetres = 1.2f;

// The rendered camera counts only while its component is active and enabled; otherwise the
// engine's choice is used.
engine::Camera* DrawnCamera(SceneCamera* rendered, engine::World& world) {
    if (auto* c = rendered ? rendered->GetComponent<engine::Camera>() : nullptr; c && c->isActiveAndEnabled())
        return c;
    return engine::SelectCamera(world);
}

}  // namespace

void vg_DrawName::OnLateUpdate() {
    vg_GameManager* gm = vg_GameManager::Instance();
    engine::Camera* camera = Visible && m_Target ? DrawnCamera(gm ? gm->CameraRendered() : nullptr, world()) : nullptr;
    const engine::Display& display = engine::Display::Of(world());
    engine::Vector3 stand = m_Target ? m_Target->position() : engine::Vector3{};
    // Only the height is raised, never lowered. With the root at 0, a target at 1.0 is lifted to
    // 1.2, while one at 1.7 stays.
    stand.y = std::max(stand.y, transform()->root()->position().y + kOverRootMetres);
    const auto at = camera ? engine::WorldToScreenPoint(*camera, stand, display.screenWidth(), display.screenHeight())
                           : std::nullopt;
    // One exit covers a plate that is not visible, a missing camera and a point that could not be
    // projected.
    if (!at) return view_.Hide();
    NamePlateLook look;
    look.name = m_PlayerName;
    look.nameColor = NameColor;
    look.far = ShowsIcon;
    look.farIcon = m_HideTexture;
    look.farIconSize = LargeIconSize;
    look.talkingIcon = TalkingIcon;
    look.talking = Talking;
    look.healthBar = ShowHealthBar;
    look.barHeight = HealthBarHeight;
    look.barBackWidth = BarBackWidth;
    look.barFillWidth = BarFillWidth;
    look.barBack = HealthBackColor;
    look.barFill = HealthBarColor;
    view_.Show(world(), look, *at);
}

}  // namespace orva::game
