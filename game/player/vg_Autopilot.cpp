#include "game/player/vg_Autopilot.h"

#include <cmath>

#include "engine/core/Mathf.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/nav/NavMesh.h"
#include "game/player/vg_FirstPersonController.h"
#include "engine/reflect/Registry.h"

namespace orva::game {

namespace {
using engine::KeyCode;
using engine::Vector3;

Vector3 Flat(Vector3 v) {
    return {v.x, 0, v.z};
}
}  // namespace

vg_Autopilot* vg_Autopilot::Attach(engine::World& w) {
    engine::GameObject* go = w.CreateGameObject("Autopilot");
    w.DontDestroyOnLoad(go);
    return go->AddComponent<vg_Autopilot>();
}

vg_FirstPersonController* vg_Autopilot::Player() {
    for (vg_FirstPersonController* c : world().FindObjectsOfType<vg_FirstPersonController>())
        if (c->isLocal()) return c;
    return nullptr;
}

bool vg_Autopilot::PickDestination(Vector3 from) {
    engine::NavMeshWorld& nav = engine::NavMeshWorld::Of(world());
    if (!nav.hasMesh()) nav.BakeLoadedScenes();  // the world had no navigation when the map loaded
    engine::Random& rng = world().random();
    engine::NavMeshHit here;
    if (!nav.SamplePosition(from, &here, 3)) return false;
    from = here.position;
    for (int attempt = 0; attempt < 8; ++attempt) {
        Vector3 probe =
            from + Vector3{rng.Range(-WanderRadius, WanderRadius), 0, rng.Range(-WanderRadius, WanderRadius)};
        engine::NavMeshHit hit;
        if (!nav.SamplePosition(probe, &hit, 4)) continue;
        engine::NavMeshPath path;
        if (!nav.CalculatePath(from, hit.position, path) || path.corners.size() < 2) continue;
        corners = path.corners;
        nextCorner = 1;
        destinationSince_ = world().time().time();
        return true;
    }
    return false;
}

void vg_Autopilot::Update() {
    engine::Input& in = engine::Input::Of(world());
    if (jumpHeld_) {
        in.ReleaseKey(KeyCode::Space);
        jumpHeld_ = false;
    }
    vg_FirstPersonController* p = Player();
    if (!p) {
        if (forwardHeld_) in.ReleaseKey(KeyCode::W);
        forwardHeld_ = false;
        return;
    }
    Vector3 pos = p->transform()->position();
    float now = world().time().time();
    bool lost = nextCorner >= corners.size() || now - destinationSince_ > GiveUpSeconds;
    if (lost && !PickDestination(pos)) return;
    while (nextCorner < corners.size() && Flat(corners[nextCorner] - pos).magnitude() < ArriveDistance)
        if (++nextCorner == corners.size()) ++destinationsReached;
    if (nextCorner >= corners.size()) return;
    Steer(p);
    MaybeJump(p);
}

void vg_Autopilot::Steer(vg_FirstPersonController* p) {
    engine::Input& in = engine::Input::Of(world());
    Vector3 to = Flat(corners[nextCorner] - p->transform()->position());
    Vector3 facing = Flat(p->transform()->forward());
    float error = Vector3::SignedAngle(facing, to, Vector3::up());
    // The view turns by pixels x sensitivity x frame time degrees (see the look pad).
    float dt = std::max(world().time().deltaTime(), 1e-3f);
    float perPixel =
        TurnPixelsPerDegree > 0 ? 1 / TurnPixelsPerDegree : std::max(p->m_MouseLook.XSensitivity, 0.1f) * dt;
    float turn = engine::Mathf::Clamp(error * 0.5f, -30.0f, 30.0f);  // degrees this frame
    // A little look up and down, so the view is not frozen on the horizon.
    float nod = std::sin(world().time().time() * 0.7f) * 0.3f;
    in.MovePointerBy({turn / perPixel, nod / perPixel});
    bool forward = std::fabs(error) < 60;
    if (forward != forwardHeld_) {
        forward ? in.PressKey(KeyCode::W) : in.ReleaseKey(KeyCode::W);
        forwardHeld_ = forward;
    }
}

void vg_Autopilot::MaybeJump(vg_FirstPersonController* p) {
    float now = world().time().time();
    Vector3 pos = p->transform()->position();
    bool stuck = false;
    if (Flat(pos - lastProgressPos_).magnitude() > 0.5f) {
        lastProgressPos_ = pos;
        lastProgressTime_ = now;
    } else if (now - lastProgressTime_ > 1.5f) {
        stuck = true;
        lastProgressTime_ = now;
    }
    float chance = world().time().deltaTime() / std::max(JumpEverySeconds, 0.1f);
    if ((stuck || world().random().Range(0.0f, 1.0f) < chance) && p->isGrounded()) {
        engine::Input::Of(world()).PressKey(KeyCode::Space);
        jumpHeld_ = true;
        ++jumps;
    }
}

void vg_Autopilot::Bind() {
    reflect::Register<vg_Autopilot>("vg_Autopilot")
        .base<engine::Component>()
        .field("WanderRadius", &vg_Autopilot::WanderRadius)
        .field("ArriveDistance", &vg_Autopilot::ArriveDistance)
        .field("GiveUpSeconds", &vg_Autopilot::GiveUpSeconds)
        .field("JumpEverySeconds", &vg_Autopilot::JumpEverySeconds);
}

}  // namespace orva::game
