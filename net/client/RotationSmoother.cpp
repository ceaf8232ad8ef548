/*
 * Streams the owner's rotation and turns a copy towards the last one received. Writer and reader
 * must agree on synchronize: when it is off neither touches the stream, so a mismatch would shift
 * whatever follows.
 */
#include "net/client/RotationSmoother.h"

namespace orva::net {

using engine::Quaternion;

void RotationSmoother::Write(StateStreamWriter& stream, Quaternion localRotation) {
    if (options.synchronize) stream.write(Value(localRotation.toValue()));
}

bool RotationSmoother::Read(StateStreamReader& stream) {
    if (!options.synchronize) return true;
    QuatValue q;
    if (!stream.read(q)) return false;
    Receive(Quaternion(q));
    return true;
}

void RotationSmoother::Receive(Quaternion q) {
    target_ = q;
    received_ = true;
}

Quaternion RotationSmoother::Next(Quaternion current, float dt) const {
    // Before the first packet target_ holds no received rotation, so the copy stays as it is.
    if (!received_ || !options.synchronize) return current;
    switch (options.interpolate) {
        case RotationSmoothing::Interpolate::Disabled:
            return target_;
        case RotationSmoothing::Interpolate::RotateTowards:
            // At 180 degrees per second and dt 0.02 the step is 3.6 degrees; Lerp at speed 5 would
            // use a fraction of 0.1.
            return Quaternion::RotateTowards(current, target_, options.rotateTowardsSpeed * dt);
        case RotationSmoothing::Interpolate::Lerp:
            return Quaternion::Lerp(current, target_, options.lerpSpeed * dt);
    }
    return target_;
}

}  // namespace orva::net
