// RotationSmoother.h -- how a copy follows the owner's streamed rotation between packets.
#pragma once

#include "engine/core/Quaternion.h"
#include "net/StateStream.h"

namespace orva::net {

struct RotationSmoothing {
    bool synchronize = true;
    enum class Interpolate { Disabled, RotateTowards, Lerp } interpolate = Interpolate::RotateTowards;
    float rotateTowardsSpeed = 180;  // degrees per second
    float lerpSpeed = 5;
};

// The rotation block: written after the position in the owner's stream, read by copies.
class RotationSmoother {
  public:
    RotationSmoothing options;
    void Write(StateStreamWriter& stream, engine::Quaternion localRotation);
    bool Read(StateStreamReader& stream);
    void Receive(engine::Quaternion localRotation);
    engine::Quaternion Next(engine::Quaternion current, float deltaSeconds) const;
    engine::Quaternion target() const { return target_; }
    bool received() const { return received_; }

  private:
    engine::Quaternion target_;
    bool received_ = false;
};

}  // namespace orva::net
