/*
 * Streams the owner's position, and on each copy turns the packets that arrive into smooth motion.
 * The owner's Write and the copy's Read must handle the same values in the same order, so both
 * sides need the same synchronize and extrapolate options. Read passes each position to Receive,
 * which records it with its arrival time. Next then runs each frame: it picks a goal, optionally
 * projected ahead of the last packet, and steps towards it.
 */
#include "net/client/PositionSmoother.h"

#include <algorithm>

namespace orva::net {

using engine::Vector3;

void PositionSmoother::Write(StateStreamWriter& stream, Vector3 localPosition, float deltaSeconds) {
    if (!options.synchronize) return;
    stream.write(Value(localPosition.toValue()));
    if (options.extrapolate == PositionSmoothing::Extrapolate::SynchronizeValues) {
        // The first write has no earlier position to compare with, and a zero interval cannot be
        // divided by, so both send zero speed.
        Vector3 speed =
            wroteOnce_ && deltaSeconds > 0 ? (localPosition - lastWritten_) / deltaSeconds : Vector3();
        stream.write(Value(speed.toValue()));
        stream.write(Value(0.0f));  // turn speed
    }
    // Kept in every extrapolation mode, so the next difference spans exactly one write.
    lastWritten_ = localPosition;
    wroteOnce_ = true;
}

bool PositionSmoother::Read(StateStreamReader& stream, double nowSeconds) {
    // Nothing was written in this case, so reading nothing is success and leaves the stream in
    // place for the next reader.
    if (!options.synchronize) return true;
    Vec3Value p;
    if (!stream.read(p)) return false;
    if (options.extrapolate == PositionSmoothing::Extrapolate::SynchronizeValues) {
        Vec3Value speed;
        float turn = 0;
        // The turn value is read and dropped to keep the reader aligned with what Write sent.
        if (!stream.read(speed) || !stream.read(turn)) return false;
        syncedSpeed_ = speed;
    }
    Receive(Vector3(p), nowSeconds);
    return true;
}

void PositionSmoother::Receive(Vector3 p, double nowSeconds) {
    // history_ has 16 slots, and the newest packet needs at least one.
    int n = std::clamp(options.historyLength, 1, 16);
    // Shifts from the back so no entry is overwritten before it is copied. With n = 4 and four
    // entries, i runs 3, 2, 1 and the oldest drops out.
    for (int i = std::min(historyCount_, n - 1); i > 0; --i)
        history_[i] = history_[i - 1], historyAt_[i] = historyAt_[i - 1];
    history_[0] = p;
    historyAt_[0] = nowSeconds;
    historyCount_ = std::min(historyCount_ + 1, n);
    target_ = p;
    receivedAt_ = nowSeconds;
    received_ = true;
    fresh_ = true;
}

double PositionSmoother::packetIntervalSeconds() const {
    if (historyCount_ < 2) return 0.1;
    // N arrivals span N - 1 gaps: arrivals at 1.0, 1.2, 1.4 and 1.6 give 0.6 / 3 = 0.2 seconds.
    double span = historyAt_[0] - historyAt_[historyCount_ - 1];
    return span > 0 ? span / (historyCount_ - 1) : 0.1;
}

Vector3 PositionSmoother::estimatedSpeed() const {
    if (historyCount_ < 2) return {};
    double dt = historyAt_[0] - historyAt_[historyCount_ - 1];
    // Packets received at the same clock time give no usable interval.
    if (dt <= 0) return {};
    return (history_[0] - history_[historyCount_ - 1]) / static_cast<float>(dt);
}

Vector3 PositionSmoother::Next(Vector3 current, float dt, double nowSeconds) {
    if (!received_ || !options.synchronize) return current;
    Vector3 goal = target_;
    float since = static_cast<float>(nowSeconds - receivedAt_);
    switch (options.extrapolate) {
        case PositionSmoothing::Extrapolate::Disabled:
            break;
        case PositionSmoothing::Extrapolate::SynchronizeValues:
            goal += syncedSpeed_ * since;
            break;
        case PositionSmoothing::Extrapolate::EstimateSpeed:
            goal += estimatedSpeed() * since;
            break;
        case PositionSmoothing::Extrapolate::FixedSpeed: {
            Vector3 v = estimatedSpeed();
            float m = v.magnitude();
            if (m > 0) goal += v / m * options.extrapolateSpeed * since;
            break;
        }
    }
    // Measured against the extrapolated goal, not the raw packet position.
    if (options.teleportDistance > 0 && Vector3::Distance(current, goal) > options.teleportDistance)
        return goal;
    switch (options.interpolate) {
        case PositionSmoothing::Interpolate::Disabled:
            return goal;
        case PositionSmoothing::Interpolate::FixedSpeed:
            return Vector3::MoveTowards(current, goal, options.fixedSpeed * dt);
        case PositionSmoothing::Interpolate::EstimatedSpeed: {
            // Fast enough to close the gap before the next packet, never slower than the owner moves.
            if (fresh_) {
                // Set once per packet, since recomputing it as the gap shrinks would slow the
                // approach. A gap of 1 unit at a 0.1 second interval gives 10 units per second.
                catchUpSpeed_ =
                    Vector3::Distance(current, goal) / static_cast<float>(packetIntervalSeconds());
                fresh_ = false;
            }
            float speed = std::max(estimatedSpeed().magnitude(), catchUpSpeed_);
            return Vector3::MoveTowards(current, goal, speed * dt);
        }
        case PositionSmoothing::Interpolate::Lerp:
            return Vector3::Lerp(current, goal, options.lerpSpeed * dt);
    }
    return goal;
}

}  // namespace orva::net
