/*
 * Moves the player's capsule on the peer that owns it, splitting the work between two callbacks.
 * OnUpdate turns the view, spots the frames where the ground is left or touched, measures falls
 * and shapes the crouch. OnFixedUpdate reads the stick, picks a speed and moves the capsule
 * through GroundMove or ClimbStep. Button and platform events only set flags, which those steps
 * consume. Ladder triggers switch isClimbing, and while a MoveTo glide runs, the physics step
 * stands still. m_MoveDir lasts from step to step, so vertical speed builds up in it.
 */
#include "game/player/vg_FirstPersonController.h"

#include <utility>

#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Mathf.h"
#include "engine/core/World.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/reflect/Registry.h"
#include "game/controls/vg_Joystick.h"
#include "game/controls/vg_TouchHelper.h"
#include "game/core/vg_EventHandler.h"
#include "game/core/vg_GameData.h"

namespace orva::game {

namespace {
using engine::Vector3;

constexpr float kStandHeight = 2.0f;
constexpr float kCrouchHeight = 1.4f;
// Lowering the centre keeps the feet in place: standing, the capsule's bottom is at 0 - 1 = -1;
// crouched, it is at -0.3 - 0.7 = -1. Change this together with kCrouchHeight, or crouching lifts
// or sinks the player.
constexpr Vector3 kCrouchCenter{0, -0.3f, 0};
constexpr float kCrouchCameraHeight = 0.2f;
// A landing this soon after leaving the ground is a step, not a fall.
constexpr float kFallGraceSeconds = 0.4f;
// Per-second rates of the camera's crouch glide and of the run field-of-view change.
constexpr float kCrouchCameraRatePerSecond = 8;
constexpr float kRunFovRatePerSecond = 6;
constexpr float kRunFovDegrees = 8;
// A ladder's scripted move: the lerp factor grows over kLadderMoveSeconds, the move ends at
// kLadderMoveEnd and the landing shake comes at kLadderImpactAt.
constexpr float kLadderMoveSeconds = 1.5f;
// The factor grows by 1 / 1.5 per second, so 0.7 is reached after about 1.05 s and the shake at
// 0.6 comes after 0.9 s.
constexpr float kLadderMoveEnd = 0.7f;
constexpr float kLadderImpactAt = 0.6f;

float Now(const engine::Component& c) {
    return c.world().time().time();
}

// Everything but the player's own layer: casts start inside its capsule.
uint32_t OthersMask(const engine::GameObject* go) {
    return engine::LayerMask::All & ~(1u << go->layer());
}
}  // namespace

// ---- creation and subscriptions ----

bool vg_FirstPersonController::isLocal() const {
    net::NetworkView* view = networkView();
    return !view || view->isMine();
}

void vg_FirstPersonController::Awake() {
    vg_GameComponent::Awake();
    controller_ = GetComponent<engine::CharacterController>();
    // Taken before any crouch, because ShapeCrouch glides the camera back to this height when the
    // player stands.
    if (CameraRoot) defaultCameraRPosition = CameraRoot->localPosition();
    m_MouseLook.Init(transform(), HeatRoot.get());
    lastJumpTime = Now(*this);
    RunFov = 0;
    speed_ = WalkSpeed;
}

void vg_FirstPersonController::OnEnable() {
    vg_GameComponent::OnEnable();
    // The handlers capture this, so each token must be kept and removed in OnDisable, or an event
    // could call into a dead component.
    roundEnd_ = vg_EventHandler::OnRoundEnd().Add([this] { Finish = true; });
    // The new weight takes effect at the next setSpeed, which OnFixedUpdate calls on each step
    // with open input.
    changeWeapon_ = vg_EventHandler::OnChangeWeapon().Add([this](int id) {
        if (vg_GameData* data = vg_GameData::Instance()) WeaponWeight = data->GetWeapon(id).Weight;
    });
    crouch_ = vg_TouchHelper::OnCrouch().Add([this] { OnCrouchClicked(); });
    jump_ = vg_TouchHelper::OnJump().Add([this] { OnJump(); });
}

void vg_FirstPersonController::OnDisable() {
    vg_GameComponent::OnDisable();
    vg_EventHandler::OnRoundEnd().Remove(&roundEnd_);
    vg_EventHandler::OnChangeWeapon().Remove(&changeWeapon_);
    vg_TouchHelper::OnCrouch().Remove(&crouch_);
    vg_TouchHelper::OnJump().Remove(&jump_);
}

// ---- small interface ----

bool vg_FirstPersonController::isGrounded() const {
    return controller_ && controller_->isGrounded();
}

void vg_FirstPersonController::setSpeed(float value) {
    // With a weapon of weight 1, running at 8 gives 7, while crouching at 2.5 gives 1.5, which is
    // raised to 2.
    speed_ = engine::Mathf::Clamp(value - static_cast<float>(WeaponWeight), 2.0f, 10.0f);
}

// Only arms the launch: GroundMove applies the force on its next grounded step. JumpInmune lasts
// until EvaluateFall uses it up, so the landing after the launch does no damage.
void vg_FirstPersonController::PlatformJump(float force) {
    PlatformJumpForce = force;
    hasPlatformJump = true;
    JumpInmune = true;
}

bool vg_FirstPersonController::InputBlocked() const {
    return vg_TouchHelper::IsChatOpen();
}

void vg_FirstPersonController::OnJump() {
    if (!isLocal() || InputBlocked()) return;
    // The flag bridges button events and physics steps. A press made in the air stays set until
    // GroundMove finds the ground; on a ladder, ClimbStep takes it as a jump-off.
    if (!m_Jump && State != PlayerState::Crouching) m_Jump = true;
}

void vg_FirstPersonController::OnCrouchClicked() {
    // A crouch toggle on a ladder would drop the climbing state while still on the ladder.
    if (!isLocal() || isClimbing || Finish || InputBlocked()) return;
    if (Crounching && !HasHeadroom()) return;  // no room to stand up here
    SetCrouch(!Crounching);
}

// Changes only flag, state and icon; ShapeCrouch resizes the capsule and moves the camera on the
// following frames.
void vg_FirstPersonController::SetCrouch(bool crouch) {
    Crounching = crouch;
    State = crouch ? PlayerState::Crouching : PlayerState::Idle;
    PlayerStateIcon = crouch ? CrouchIcon : StandIcon;
}

bool vg_FirstPersonController::HasHeadroom() const {
    if (!controller_) return true;
    float radius = controller_->radius;
    // From the top sphere of the crouched capsule up to where the standing top would be.
    float crouchTop = kCrouchCenter.y + kCrouchHeight / 2;
    // The crouched top is at -0.3 + 0.7 = 0.4 and the standing top at 1, so the sphere travels 0.6
    // plus the skin width. Its radius is cut to 95% so that a wall the capsule merely touches does
    // not count as a ceiling.
    Vector3 origin = transform()->position() + Vector3{0, crouchTop - radius, 0};
    float distance = kStandHeight / 2 - crouchTop + controller_->skinWidth;
    return !engine::PhysicsWorld::Current().SphereCast(origin, radius * 0.95f, Vector3::up(), nullptr,
                                                       distance, OthersMask(gameObject()),
                                                       engine::QueryTriggerInteraction::Ignore);
}

// ---- every frame ----

void vg_FirstPersonController::OnUpdate() {
    if (!isLocal()) return;  // remote copies are moved by their owner's stream
    if (controller_) {
        Velocity = controller_->velocity();
        VelocityMagnitude = Velocity.magnitude();
    }
    engine::Transform* ladder = isClimbing && m_Ladder ? m_Ladder->InsertionPoint.get() : nullptr;
    // Comes before the check below, so the view still turns with the chat open or after the round
    // has ended.
    m_MouseLook.LookRotation(transform(), HeatRoot.get(), ladder);
    // m_PreviouslyGrounded keeps its value while this returns early, so a player who was airborne
    // when the chat opened and has landed since gets Land on the first frame after it closes.
    if (Finish || InputBlocked()) return;

    bool grounded = isGrounded();
    float height = transform()->position().y;
    if (!m_PreviouslyGrounded && grounded) {
        Land();
    } else if (m_PreviouslyGrounded && !grounded && !isFalling && !isClimbing) {
        // The fall starts with the height and time of the frame that left the ground; a jump
        // begins the same way. TrackFall later tells a rise from a drop.
        isFalling = true;
        PostGroundVerticalPos = height;
        fallingTime = Now(*this);
    }
    if (isFalling) TrackFall(height);
    // On the ground, GroundMove holds m_MoveDir.y at -m_StickToGroundForce. Without this reset,
    // walking off an edge would start the drop at that speed. A jump is left out because its
    // upward speed must survive.
    if (!grounded && !m_Jumping && m_PreviouslyGrounded) m_MoveDir.y = 0;
    ShapeCrouch();
    // Must stay last: the checks above compare this frame with the previous one.
    m_PreviouslyGrounded = grounded;
}

void vg_FirstPersonController::Land() {
    Play(m_LandSound);
    // Saved because isFalling is cleared before the test below. A player who spawns in the air
    // never left the ground, so that first drop is not a fall.
    bool wasFalling = isFalling;
    isFalling = false;
    // Must run before JumpDirection is reset, since EvaluateFall picks the starting height by it.
    // JumpInmune also leads here, so the immunity is used up even when no fall was recorded.
    if (FallDamage && hasTouchGround && (wasFalling || JumpInmune)) EvaluateFall(transform()->position().y);
    m_MoveDir.y = 0;
    JumpDirection = 0;
    m_Jumping = false;
    if (!isClimbing) State = Crounching ? PlayerState::Crouching : PlayerState::Idle;
    vg_EventHandler::OnSmallImpactEvent();
}

// PostGroundVerticalPos begins as the take-off height. On a drop it stays so; on a rise it follows
// the player up, and the first lower frame copies the peak. Leaving at 0 and passing 1.2, then
// 1.0, stores 1.2 in HigherPointOnJump.
void vg_FirstPersonController::TrackFall(float height) {
    if (height == PostGroundVerticalPos) return;
    if (JumpDirection == 0) {
        JumpDirection = height > PostGroundVerticalPos ? 1 : -1;
    } else if (JumpDirection == 1) {
        if (height >= PostGroundVerticalPos)
            PostGroundVerticalPos = height;
        else
            HigherPointOnJump = PostGroundVerticalPos;
    }
}

void vg_FirstPersonController::EvaluateFall(float landingHeight) {
    // The immunity covers one landing and is spent before time or distance is looked at.
    if (JumpInmune) {
        JumpInmune = false;
        return;
    }
    if (Now(*this) - fallingTime <= kFallGraceSeconds) return;
    // A jump is measured from its peak, a walk off an edge from the edge itself.
    float start = JumpDirection == -1 ? PostGroundVerticalPos : HigherPointOnJump;
    // With the default limits, a start at 9 and a landing at 3 make 6 units. That is more than the
    // safe 3, so 6 / 15 * 100 = 40 damage is sent; a drop of 15 sends 100.
    float distance = start - landingHeight;
    if (distance <= SafeFallDistance) return;
    // The health component answers by name; without one the fall is only logged.
    net::Value damage(distance / DeathFallDistance * 100.0f);
    if (!gameObject()->SendMessage("GetFallDamage", std::span<const net::Value>(&damage, 1),
                                   engine::SendMessageOptions::DontRequireReceiver))
        engine::Log::Info("Fall without a damage receiver: " + std::to_string(distance));
}

void vg_FirstPersonController::ShapeCrouch() {
    if (controller_) {
        float h = Crounching ? kCrouchHeight : kStandHeight;
        Vector3 c = Crounching ? kCrouchCenter : Vector3{};
        if (controller_->height != h) controller_->height = h;
        if (!(controller_->center == c)) controller_->center = c;
    }
    if (!CameraRoot) return;
    Vector3 p = CameraRoot->localPosition();
    float target = Crounching ? kCrouchCameraHeight : defaultCameraRPosition.y;
    if (p.y == target) return;
    // Each frame closes a share of the remaining gap: 0.02 s * 8 = 16%. The glide therefore slows
    // as it nears the target.
    p.y = engine::Mathf::Lerp(p.y, target, world().time().deltaTime() * kCrouchCameraRatePerSecond);
    CameraRoot->setLocalPosition(p);
}

// ---- every physics step ----

void vg_FirstPersonController::OnFixedUpdate() {
    // During a glide, MoveTo sets the position itself, and a Move from here would pull against it.
    if (!isLocal() || Finish || !controller_ || !controller_->enabled() || MoveToStarted) return;
    if (!InputBlocked()) {
        ReadInput();
        // Crouching is read from the flag, not from State, because ladders overwrite State and
        // leave Crounching as it was.
        setSpeed(Crounching ? m_CrouchSpeed : State == PlayerState::Running ? m_RunSpeed : WalkSpeed);
    } else {
        // Only the input is zeroed; the step goes on, so gravity still pulls down a player who
        // opens the chat in mid-air.
        m_Input = {};
    }
    if (isClimbing) {
        ClimbStep();
        return;
    }
    GroundMove();
}

void vg_FirstPersonController::ReadInput() {
    const vg_Joystick* stick = vg_Joystick::Of(world());
    HorizontalInput = stick ? stick->Horizontal() : 0;
    // Past 80% of the stick forward the value exceeds 1, which runs.
    VerticalInput = stick ? stick->Vertical() * 1.25f : 0;
    m_Input = {HorizontalInput, VerticalInput};
    // Must see the value before it is shortened below, as running is recognised by more than 1: a
    // stick at 0.9 gives 1.125 and runs, one at 0.7 gives 0.875 and walks.
    if (State != PlayerState::Climbing) UpdateState(VerticalInput);
    // Caps the length so that a diagonal push is no faster than a straight one; shorter input
    // keeps its analogue speed.
    if (m_Input.magnitude() > 1) m_Input = m_Input.normalized();
    if (RunFovEffect)
        RunFov = engine::Mathf::Lerp(RunFov, State == PlayerState::Running ? kRunFovDegrees : 0.0f,
                                     world().time().deltaTime() * kRunFovRatePerSecond);
}

// Only the forward axis decides between walking and running, so a pure sidestep counts as Idle and
// moves at WalkSpeed. Crouching is never left here. Jumping holds until Land unless the stick is
// pushed forward or back.
void vg_FirstPersonController::UpdateState(float vertical) {
    if (m_Input.magnitude() == 0 && isGrounded() && State != PlayerState::Crouching &&
        State != PlayerState::Jumping)
        State = PlayerState::Idle;
    if (vertical > 1 && State != PlayerState::Crouching)
        State = PlayerState::Running;
    else if (State == PlayerState::Crouching)
        return;
    else if (vertical != 0)
        State = PlayerState::Walking;
    else if (State != PlayerState::Jumping)
        State = PlayerState::Idle;
}

void vg_FirstPersonController::GroundMove() {
    engine::Transform* body = transform();
    desiredMove = body->forward() * m_Input.y + body->right() * m_Input.x;
    engine::RaycastHit hit;
    // Finds the floor under the capsule and takes out the part of the wish that points along its
    // normal, so the move follows the slope. With normal (0, 0.8, 0.6), a wish of (0, 0, 1)
    // becomes (0, -0.48, 0.64). Without a hit the wish stays level.
    if (engine::PhysicsWorld::Current().SphereCast(body->position(), controller_->radius / 2, Vector3::down(),
                                                   &hit, controller_->height / 2, OthersMask(gameObject()),
                                                   engine::QueryTriggerInteraction::Ignore))
        desiredMove = desiredMove - hit.normal * Vector3::Dot(desiredMove, hit.normal);
    float dt = world().time().fixedDeltaTime();
    if (isGrounded()) {
        m_MoveDir.x = speed_ * desiredMove.x;
        m_MoveDir.z = speed_ * desiredMove.z;
        hasTouchGround = true;
        // A constant downward push keeps the capsule on the floor when it walks downhill; a jump
        // replaces it below.
        m_MoveDir.y = -m_StickToGroundForce;
        if (m_Jump || hasPlatformJump) {
            // A platform launch wins over the button, and both flags are cleared together so that
            // one take-off serves both.
            m_MoveDir.y = hasPlatformJump ? PlatformJumpForce : m_JumpSpeed;
            Play(m_JumpSound);
            m_Jumping = true;
            m_Jump = hasPlatformJump = false;
            State = PlayerState::Jumping;
            lastJumpTime = Now(*this);
        }
    } else {
        // Gravity adds to the speed kept from the last step, while x and z are set afresh from the
        // input, so the player can steer in the air at a reduced speed.
        m_MoveDir.y += engine::Physics::gravity().y * m_GravityMultiplier * dt;
        m_MoveDir.x = AirControlMultiplier * desiredMove.x * speed_;
        m_MoveDir.z = AirControlMultiplier * desiredMove.z * speed_;
    }
    m_CollisionFlags = controller_->Move(m_MoveDir * dt);
}

// ---- ladders ----

void vg_FirstPersonController::ToggleClimbing() {
    isClimbing = !isClimbing;
    State = isClimbing ? PlayerState::Climbing : PlayerState::Idle;
    // A ladder is not a fall: climbing down must not count as one when the feet touch the floor.
    isFalling = false;
    JumpDirection = 0;
}

void vg_FirstPersonController::OnTriggerEnter(engine::Collider* other) {
    if (!isLocal() || !other) return;
    // The two end triggers are children of the ladder object, so the component is looked up on the
    // parent.
    engine::Transform* parent = other->transform()->parent();
    vg_Ladder* ladder = parent ? parent->gameObject()->GetComponent<vg_Ladder>() : nullptr;
    if (!ladder || !ladder->CanUse()) return;
    m_Ladder = ladder;
    ladder->InsertionPoint = other->transform();
    const std::string& name = other->name();
    // The names match because vg_Ladder::Awake gives them to its two colliders. Either trigger is
    // an entrance when the player is not climbing and an exit when he is.
    if (name == vg_Ladder::BottomColName) {
        if (!isClimbing) {
            ladder->ToBottom();
            ToggleClimbing();
        } else {
            ToggleClimbing();
            ladder->HasPending = false;
        }
    } else if (name == vg_Ladder::TopColName) {
        if (!isClimbing) {
            ladder->ToMiddle();
            ToggleClimbing();
        } else {
            // Sets the top point before GetCurrent reads it. It also starts the 1.5 s lockout,
            // which outlasts the glide of about 1.05 s, so arriving cannot grab the ladder again.
            ladder->SetToTop();
            if (!MoveToStarted) StartTask(MoveTo(ladder->GetCurrent(), true));
            ToggleClimbing();
        }
    }
}

void vg_FirstPersonController::ClimbStep() {
    vg_Ladder* ladder = m_Ladder.get();
    if (!ladder) {
        ToggleClimbing();
        return;
    }
    // An entry first glides to its point; climbing begins once MoveTo has cleared HasPending.
    if (ladder->HasPending) {
        if (!MoveToStarted) StartTask(MoveTo(ladder->GetCurrent(), false));
        return;
    }
    // Replaces the whole vector, so there is no gravity on a ladder and a released stick holds the
    // player still. A forward push moves along the ladder object's own forward axis.
    m_MoveDir = (ladder->transform()->rotation() * Vector3::forward()) * (m_Input.y * m_ClimbSpeed);
    if (m_Jump) {
        // The jump button leaves the ladder: a hop backwards from where the player faces.
        m_Jump = false;
        ToggleClimbing();
        // Stamps the exit time, so the triggers ignore the player for 1.5 s as he drops past them.
        ladder->JumpOut();
        m_MoveDir = transform()->forward() * -WalkSpeed + Vector3{0, m_JumpSpeed, 0};
        lastJumpTime = Now(*this);
    }
    m_CollisionFlags = controller_->Move(m_MoveDir * world().time().fixedDeltaTime());
}

engine::Task vg_FirstPersonController::MoveTo(Vector3 target, bool down) {
    MoveToStarted = true;
    float t = 0;
    bool impact = false;
    for (;;) {
        co_await engine::WaitForFixedUpdate();
        if (t >= kLadderMoveEnd) break;
        t += world().time().fixedDeltaTime() / kLadderMoveSeconds;
        // Starts from the current position with a growing factor, so each step closes a larger
        // share of what is left. By 0.7 the gap is practically gone and no final snap is needed.
        transform()->setPosition(Vector3::Lerp(transform()->position(), target, t));
        // The flag limits the shake to one event, as t stays above the threshold for several
        // steps.
        if (down && !impact && t >= kLadderImpactAt) {
            impact = true;
            vg_EventHandler::OnSmallImpactEvent();
        }
    }
    // If this stayed set, ClimbStep would start the same glide again.
    if (m_Ladder) m_Ladder->HasPending = false;
    MoveToStarted = false;
}

// ---- footsteps ----

void vg_FirstPersonController::Play(const std::string& clip) {
    if (clip.empty()) return;
    lastPlayedClip = clip;
    if (auto* source = GetComponent<engine::AudioSource>()) source->PlayOneShot(clip);
}

void vg_FirstPersonController::PlayFootStepAudio(bool) {
    bool grounded = isGrounded();
    if ((!grounded && !isClimbing) || !FootStepLibrary) return;
    // A pointer, not a copy: the swap at the end must reorder the library's own list to remember
    // the last clip.
    std::vector<std::string>* clips = &FootStepLibrary->m_FootstepSounds;
    if (isClimbing) {
        clips = &FootStepLibrary->MetalStepSounds;
    } else {
        engine::RaycastHit hit;
        // Without a hit within 5 units, or with a tag not tested below, the default list stays
        // chosen.
        std::string tag = "none";
        if (engine::PhysicsWorld::Current().Raycast(transform()->position(), Vector3::down(), &hit, 5,
                                                    OthersMask(gameObject()),
                                                    engine::QueryTriggerInteraction::Ignore))
            tag = hit.collider->tag();
        if (tag == "Water") clips = &FootStepLibrary->WatertepSounds;
        if (tag == "Metal") clips = &FootStepLibrary->MetalStepSounds;
    }
    // A single clip is played every time; an empty list is silent.
    if (clips->size() < 2) {
        if (!clips->empty()) Play(clips->front());
        return;
    }
    // Leaves out slot 0: with four clips, n is 1, 2 or 3.
    int n = world().random().Range(1, static_cast<int>(clips->size()));
    Play((*clips)[n]);
    // Slot 0 holds the clip just played, so it is never picked twice in a row.
    std::swap((*clips)[n], (*clips)[0]);
}

void vg_FirstPersonController::Bind() {
    using C = vg_FirstPersonController;
    // Registers settings and the methods callable by name; running state such as m_MoveDir is left
    // out. The names are plain strings, so renaming a member does not rename its entry.
    reflect::Register<C>("vg_FirstPersonController")
        .base<vg_GameComponent>()
        .field("WalkSpeed", &C::WalkSpeed)
        .field("m_RunSpeed", &C::m_RunSpeed)
        .field("m_CrouchSpeed", &C::m_CrouchSpeed)
        .field("m_ClimbSpeed", &C::m_ClimbSpeed)
        .field("m_JumpSpeed", &C::m_JumpSpeed)
        .field("JumpMinRate", &C::JumpMinRate)
        .field("AirControlMultiplier", &C::AirControlMultiplier)
        .field("m_StickToGroundForce", &C::m_StickToGroundForce)
        .field("m_GravityMultiplier", &C::m_GravityMultiplier)
        .field("RunFovEffect", &C::RunFovEffect)
        .field("KeepToCrouch", &C::KeepToCrouch)
        .field("FallDamage", &C::FallDamage)
        .field("SafeFallDistance", &C::SafeFallDistance)
        .field("DeathFallDistance", &C::DeathFallDistance)
        .field("m_MouseLook", &C::m_MouseLook)
        .field("HeatRoot", &C::HeatRoot)
        .field("CameraRoot", &C::CameraRoot)
        .field("FootStepVolume", &C::FootStepVolume)
        .field("m_StepInterval", &C::m_StepInterval)
        .field("m_RunStepInterval", &C::m_RunStepInterval)
        .field("FootStepLibrary", &C::FootStepLibrary)
        .field("m_JumpSound", &C::m_JumpSound)
        .field("m_LandSound", &C::m_LandSound)
        .field("StandIcon", &C::StandIcon)
        .field("CrouchIcon", &C::CrouchIcon)
        .method("PlatformJump", &C::PlatformJump)
        .method("PlayFootStepAudio", &C::PlayFootStepAudio)
        .method("OnJump", &C::OnJump)
        .method("OnCrouchClicked", &C::OnCrouchClicked);
}

}  // namespace orva::game
