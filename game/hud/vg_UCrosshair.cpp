/*
 * Drives the crosshair's size, opacity and visibility, and plays the hit marker. Awake records the
 * resting size, place and rotation that later calls return to. OnFire sets the firing size at
 * once, while OnAim and OnCrouch only set flags; OnUpdate eases the size toward the target those
 * flags give. Visibility joins two separate states in Apply: what Show asked for and whether menu
 * panels are open. The hit marker runs apart from all this, as a task that OnHit restarts.
 */
#include "game/hud/vg_UCrosshair.h"

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/reflect/Registry.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "game/core/vg_EventHandler.h"
#include "game/hud/vg_UCrosshairInfo.h"
#include "game/match/vg_UIReferences.h"

namespace orva::game {

using engine::Vector2;

namespace {
struct CrosshairCache {
    engine::Handle<vg_UCrosshair> instance;
};

Vector2 Lerp2(Vector2 a, Vector2 b, float t) {
    t = engine::Mathf::Clamp01(t);
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}
}  // namespace

// Shares its cache with Instance, but gives no warning when the scene holds no crosshair.
vg_UCrosshair* vg_UCrosshair::Find() {
    engine::World* w = engine::World::Current();
    if (!w) return nullptr;
    CrosshairCache& cache = w->Static<CrosshairCache>();
    if (!cache.instance) cache.instance = w->FindObjectOfType<vg_UCrosshair>(true);
    return cache.instance.get();
}

vg_UCrosshair* vg_UCrosshair::Instance() {
    engine::World* w = engine::World::Current();
    if (!w) return nullptr;
    CrosshairCache& cache = w->Static<CrosshairCache>();
    if (cache.instance) return cache.instance.get();
    std::vector<vg_UCrosshair*> all = w->FindObjectsOfType<vg_UCrosshair>(true);
    if (all.empty()) {
        w->log().Warning("There are not an cross hair in this scene!");
        return nullptr;
    }
    if (all.size() > 1)
        w->log().Warning(
            "There are 2 or more cross hair in this scene, if you use multiple cross hair, get the reference "
            "manually instead of by singleton!");
    // Once cached, later calls return before the search, so the warning about several crosshairs
    // is not repeated while this one lives.
    cache.instance = all.front();
    return all.front();
}

void vg_UCrosshair::Awake() {
    vg_GameComponent::Awake();
    if (auto* root = RootContent.get()) {
        // The root's own active state counts as the first request, so a menu opened and closed
        // before any Show brings that state back.
        wanted_ = root->gameObject()->activeSelf();
        InitSizeDelta = root->sizeDelta();
        InitialPosition = root->localPosition();
        InitialRotation = root->localEulerAngles();
        CrossAlpha = root->gameObject()->GetComponent<engine::ui::CanvasGroup>();
        if (!CrossAlpha) CrossAlpha = root->gameObject()->AddComponent<engine::ui::CanvasGroup>();
    }
    if (auto* marker = HitMarkerRoot.get()) {
        m_HitAlpha = marker->gameObject()->GetComponent<engine::ui::CanvasGroup>();
        if (!m_HitAlpha) m_HitAlpha = marker->gameObject()->AddComponent<engine::ui::CanvasGroup>();
        // The marker is hidden by opacity alone; its object's active state is left as it was.
        m_HitAlpha->alpha = 0;
        defaultHitSize = marker->sizeDelta();
        for (engine::ui::Graphic* g :
             marker->gameObject()->GetComponentsInChildren<engine::ui::Graphic>(true))
            g->color = HitMarkerColor;
    }
}

void vg_UCrosshair::OnEnable() {
    vg_GameComponent::OnEnable();
    // Clears the flags directly instead of through OnAim and OnCrouch, which ignore calls under a
    // static style. The handler captures this, so OnDisable has to remove it.
    deathToken_ = vg_EventHandler::OnLocalPlayerDeath().Add([this] { isAim = isCrouch = false; });
}

void vg_UCrosshair::OnDisable() {
    vg_EventHandler::OnLocalPlayerDeath().Remove(&deathToken_);
    vg_GameComponent::OnDisable();
}

vg_UCrosshairInfo* vg_UCrosshair::GetCrosshair() const {
    if (currentCross < 0 || static_cast<size_t>(currentCross) >= Crosshairs.size()) return nullptr;
    return Crosshairs[currentCross].get();
}

Vector2 vg_UCrosshair::CrouchVector() const {
    return isCrouch ? Vector2{OnCrouchReduce, OnCrouchReduce} : Vector2{0, 0};
}

// A missing style still animates, with the fallback sizes in OnFire and OnUpdate; only a static
// style or a missing root prevents it.
bool vg_UCrosshair::Animates() const {
    vg_UCrosshairInfo* style = GetCrosshair();
    return RootContent && !(style && style->isStatic);
}

void vg_UCrosshair::Show(bool show) {
    // While Block is set the request is dropped, not saved for later: wanted_ keeps its earlier
    // value.
    if (Block || !RootContent) return;
    wanted_ = show;
    Apply();
}

void vg_UCrosshair::Apply() {
    // An open menu hides the root without touching wanted_, so closing the menu restores the last
    // request.
    if (RootContent) RootContent->gameObject()->SetActive(wanted_ && !menuOpen_);
}

void vg_UCrosshair::Change(int id) {
    if (id < 0 || id > static_cast<int>(Crosshairs.size()) - 1) {
        world().log().Warning("the id is more bigger that cross hair list length!");
        return;
    }
    // Stored before the entry is tested, so an empty entry still becomes current, with the other
    // styles switched off.
    currentCross = id;
    for (auto& c : Crosshairs)
        if (c) c->gameObject()->SetActive(false);
    vg_UCrosshairInfo* style = Crosshairs[id].get();
    if (!style) return;
    style->gameObject()->SetActive(true);
    // OnUpdate leaves static styles alone, so their size, place and rotation are set once here.
    if (style->isStatic && RootContent) {
        RootContent->setSizeDelta({style->NormalScaleAmount, style->NormalScaleAmount});
        RootContent->setLocalPosition(InitialPosition);
        RootContent->setLocalEulerAngles(InitialRotation);
    }
}

void vg_UCrosshair::OnFire() {
    if (!Animates()) return;
    float now = world().time().time();
    // lastTimeFire holds the earliest time the next shot may resize the crosshair: with
    // OnFireScaleRate at 0.1, a shot at 5.0 blocks others until 5.1.
    if (now < lastTimeFire) return;
    vg_UCrosshairInfo* style = GetCrosshair();
    float size = style ? style->OnFireScaleAmount : 75;
    Vector2 crouch = CrouchVector();
    // The size is assigned, not added to, so rapid shots do not pile up. The fallback 75 with
    // OnCrouchReduce at 8 gives 67 when crouching.
    RootContent->setSizeDelta({size - crouch.x, size - crouch.y});
    lastTimeFire = now + OnFireScaleRate;
}

void vg_UCrosshair::OnAim(bool aim) {
    if (Animates()) isAim = aim;
}

void vg_UCrosshair::OnCrouch(bool crouch) {
    if (Animates()) isCrouch = crouch;
}

void vg_UCrosshair::OnUpdate() {
    const vg_UIReferences* ui = vg_UIReferences::Instance();
    // Runs before the Animates test, so static styles are hidden by menus too.
    if (const bool open = ui && ui->MenuPanelsShown; open != menuOpen_) {
        menuOpen_ = open;
        Apply();
    }
    if (!Animates()) return;
    vg_UCrosshairInfo* style = GetCrosshair();
    Vector2 target = isAim
                         ? Vector2{style ? style->OnAimScaleAmount : 35, style ? style->OnAimScaleAmount : 35}
                         : InitSizeDelta;
    Vector2 crouch = CrouchVector();
    target = {target.x - crouch.x, target.y - crouch.y};
    // Each frame covers a share of the remaining distance: 0.02 seconds with ScaleLerp at 10 is a
    // share of 0.2, taking 75 toward 35 to 67. Lerp2 clamps the share, so a long frame lands on
    // the target instead of passing it. Unscaled time keeps the size moving when game time is
    // slowed.
    RootContent->setSizeDelta(
        Lerp2(RootContent->sizeDelta(), target, world().time().unscaledDeltaTime() * ScaleLerp));
    if (CrossAlpha)
        CrossAlpha->alpha =
            engine::Mathf::Lerp(CrossAlpha->alpha, isAim ? 0.0f : 1.0f, world().time().deltaTime() * 8);
}

// ---- hit marker ----

void vg_UCrosshair::OnHit() {
    if (!HitMarkerRoot) return;
    // The earlier task is stopped first; otherwise two would write the same size, opacity and
    // progress.
    if (IsTaskRunning(hitTask_)) StopTask(hitTask_);
    ++HitsShown;
    hitTask_ = StartTask(HitMarker());
}

// Both easings use the growing progress as their factor, so the marker jumps out and fades faster toward
// the end.
engine::Task vg_UCrosshair::HitMarker() {
    // Progress from 0 to 1, not seconds.
    hitDuration = 0;
    HitMarkerRoot->setSizeDelta(defaultHitSize);
    if (m_HitAlpha) m_HitAlpha->alpha = 1;
    const Vector2 target{IncreaseAmount, IncreaseAmount};
    while (hitDuration < 1) {
        // Tested on every pass, because the marker may have been destroyed while the task waited
        // for the next frame.
        if (!HitMarkerRoot) co_return;
        HitMarkerRoot->setSizeDelta(Lerp2(HitMarkerRoot->sizeDelta(), target, hitDuration));
        if (m_HitAlpha) m_HitAlpha->alpha = engine::Mathf::Lerp(m_HitAlpha->alpha, 0, hitDuration);
        // A Duration of zero or less counts as one second, which avoids dividing by zero. With
        // Duration at 0.5, a frame of 0.1 seconds adds 0.2.
        hitDuration += world().time().unscaledDeltaTime() / (Duration > 0 ? Duration : 1);
        co_await engine::NextFrame();
    }
}

void vg_UCrosshair::Bind() {
    using C = vg_UCrosshair;
    reflect::Register<C>("vg_UCrosshair")
        .base<vg_GameComponent>()
        .field("ScaleLerp", &C::ScaleLerp)
        .field("RotationSpeed", &C::RotationSpeed)
        .field("OnFireScaleRate", &C::OnFireScaleRate)
        .field("OnCrouchReduce", &C::OnCrouchReduce)
        .field("Duration", &C::Duration)
        .field("IncreaseAmount", &C::IncreaseAmount)
        .field("HitMarkerColor", &C::HitMarkerColor)
        .field("Crosshairs", &C::Crosshairs)
        .field("RootContent", &C::RootContent)
        .field("HitMarkerRoot", &C::HitMarkerRoot)
        .method("Show", &C::Show)
        .method("Change", &C::Change)
        .method("OnHit", &C::OnHit);
}

}  // namespace orva::game
