// NavMeshAgent.h -- moves its object along the navigation mesh towards a destination each frame.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Quaternion.h"
#include "engine/nav/NavMesh.h"

namespace orva::engine {

class NavMeshAgent : public Component {
  public:
    static void Bind();
    float speed = 3.5f;        // top speed, units per second
    float angularSpeed = 120;  // degrees per second
    float acceleration = 8;    // units per second squared
    float stoppingDistance = 0;
    bool autoBraking = true;     // slow down to stop at the destination
    float baseOffset = 0;        // height of the transform above the mesh
    bool updatePosition = true;  // the agent moves the transform
    bool updateRotation = true;  // the agent turns the transform towards where it goes
    bool isStopped = false;      // keeps the path but stands still

    // Plans a path; false when the agent is off the mesh or no point near target is on it. A target within
    // a metre of the one the current path was planned for keeps the path until the next periodic re-plan.
    bool SetDestination(Vector3 target);
    Vector3 destination() const { return destination_; }
    void ResetPath();
    // Puts the agent at the mesh point nearest to position; false (and nothing moved) if there is none.
    bool Warp(Vector3 position);

    bool hasPath() const { return !corners_.empty(); }
    // Paths are planned at once, so this is only true between a failed plan and the next retry.
    bool pathPending() const { return false; }
    NavMeshPathStatus pathStatus() const { return status_; }
    // Corners from the agent's position to the destination.
    const std::vector<Vector3>& path() const { return corners_; }
    // Length of the rest of the path; infinite while there is none.
    float remainingDistance() const;
    Vector3 steeringTarget() const;
    Vector3 velocity() const { return velocity_; }
    Vector3 desiredVelocity() const { return desired_; }
    // Where the agent is on the mesh (the transform follows when updatePosition is set).
    Vector3 nextPosition() const { return position_; }
    bool isOnNavMesh() const;  // false until the agent's first update or SetDestination
    // Crossing a link (ladder, jump) now, and how many it crossed in its life.
    bool isOnOffMeshLink() const { return linkActive_; }
    int offMeshLinksCrossed() const { return linksCrossed_; }

    void OnEnable() override;
    void Update() override;

  private:
    void Place(Vector3 p);
    void Replan();
    void Steer(float dt);
    bool CrossLink(float dt);

    // Per life of the agent on one mesh.
    bool needsPlace_ = true;
    uint64_t meshGeneration_ = 0;
    uint64_t polyRef_ = 0;
    Vector3 position_;
    Vector3 lastWritten_;
    // Per path.
    Vector3 destination_;  // where the path ends (the request, clamped to the reachable mesh)
    Vector3 requested_;    // the latest destination asked for
    Vector3 plannedFor_;   // the request the current path was planned for
    bool wantsPath_ = false;
    std::vector<uint64_t> polys_;
    std::vector<Vector3> corners_;
    std::vector<uint64_t> cornerLinks_;  // the link that starts at each corner, or 0
    bool linkActive_ = false;
    Vector3 linkFrom_, linkTo_;
    float linkSeconds_ = 0, linkDuration_ = 0;
    int linksCrossed_ = 0;
    NavMeshPathStatus status_ = NavMeshPathStatus::PathInvalid;
    float replanTimer_ = 0;
    // Per frame.
    Vector3 velocity_, desired_;
};

}  // namespace orva::engine
