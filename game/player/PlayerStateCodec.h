// PlayerStateCodec.h -- one player state update, quantised as shooters do: the fields of the player stream in
// one fixed 18-byte record (20 in the stream, 32 relayed with the relay's own framing).
#pragma once

#include <cstdint>
#include <optional>

#include "engine/core/Quaternion.h"
#include "engine/core/Vector3.h"
#include "net/Value.h"

namespace orva::game {

struct PlayerStateSample {
    engine::Vector3 position;      // root local position
    float yaw = 0;                 // root rotation about up (the body never pitches or rolls)
    engine::Vector3 headPosition;  // head target, world
    engine::Vector3 headEuler;     // head target rotation: pitch and yaw (roll is not sent)
    int state = 0;                 // PlayerState
    bool grounded = false;
    int gunID = 0;
    int fpState = 0;  // PlayerFPState
    engine::Vector3 velocity;
};

struct PlayerStateCodec {
    static constexpr float kPositionStep = 0.02f;  // metres: +-655 m
    static constexpr float kHeadStep = 0.1f;      // metres from the root: +-12.7 m (the target is 10 m ahead)
    static constexpr float kVelocityStep = 0.1f;  // metres per second: +-12.7 m/s (drives animation only)
    static constexpr float kPitchStep = 180.0f / 254;    // degrees: -90 to 90
    static constexpr float kHeadYawStep = 360.0f / 256;  // degrees, relative to the body's yaw
    static constexpr size_t kSizeBytes = 18;

    static net::Bytes Encode(const PlayerStateSample& s);
    // None when the record is not one of ours (wrong size).
    static std::optional<PlayerStateSample> Decode(const net::Bytes& b);
};

}  // namespace orva::game
