// PositionSmoother.h -- how a copy follows the owner's streamed position between packets.
#pragma once

#include "engine/core/Vector3.h"
#include "net/StateStream.h"

namespace orva::net {

struct PositionSmoothing {
    bool synchronize = true;
    enum class Interpolate {
        Disabled,
        FixedSpeed,
        EstimatedSpeed,
        Lerp
    } interpolate = Interpolate::EstimatedSpeed;
    float fixedSpeed = 1;  // units per second (FixedSpeed)
    float lerpSpeed = 10;  // fraction per second (Lerp)
    enum class Extrapolate {
        Disabled,
        SynchronizeValues,
        EstimateSpeed,
        FixedSpeed
    } extrapolate = Extrapolate::Disabled;
    float extrapolateSpeed = 1;
    bool drawErrorGizmo = false;
    float teleportDistance = 5;  // a jump larger than this is taken at once; 0 never teleports
    int historyLength = 4;       // packets averaged for the estimated speed
};

// The position block: written first in the owner's stream, read by copies.
class PositionSmoother {
  public:
    PositionSmoothing options;

    // Owner side: the local position, and speed values when the extrapolation synchronises them.
    void Write(StateStreamWriter& stream, engine::Vector3 localPosition, float deltaSeconds);
    // Copy side: false when the packet's block is malformed (the stream stops).
    bool Read(StateStreamReader& stream, double nowSeconds);
    // Copy side, for owners that pack the position into a record of their own.
    void Receive(engine::Vector3 localPosition, double nowSeconds);
    // Copy side, each frame: where to move from `current`.
    engine::Vector3 Next(engine::Vector3 current, float deltaSeconds, double nowSeconds);
    engine::Vector3 target() const { return target_; }
    bool received() const { return received_; }

  private:
    engine::Vector3 estimatedSpeed() const;
    double packetIntervalSeconds() const;
    engine::Vector3 target_;
    bool fresh_ = false;      // a packet arrived since the last Next
    float catchUpSpeed_ = 0;  // covers the gap seen when the packet arrived in one packet interval
    bool received_ = false;
    double receivedAt_ = 0;
    engine::Vector3 syncedSpeed_;
    engine::Vector3 history_[16];
    double historyAt_[16] = {};
    int historyCount_ = 0;
    engine::Vector3 lastWritten_;
    bool wroteOnce_ = false;
};

}  // namespace orva::net
