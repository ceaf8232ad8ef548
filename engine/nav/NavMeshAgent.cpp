// NavMeshAgent.cpp -- path following: plan with Detour, steer towards the next corner, stay on the mesh.
#include "engine/nav/NavMeshAgent.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/nav/detail/DetourWorld.h"
#include "engine/physics/Collider.h"
#include "engine/reflect/Registry.h"

namespace orva::engine {

namespace {

// Corners closer than this count as reached.
constexpr float kCornerReached = 0.05f;
// The path is planned again this often, so the agent follows a changed mesh or a drift.
constexpr float kReplanSeconds = 0.5f;
// A new destination this close to the planned one keeps the current path until the next re-plan.
constexpr float kSameDestination = 1.0f;

detail::NavImpl& Nav(const Component& c) {
    return NavMeshWorld::Of(c.world()).impl();
}

float FlatDistance(Vector3 a, Vector3 b) {
    return Vector3::Distance({a.x, 0, a.z}, {b.x, 0, b.z});
}

}  // namespace

bool NavMeshAgent::isOnNavMesh() const {
    return polyRef_ != 0 && isActiveAndEnabled() &&
           meshGeneration_ == NavMeshWorld::Of(world()).generation() && NavMeshWorld::Of(world()).hasMesh();
}

// Placed on its first update: while a scene loads, the level around the agent may not exist yet.
void NavMeshAgent::OnEnable() {
    needsPlace_ = true;
}

void NavMeshAgent::Place(Vector3 p) {
    needsPlace_ = false;
    NavMeshWorld::Of(world()).EnsureBaked();
    detail::NavImpl& nav = Nav(*this);
    meshGeneration_ = NavMeshWorld::Of(world()).generation();
    Vector3 onMesh = p;
    polyRef_ = nav.Nearest(p, onMesh);
    position_ = polyRef_ ? onMesh : p;
    lastWritten_ = transform()->position();
    corners_.clear();
    polys_.clear();
    velocity_ = desired_ = Vector3::zero();
}

bool NavMeshAgent::Warp(Vector3 position) {
    NavMeshWorld::Of(world()).EnsureBaked();
    detail::NavImpl& nav = Nav(*this);
    Vector3 onMesh = position;
    if (!nav.Nearest(position, onMesh)) return false;
    Place(position);
    wantsPath_ = false;
    if (updatePosition) {
        transform()->setPosition(position_ + Vector3{0, baseOffset, 0});
        lastWritten_ = transform()->position();
    }
    return true;
}

bool NavMeshAgent::SetDestination(Vector3 target) {
    if (needsPlace_) Place(transform()->position() - Vector3{0, baseOffset, 0});
    if (!isOnNavMesh()) {
        world().log().Warning("SetDestination called on an agent that is not on the navigation mesh: " +
                              name());
        return false;
    }
    // Asked again for about the place it already heads for (a bot chasing a moving target asks every
    // frame): the path stays, and the periodic re-plan heads for the newest point.
    if (wantsPath_ && status_ != NavMeshPathStatus::PathInvalid && !corners_.empty() &&
        Vector3::Distance(target, plannedFor_) < kSameDestination) {
        requested_ = target;
        return true;
    }
    requested_ = target;
    destination_ = target;
    wantsPath_ = true;
    // Mid-link the agent is off the surface: it plans from where it lands.
    if (linkActive_) return true;
    Replan();
    return status_ != NavMeshPathStatus::PathInvalid;
}

void NavMeshAgent::ResetPath() {
    wantsPath_ = false;
    corners_.clear();
    cornerLinks_.clear();
    polys_.clear();
    status_ = NavMeshPathStatus::PathInvalid;
}

void NavMeshAgent::Replan() {
    replanTimer_ = kReplanSeconds;
    // Scratch kept between plans: agents re-plan often and one at a time.
    static thread_local std::vector<dtPolyRef> polys, links;
    NavMeshPathStatus status;
    plannedFor_ = requested_;
    Nav(*this).FindPath(position_, requested_, polys, corners_, status, static_cast<dtPolyRef>(polyRef_), &links);
    cornerLinks_.assign(links.begin(), links.end());
    status_ = status;
    polys_.assign(polys.begin(), polys.end());
    if (status == NavMeshPathStatus::PathInvalid) {
        corners_.clear();
        polys_.clear();
    } else if (!corners_.empty()) {
        destination_ = corners_.back();
    }
}

float NavMeshAgent::remainingDistance() const {
    if (corners_.empty()) return wantsPath_ ? Mathf::Infinity : 0;
    float d = 0;
    Vector3 from = position_;
    for (Vector3 c : corners_) {
        d += Vector3::Distance(from, c);
        from = c;
    }
    return d;
}

Vector3 NavMeshAgent::steeringTarget() const {
    for (Vector3 c : corners_) {
        if (FlatDistance(c, position_) > kCornerReached) return c;
    }
    return corners_.empty() ? position_ : corners_.back();
}

void NavMeshAgent::Update() {
    if (needsPlace_) Place(transform()->position() - Vector3{0, baseOffset, 0});
    if (meshGeneration_ != NavMeshWorld::Of(world()).generation()) Place(position_);
    if (!polyRef_) return;
    // Someone else moved the object: the agent starts again from there.
    if (updatePosition && Vector3::Distance(transform()->position(), lastWritten_) > 1e-3f)
        Place(transform()->position() - Vector3{0, baseOffset, 0});
    float dt = world().time().deltaTime();
    if (dt <= 0) return;
    if (CrossLink(dt)) return;
    if (wantsPath_ && (replanTimer_ -= dt) <= 0) Replan();
    Steer(dt);
}

// At a link's start the agent leaves the surface: it moves straight to the link's end at half its speed (a
// climb or a jump takes longer than a walk), then lands on the mesh there and plans the rest of its path.
bool NavMeshAgent::CrossLink(float dt) {
    if (!linkActive_) {
        if (corners_.size() < 2 || cornerLinks_.empty() || !cornerLinks_[0] || isStopped ||
            FlatDistance(corners_[0], position_) > kCornerReached + 0.3f)
            return false;
        linkActive_ = true;
        linkFrom_ = position_;
        linkTo_ = corners_[1];
        linkSeconds_ = 0;
        linkDuration_ = std::max(0.3f, Vector3::Distance(linkFrom_, linkTo_) / std::max(0.5f * speed, 0.1f));
    }
    linkSeconds_ += dt;
    float t = std::min(1.0f, linkSeconds_ / linkDuration_);
    position_ = Vector3::Lerp(linkFrom_, linkTo_, t);
    Vector3 flat{linkTo_.x - linkFrom_.x, 0, linkTo_.z - linkFrom_.z};
    velocity_ = flat / linkDuration_;
    if (t >= 1) {
        linkActive_ = false;
        ++linksCrossed_;
        Vector3 onMesh = linkTo_;
        if (dtPolyRef ref = Nav(*this).Nearest(linkTo_, onMesh)) polyRef_ = ref;
        position_ = onMesh;
        // The path may have been reset while crossing.
        corners_.erase(corners_.begin(), corners_.begin() + std::min<size_t>(2, corners_.size()));
        cornerLinks_.erase(cornerLinks_.begin(), cornerLinks_.begin() + std::min<size_t>(2, cornerLinks_.size()));
        if (wantsPath_) Replan();
    }
    if (updateRotation && flat.sqrMagnitude() > 1e-4f)
        transform()->setRotation(Quaternion::RotateTowards(transform()->rotation(), Quaternion::LookRotation(flat),
                                                           angularSpeed * dt));
    if (updatePosition) {
        transform()->setPosition(position_ + Vector3{0, baseOffset, 0});
        lastWritten_ = transform()->position();
    }
    return true;
}

void NavMeshAgent::Steer(float dt) {
    detail::NavImpl& nav = Nav(*this);
    desired_ = Vector3::zero();
    float remaining = remainingDistance();
    if (!corners_.empty() && !isStopped && remaining > stoppingDistance + 1e-3f) {
        Vector3 to = steeringTarget() - position_;
        to.y = 0;
        float speedNow = speed;
        if (autoBraking && acceleration > 0)
            speedNow = std::min(speed, std::sqrt(2 * acceleration * (remaining - stoppingDistance)));
        desired_ = to.normalized() * speedNow;
    }
    velocity_ = Vector3::MoveTowards(velocity_, desired_, std::max(acceleration, 0.0f) * dt);
    if (isStopped && velocity_.sqrMagnitude() > 0)
        velocity_ = Vector3::MoveTowards(velocity_, {}, acceleration * dt);

    if (velocity_.sqrMagnitude() > 1e-8f) {
        Vector3 target = position_ + velocity_ * dt;
        float result[3];
        dtPolyRef visited[16];
        int nvisited = 0;
        auto ref = static_cast<dtPolyRef>(polyRef_);
        if (dtStatusSucceed(nav.query->moveAlongSurface(ref, &position_.x, &target.x, &nav.filter, result,
                                                        visited, &nvisited, 16)) &&
            nvisited > 0) {
            ref = visited[nvisited - 1];
            float h = result[1];
            nav.query->getPolyHeight(ref, result, &h);
            position_ = {result[0], h, result[2]};
            polyRef_ = ref;
        }
        // Corners passed are dropped, so remaining distance and steering look ahead.
        // A corner where a link starts stays until the agent crosses the link.
        while (corners_.size() > 1 && (cornerLinks_.empty() || !cornerLinks_[0]) &&
               FlatDistance(corners_.front(), position_) <= std::max(kCornerReached, speed * dt)) {
            corners_.erase(corners_.begin());
            if (!cornerLinks_.empty()) cornerLinks_.erase(cornerLinks_.begin());
        }
    }
    if (updateRotation) {
        Vector3 flat{velocity_.x, 0, velocity_.z};
        if (flat.sqrMagnitude() > 1e-4f) {
            Quaternion want = Quaternion::LookRotation(flat);
            transform()->setRotation(
                Quaternion::RotateTowards(transform()->rotation(), want, angularSpeed * dt));
        }
    }
    if (updatePosition) {
        transform()->setPosition(position_ + Vector3{0, baseOffset, 0});
        lastWritten_ = transform()->position();
    }
}

void NavMeshAgent::Bind() {
    reflect::Register<NavMeshAgent>("NavMeshAgent")
        .base<Component>()
        .field("speed", &NavMeshAgent::speed)
        .field("angularSpeed", &NavMeshAgent::angularSpeed)
        .field("acceleration", &NavMeshAgent::acceleration)
        .field("stoppingDistance", &NavMeshAgent::stoppingDistance)
        .field("autoBraking", &NavMeshAgent::autoBraking)
        .field("baseOffset", &NavMeshAgent::baseOffset)
        .field("updatePosition", &NavMeshAgent::updatePosition)
        .field("updateRotation", &NavMeshAgent::updateRotation)
        .field("isStopped", &NavMeshAgent::isStopped)
        .method("SetDestination", &NavMeshAgent::SetDestination)
        .method("Warp", &NavMeshAgent::Warp)
        .method("ResetPath", &NavMeshAgent::ResetPath);
}

}  // namespace orva::engine
