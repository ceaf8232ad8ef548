// vg_UCrosshair.h -- the game scene's crosshair and hit marker: the crosshair widens on every shot and
// eases back, shrinks while aiming and crouching and fades out while aiming; the hit marker pops and fades
// when a shot of the local player hurts someone.
#pragma once

#include <vector>

#include "engine/core/Color.h"
#include "engine/core/Task.h"
#include "engine/core/Vector2.h"
#include "engine/core/Vector3.h"
#include "engine/ui/CanvasGroup.h"
#include "game/core/Event.h"
#include "game/core/vg_GameComponent.h"

namespace orva::engine::ui {
class RectTransform;
class CanvasGroup;
}  // namespace orva::engine::ui

namespace orva::game {

class vg_UCrosshairInfo;

class vg_UCrosshair : public vg_GameComponent {
  public:
    // ---- designer settings ----
    float ScaleLerp = 5;
    float RotationSpeed = 2;  // not used by any behaviour
    float OnFireScaleRate = 0.1f;
    float OnCrouchReduce = 8;
    float Duration = 1;  // hit-marker animation, seconds
    float IncreaseAmount = 25;
    engine::Color HitMarkerColor = engine::Color::white();
    std::vector<engine::Handle<vg_UCrosshairInfo>> Crosshairs;
    engine::Handle<engine::ui::RectTransform> RootContent;
    engine::Handle<engine::ui::RectTransform> HitMarkerRoot;

    // ---- life of the scene ----
    bool Block = false;  // while set, Show does nothing
    bool isAim = false;
    bool isCrouch = false;
    int currentCross = 0;
    engine::Vector2 InitSizeDelta;
    engine::Vector3 InitialPosition, InitialRotation;
    float lastTimeFire = 0;
    engine::Handle<engine::ui::CanvasGroup> CrossAlpha, m_HitAlpha;
    engine::Vector2 defaultHitSize;
    float hitDuration = 0;
    int HitsShown = 0;  // hit-marker animations started (a counter for reports)

    // The scene's crosshair; warns when there is none or more than one.
    static vg_UCrosshair* Instance();
    // The same look-up without the warnings, for callers to which a crosshair is optional.
    static vg_UCrosshair* Find();

    void Show(bool show);
    void Change(int id);
    void OnFire();
    void OnAim(bool aim);
    void OnCrouch(bool crouch);
    void OnHit();
    vg_UCrosshairInfo* GetCrosshair() const;
    engine::Vector2 CrouchVector() const;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnUpdate() override;

    static void Bind();

  private:
    bool Animates() const;
    engine::Task HitMarker();

    void Apply();

    engine::TaskHandle hitTask_;
    EventToken deathToken_;
    bool wanted_ = true;     // what Show last asked for
    bool menuOpen_ = false;  // the room menu is open: the crosshair stays hidden under it
};

}  // namespace orva::game
