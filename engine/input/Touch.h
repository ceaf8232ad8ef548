// Touch.h -- one finger on the screen as the input layer reports it for a frame.
#pragma once

#include <cstdint>

#include "engine/core/Vector2.h"

namespace orva::engine {

enum class TouchPhase : uint8_t { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    TouchPhase phase = TouchPhase::Began;
    Vector2 position{};
    Vector2 deltaPosition{};  // movement in pixels since the previous frame
    Vector2 rawPosition{};    // where the finger went down
    float deltaTime = 0;      // seconds since the touch last changed
    int tapCount = 1;
};

}  // namespace orva::engine
