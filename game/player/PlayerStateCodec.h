// PlayerStateCodec.h -- one player state update, quantised as shooters do: the fields of the player stream in
// one fixed 26-byte record, written and read from one table of fields.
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
    static constexpr float kHeadStep = 0.001f;     // metres from the root: +-32 m
    static constexpr float kVelocityStep = 0.01f;  // metres per second: +-327 m/s
    static constexpr size_t kSizeBytes = 26;

    static net::Bytes Encode(const PlayerStateSample& s);
    // None when the record is not one of ours (wrong size).
    static std::optional<PlayerStateSample> Decode(const net::Bytes& b);
};

}  // namespace orva::game
