#include "game/player/vg_Autopilot.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Mathf.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/nav/NavMesh.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/reflect/Registry.h"
#include "game/lobby/PlayerProperties.h"
#include "game/match/vg_RoundTime.h"
#include "game/player/vg_BodyPart.h"
#include "game/player/vg_FirstPersonController.h"
#include "game/player/vg_PlayerDamageManager.h"
#include "game/weapons/vg_Gun.h"
#include "game/weapons/vg_GunManager.h"
#include "game/weapons/vg_GunPickUp.h"
#include "net/client/NetworkSession.h"

namespace orva::game {

namespace {
using engine::KeyCode;
using engine::Vector3;

// How often targets and items are looked for: about a player's reaction time.
constexpr float kLookEverySeconds = 0.1f;

Vector3 Flat(Vector3 v) {
    return {v.x, 0, v.z};
}

float Wrap180(float degrees) {
    float d = std::fmod(degrees + 180.0f, 360.0f);
    if (d < 0) d += 360;
    return d - 180;
}

constexpr float kReclickSeconds = 0.3f;  // semi-automatic guns fire once per click
}  // namespace

vg_Autopilot* vg_Autopilot::Attach(engine::World& w) {
    engine::GameObject* go = w.CreateGameObject("Autopilot");
    w.DontDestroyOnLoad(go);
    return go->AddComponent<vg_Autopilot>();
}

vg_FirstPersonController* vg_Autopilot::Player() {
    // Asked every frame: the last one found stays while it is the live local character.
    if (vg_FirstPersonController* c = player_.get(); c && c->isLocal() && c->gameObject()->activeInHierarchy()) return c;
    player_ = nullptr;
    for (vg_FirstPersonController* c : world().FindObjectsOfType<vg_FirstPersonController>())
        if (c->isLocal()) return (player_ = c).get();
    return nullptr;
}

bool vg_Autopilot::PickDestination(Vector3 from) {
    engine::NavMeshWorld& nav = engine::NavMeshWorld::Of(world());
    if (!nav.hasMesh()) nav.BakeLoadedScenes();  // the world had no navigation when the map loaded
    engine::Random& rng = world().random();
    engine::NavMeshHit here;
    if (!nav.SamplePosition(from, &here, 3)) return false;
    from = here.position;
    Vector3 goal;
    engine::NavMeshHit at;
    engine::NavMeshPath toGoal;
    if (Goal && Goal(from, &goal) && nav.SamplePosition(goal, &at, 4) &&
        nav.CalculatePath(from, at.position, toGoal) && toGoal.corners.size() >= 2) {
        corners = toGoal.corners;
        nextCorner = 1;
        destinationSince_ = world().time().time();
        return true;
    }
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
    vg_PlayerDamageManager* health = p ? p->GetComponent<vg_PlayerDamageManager>() : nullptr;
    // Once the round is over the player is at the results countdown, as the bots are: a shot or a
    // grenade then would change the score after other players' devices have shown it as final.
    vg_RoundTime* round = vg_RoundTime::Instance();
    if (!p || (health && health->dead) || (round && round->isFinish)) {
        ReleaseAll();
        return;
    }
    float clock = world().time().time();
    engine::GameObject* enemy = nullptr;
    if (clock >= breakOffUntil_) {
        if (clock >= nextPick_) {
            enemy = PickTarget(p);
            nextPick_ = clock + kLookEverySeconds;
        } else {
            enemy = Target.get();
        }
    }
    Vector3 aim;
    if (enemy && Visible(p, enemy, &aim)) {
        if (fightSince_ < 0) fightSince_ = clock;
        // With an objective a fight is short: then the player breaks off and walks on for a while.
        if (!Goal || clock - fightSince_ < FightSeconds) {
            MaybeThrowGrenade(p, enemy);
            Fight(p, enemy, aim);
            return;
        }
        breakOffUntil_ = clock + BreakOffSeconds;
    }
    fightSince_ = -1;
    if (Target || fireHeld_ || strafe_) {
        // The fight is over: stop shooting and moving sideways, and fill the magazine for the next one.
        Target = nullptr;
        Trigger(false);
        Strafe(0);
        in.PressKey(KeyCode::R);
        in.ReleaseKey(KeyCode::R);
        corners.clear();
    }
    TakeWeaponHere();
    bool toItem = SeekItem(p);
    Vector3 pos = p->transform()->position();
    float now = world().time().time();
    // An objective moves (a flag is taken or dropped): the way to it is planned again every few seconds.
    float replan = Goal && !toItem ? std::min(GiveUpSeconds, 3.0f) : GiveUpSeconds;
    bool lost = nextCorner >= corners.size() || now - destinationSince_ > replan;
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

namespace orva::game {

// ---- fighting ----

// The nearest living enemy character in sight range (the current target while it stays in sight).
vg_Autopilot::EnemyFinder vg_Autopilot::FindOtherEnemies = nullptr;

engine::GameObject* vg_Autopilot::PickTarget(vg_FirstPersonController* p) {
    net::NetworkSession& session = net::NetworkSession::Of(world());
    if (!session.attached() || !session.client().inRoom()) return nullptr;
    net::RoomClient& c = session.client();
    const net::Player* me = c.localPlayer();
    auto* mode = c.room() ? &c.room()->customProperties : nullptr;
    bool ffa = true;
    if (mode) {
        auto it = mode->find("GameMode");
        const std::string* m = it == mode->end() ? nullptr : it->second.tryGet<std::string>();
        ffa = !m || *m == "FFA" || *m == "DM";
    }
    Team mine = me ? PlayerProperties::GetPlayerTeam(*me) : Team::None;
    Vector3 from = p->transform()->position();
    // Candidates nearest first, so only the sight lines up to the first visible one are cast.
    candidates_.clear();
    for (vg_PlayerDamageManager* m : world().FindObjectsOfType<vg_PlayerDamageManager>()) {
        net::NetworkView* v = m->networkView();
        if (m->dead || !v || v->isMine()) continue;
        const net::Player* owner = v->owner();
        if (!ffa && owner && PlayerProperties::GetPlayerTeam(*owner) == mine) continue;
        float d = Vector3::Distance(from, m->transform()->position());
        if (m->gameObject() == Target.get())
            d *= 0.7f;  // keep the current target unless another is much closer
        if (d < SightRange) candidates_.emplace_back(d, m->gameObject());
    }
    if (FindOtherEnemies) {
        others_.clear();
        FindOtherEnemies(world(), static_cast<int>(mine), ffa, others_);
        for (engine::GameObject* go : others_) {
            float d = Vector3::Distance(from, go->transform()->position());
            if (go == Target.get()) d *= 0.7f;
            if (d < SightRange) candidates_.emplace_back(d, go);
        }
    }
    std::stable_sort(candidates_.begin(), candidates_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    engine::GameObject* best = nullptr;
    for (const auto& [d, go] : candidates_)
        if (Visible(p, go, nullptr)) {
            best = go;
            break;
        }
    if (best && best != Target.get()) ++engagements;
    Target = best;
    return best;
}

namespace {
// Its own capsule is the only thing on the local player's layer (copies ignore rays).
constexpr uint32_t kSightMask = engine::LayerMask::DefaultRaycastLayers & ~(1u << engine::Layer::Player);

vg_Gun* GunInHand(vg_FirstPersonController* p) {
    auto* guns = p->gameObject()->GetComponentInChildren<vg_GunManager>();
    return guns ? guns->GetCurrentWeapon() : nullptr;
}

// A segment that reaches the enemy's body or nothing on the way.
bool Clear(engine::PhysicsWorld& physics, Vector3 from, Vector3 to, engine::GameObject* enemy) {
    engine::RaycastHit hit;
    if (!physics.Linecast(from, to, &hit, kSightMask, engine::QueryTriggerInteraction::Ignore)) return true;
    return hit.collider && hit.collider->transform()->IsChildOf(enemy->transform());
}
}  // namespace

// Where the view starts: the camera the gun aims with, else the head.
Vector3 vg_Autopilot::Eye(vg_FirstPersonController* p) const {
    if (vg_Gun* gun = GunInHand(p))
        if (gun->PlayerCamera) return gun->PlayerCamera->transform()->position();
    return p->HeatRoot ? p->HeatRoot->position() : p->transform()->position();
}

// Nothing but the enemy's own body between the eye and its chest, nor between the muzzle and its
// chest (bullets leave the muzzle, lower than the eye, so a low cover can stop them).
bool vg_Autopilot::Visible(vg_FirstPersonController* p, engine::GameObject* enemy, Vector3* aimPoint) const {
    Vector3 aim = enemy->transform()->position() + Vector3{0, 0.3f, 0};
    for (vg_BodyPart* part : enemy->GetComponentsInChildren<vg_BodyPart>())
        if (part->gameObject()->name() == "Chest") aim = part->transform()->position();
    engine::PhysicsWorld& physics = engine::PhysicsWorld::Of(world());
    if (!Clear(physics, Eye(p), aim, enemy)) return false;
    if (vg_Gun* gun = GunInHand(p))
        if (gun->muzzlePoint && !Clear(physics, gun->muzzlePoint->position(), aim, enemy)) return false;
    if (aimPoint) *aimPoint = aim;
    return true;
}

// The crosshair ray lands on the enemy's body (what a player waits for before pulling).
bool vg_Autopilot::OnCrosshair(vg_FirstPersonController* p, engine::GameObject* enemy) const {
    engine::Transform* view = nullptr;
    if (vg_Gun* gun = GunInHand(p))
        if (gun->PlayerCamera) view = gun->PlayerCamera->transform();
    if (!view) view = p->HeatRoot ? p->HeatRoot.get() : p->transform();
    engine::RaycastHit hit;
    if (!engine::PhysicsWorld::Of(world()).Raycast(view->position(), view->forward(), &hit, SightRange,
                                                   kSightMask, engine::QueryTriggerInteraction::Ignore))
        return false;
    return hit.collider && hit.collider->transform()->IsChildOf(enemy->transform());
}

void vg_Autopilot::Fight(vg_FirstPersonController* p, engine::GameObject* enemy, Vector3 aimPoint) {
    engine::Input& in = engine::Input::Of(world());
    if (forwardHeld_) in.ReleaseKey(KeyCode::W), forwardHeld_ = false;
    float yaw = 0, pitch = 0;
    Aim(p, aimPoint, &yaw, &pitch);
    float now = world().time().time();
    bool onTarget = std::fabs(yaw) < FireCone && std::fabs(pitch) < FireCone && OnCrosshair(p, enemy);
    if (onTarget && fireHeld_ && now - fireSince_ > kReclickSeconds)
        Trigger(false);  // click again
    else
        Trigger(onTarget);
    if (now >= strafeUntil_) {
        Strafe(strafe_ == 1 ? -1 : 1);
        strafeUntil_ = now + world().random().Range(0.6f, 1.4f);
    }
}

// Turns the view toward point through the mouse, as far as one frame allows.
void vg_Autopilot::Aim(vg_FirstPersonController* p, Vector3 point, float* yawError, float* pitchError) {
    Vector3 to = point - Eye(p);
    Vector3 facing = Flat(p->transform()->forward());
    *yawError = Vector3::SignedAngle(facing, Flat(to), Vector3::up());
    float wantPitch = std::atan2(-to.y, Flat(to).magnitude()) * engine::Mathf::Rad2Deg;  // down is positive
    float pitchNow = p->HeatRoot ? Wrap180(p->HeatRoot->localEulerAngles().x) : 0;
    *pitchError = wantPitch - pitchNow;
    float dt = std::max(world().time().deltaTime(), 1e-3f);
    float perPixel =
        TurnPixelsPerDegree > 0 ? 1 / TurnPixelsPerDegree : std::max(p->m_MouseLook.XSensitivity, 0.1f) * dt;
    float turn = engine::Mathf::Clamp(*yawError * 0.6f, -40.0f, 40.0f);
    float tilt = engine::Mathf::Clamp(*pitchError * 0.6f, -20.0f, 20.0f);
    // The look pad tilts up for a pointer moving up: down (positive pitch) needs a negative y.
    engine::Input::Of(world()).MovePointerBy({turn / perPixel, -tilt / perPixel});
}

void vg_Autopilot::Trigger(bool pull) {
    if (pull == fireHeld_) return;
    engine::Input& in = engine::Input::Of(world());
    if (pull) {
        in.PressMouseButton(0);
        fireSince_ = world().time().time();
        ++shotsPulled;
    } else {
        in.ReleaseMouseButton(0);
    }
    fireHeld_ = pull;
}

void vg_Autopilot::Strafe(int side) {
    if (side == strafe_) return;
    engine::Input& in = engine::Input::Of(world());
    if (strafe_ == -1) in.ReleaseKey(KeyCode::A);
    if (strafe_ == 1) in.ReleaseKey(KeyCode::D);
    if (side == -1) in.PressKey(KeyCode::A);
    if (side == 1) in.PressKey(KeyCode::D);
    strafe_ = side;
}

void vg_Autopilot::ReleaseAll() {
    engine::Input& in = engine::Input::Of(world());
    if (forwardHeld_) in.ReleaseKey(KeyCode::W);
    forwardHeld_ = false;
    Trigger(false);
    Strafe(0);
    Target = nullptr;
    corners.clear();
    item_ = nullptr;
}

}  // namespace orva::game

namespace orva::game {

// ---- things lying about, and grenades ----

vg_Autopilot::KitFinder vg_Autopilot::FindKits = nullptr;

namespace {
bool Carries(const vg_GunManager* guns, int gunId) {
    for (int slot = 0; slot < 4; ++slot)
        if (guns->GetEquippedGunID(slot) == gunId) return true;
    return false;
}
}  // namespace

// The nearest weapon or kit worth a detour: one close to the way, or a kit farther off when health or the
// weapon's reserve runs low. A weapon it already carries is left lying unless it needs the ammunition.
engine::GameObject* vg_Autopilot::WantedItem(vg_FirstPersonController* p) {
    float now = world().time().time();
    skipped_.erase(std::remove_if(skipped_.begin(), skipped_.end(),
                                  [&](auto& s) { return !s.first || now >= s.second; }),
                   skipped_.end());
    auto skipped = [&](engine::GameObject* go) {
        return std::any_of(skipped_.begin(), skipped_.end(), [&](auto& s) { return s.first.get() == go; });
    };
    auto* health = p->GetComponent<vg_PlayerDamageManager>();
    auto* guns = p->gameObject()->GetComponentInChildren<vg_GunManager>();
    vg_Gun* gun = GunInHand(p);
    bool hurt = health && health->health < health->maxHealth;
    bool lowHealth = health && health->health < health->maxHealth * LowHealth;
    bool lowAmmo = gun && gun->bulletsPerClip > 1 && gun->Reserve() == 0;
    Vector3 from = p->transform()->position();
    engine::GameObject* best = nullptr;
    float bestDistance = 1e9f;
    auto consider = [&](engine::GameObject* go, bool near, bool far) {
        float d = Vector3::Distance(from, go->transform()->position());
        if (d < bestDistance && ((near && d <= PassRadius) || (far && d <= SeekRadius)) && !skipped(go)) {
            best = go;
            bestDistance = d;
        }
    };
    if (FindKits) {
        std::vector<KitSpot> kits;
        FindKits(world(), kits);
        for (const KitSpot& k : kits)
            k.medical ? consider(k.kit, hurt, lowHealth) : consider(k.kit, true, lowAmmo);
    }
    // A weapon it carries tops up its ammunition; another one takes the place of the weapon in hand.
    if (guns)
        for (vg_GunPickUp* w : world().FindObjectsOfType<vg_GunPickUp>())
            if (!w->SentPickup && w->PickupOnCollide && (Carries(guns, w->GunID) || now >= nextWeapon_))
                consider(w->gameObject(), true, lowAmmo && Carries(guns, w->GunID));
    return best;
}

// Walks to the wanted item instead of the next destination; true while it does.
bool vg_Autopilot::SeekItem(vg_FirstPersonController* p) {
    float now = world().time().time();
    Vector3 pos = p->transform()->position();
    if (item_ && now - itemSince_ > GiveUpSeconds) {
        skipped_.push_back({item_, now + 30});  // out of reach: not again for a while
        item_ = nullptr;
        wanted_ = nullptr;
        nextItemLook_ = 0;
        corners.clear();
    }
    if (now >= nextItemLook_) {
        wanted_ = WantedItem(p);
        nextItemLook_ = now + kLookEverySeconds;
    }
    engine::GameObject* want = wanted_.get();
    if (!want) {
        if (item_) corners.clear();  // taken (by it or another): back to the destinations
        item_ = nullptr;
        return false;
    }
    Vector3 at = want->transform()->position();
    if (want != item_.get()) {
        engine::NavMeshWorld& nav = engine::NavMeshWorld::Of(world());
        engine::NavMeshHit here, there;
        engine::NavMeshPath path;
        if (!nav.hasMesh() || !nav.SamplePosition(pos, &here, 3) || !nav.SamplePosition(at, &there, 3) ||
            !nav.CalculatePath(here.position, there.position, path) || path.corners.size() < 2) {
            skipped_.push_back({want, now + 30});
            wanted_ = nullptr;
            return false;
        }
        item_ = want;
        itemSince_ = now;
        if (!want->GetComponent<vg_GunPickUp>()) ++kitsFetched;
        corners = path.corners;
        nextCorner = 1;
        destinationSince_ = now;
    }
    // The path ends on the mesh: the last steps go straight to the item itself.
    if (nextCorner >= corners.size()) {
        corners = {pos, at};
        nextCorner = 1;
    }
    return true;
}

// A weapon it stands at and wants: asked for as a player would, with the use key.
void vg_Autopilot::TakeWeaponHere() {
    auto* w = item_ ? item_->GetComponent<vg_GunPickUp>() : nullptr;
    if (!w || !w->Into || w->SentPickup || w->Prompt.empty()) return;
    engine::Input& in = engine::Input::Of(world());
    in.PressKey(KeyCode::E);
    in.ReleaseKey(KeyCode::E);
    ++pickUpsTried;
    vg_FirstPersonController* me = Player();
    auto* manager = me ? me->gameObject()->GetComponentInChildren<vg_GunManager>() : nullptr;
    if (manager && !Carries(manager, w->GunID)) nextWeapon_ = world().time().time() + 20;
}

// The quick grenade at an enemy in throwing range: at once when others stand near it, else when the fight
// has gone on for a while.
void vg_Autopilot::MaybeThrowGrenade(vg_FirstPersonController* p, engine::GameObject* enemy) {
    float now = world().time().time();
    if (now < nextThrow_) return;
    auto* guns = p->gameObject()->GetComponentInChildren<vg_GunManager>();
    vg_Gun* grenade = guns && guns->PlayerEquip.size() > 2 ? guns->PlayerEquip[2].get() : nullptr;
    if (!grenade || grenade->bulletsLeft < 1 || !guns->CanSwich || guns->isFastFire) return;
    Vector3 at = enemy->transform()->position();
    float range = Vector3::Distance(at, p->transform()->position());
    if (range < GrenadeMinRange || range > GrenadeMaxRange) return;
    // Others of the enemy's side close to it (a team mate there would be spared by the blast anyway).
    net::NetworkView* ev = enemy->GetComponent<net::NetworkView>();
    const net::Player* eo = ev ? ev->owner() : nullptr;
    int near = 0;
    for (vg_PlayerDamageManager* m : world().FindObjectsOfType<vg_PlayerDamageManager>()) {
        net::NetworkView* v = m->networkView();
        if (m->gameObject() == enemy || m->dead || !v || v->isMine()) continue;
        if (eo && v->owner() && PlayerProperties::GetPlayerTeam(*v->owner()) != PlayerProperties::GetPlayerTeam(*eo))
            continue;
        if (Vector3::Distance(m->transform()->position(), at) < 6) ++near;
    }
    if (near == 0 && now - fightSince_ < 3) return;
    engine::Input& in = engine::Input::Of(world());
    in.PressKey(KeyCode::G);
    in.ReleaseKey(KeyCode::G);
    ++grenadesThrown;
    nextThrow_ = now + GrenadeEverySeconds;
}

}  // namespace orva::game
