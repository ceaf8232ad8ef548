// vg_KillCam.cpp -- target choice, the one-second pull-back and the orbit of the kill camera.
#include "game/player/vg_KillCam.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/reflect/Registry.h"
#include "game/core/vg_GameData.h"
#include "game/core/vg_UtilityHelper.h"
#include "game/match/SceneCamera.h"
#include "game/match/vg_GameManager.h"
#include "net/client/RoomClient.h"

namespace orva::game {

// Must run before Start, which skips the pull-back when there is no target. secureTarget is the
// fallback: it stays when following is switched off, when the killer is not found or when the
// player killed himself. Bots are looked up by object name, players by actor number.
void vg_KillCam::SetTarget(int view, DamageCause cause, const std::string& killer,
                           engine::Transform* secureTarget) {
    if (secureTarget) target = secureTarget;
    vg_GameData* data = vg_GameData::Instance();
    if (data && !data->KillCamFollowEnemys) return;
    engine::GameObject* found = nullptr;
    if (cause == DamageCause::Bot) {
        found = world().Find(killer);
    } else if (vg_GameManager* gm = vg_GameManager::Instance()) {
        if (engine::Transform* t = gm->FindActorOf(view)) found = t->gameObject();
    }
    if (!found) return;
    std::string viewNick;
    if (net::RoomClient* c = network())
        if (const net::Player* p = c->player(view)) viewNick = p->nickName;
    // Only another player's or a bot's kill unlocks the orbit; otherwise canManipulate stays as it
    // was.
    if (cause == DamageCause::Bot || viewNick != LocalName()) {
        target = found->transform();
        canManipulate = true;
    }
}

void vg_KillCam::Start() {
    Manager = vg_GameManager::Instance();
    // Name plates and the damage indicator project through the camera that renders.
    if (Manager)
        if (auto* view = GetComponent<SceneCamera>()) Manager->setCameraRendered(view);
    // Detached, so the camera no longer moves with its former parent.
    transform()->SetParent(nullptr, true);
    if (!target) return;
    // Must come before ZoomOut, which takes its pull-back direction from this rotation.
    transform()->LookAt(target.get());
    StartTask(ZoomOut());
}

engine::Task vg_KillCam::ZoomOut() {
    zooming_ = true;
    float d = 0;
    // The end point lies 3 units behind the view direction. Both ends are fixed here, so the path
    // holds even if the target moves or disappears during that second.
    engine::Vector3 next = target->position() + transform()->TransformDirection({0, 0, -3});
    engine::Vector3 origin = target->position();
    transform()->setPosition(origin);
    while (d < 1) {
        d += engine::Time::Current().deltaTime();
        // The last frame can overshoot: 0.99 + 0.02 = 1.01 is cut to 1, so the camera stops
        // exactly at the end point.
        transform()->setPosition(engine::Vector3::Lerp(origin, next, std::min(d, 1.0f)));
        if (target) transform()->LookAt(target.get());
        co_await engine::NextFrame();
    }
    zooming_ = false;
}

void vg_KillCam::OnUpdate() {
    if (target && canManipulate) Orbit();
}

void vg_KillCam::Orbit() {
    if (!canManipulate || !target) return;
    engine::Input& in = engine::Input::Current();
    // Turning scales with distance: at 10 units, an axis value of 1 turns 120 * 10 * 0.02 = 24
    // degrees sideways but only 2.4 up or down.
    x += in.GetAxis("Mouse X") * xSpeed * distance * 0.02f;
    y -= in.GetAxis("Mouse Y") * ySpeed * 0.02f;
    y = vg_UtilityHelper::ClampAngle(y, yMinLimit, yMaxLimit);
    engine::Quaternion rotation = engine::Quaternion::Euler(y, x, 0);
    // Scrolling by 0.1 brings the camera 0.5 units closer, within the two limits.
    distance = std::clamp(distance - in.GetAxis("Mouse ScrollWheel") * 5, distanceMin, distanceMax);
    engine::Vector3 at = target->position();
    // Steps back from a point 1 unit above the target's origin, along the new rotation, so that
    // point stays in the centre of the view.
    engine::Vector3 position =
        rotation * engine::Vector3{0, 0, -distance} + engine::Vector3{at.x, at.y + 1, at.z};
    transform()->setRotation(rotation);
    transform()->setPosition(position);
}

void vg_KillCam::ChangeTarget(bool next) {
    vg_GameManager* gm = Manager ? Manager.get() : vg_GameManager::Instance();
    if (!gm || gm->OthersActorsInScene.empty()) return;
    // With four actors, next from 3 wraps to 0 and back from 0 goes to 3. If an index of 5 meets a
    // list of three, back gives min(5, 3) - 1 = 2.
    const int n = static_cast<int>(gm->OthersActorsInScene.size());
    // The list may have shrunk since the last step: stepping back starts from its end then.
    if (next)
        CurrentTarget = (std::max(CurrentTarget, 0) + 1) % n;
    else
        CurrentTarget = CurrentTarget < 1 ? n - 1 : std::min(CurrentTarget, n) - 1;
    target = gm->OthersActorsInScene[CurrentTarget].Actor;
}

// Changes the target only; the camera follows it in OnUpdate once canManipulate is set.
void vg_KillCam::SpectPlayer(engine::Transform* player) {
    target = player;
}

void vg_KillCam::Bind() {
    using K = vg_KillCam;
    reflect::Register<K>("vg_KillCam")
        .base<vg_GameComponent>()
        .field("target", &K::target)
        .field("distance", &K::distance)
        .field("distanceMax", &K::distanceMax)
        .field("distanceMin", &K::distanceMin)
        .field("xSpeed", &K::xSpeed)
        .field("yMaxLimit", &K::yMaxLimit)
        .field("yMinLimit", &K::yMinLimit)
        .field("ySpeed", &K::ySpeed)
        .field("x", &K::x)
        .field("y", &K::y)
        .field("CurrentTarget", &K::CurrentTarget)
        .field("canManipulate", &K::canManipulate)
        .method("ChangeTarget", &K::ChangeTarget);
}

}  // namespace orva::game
