// vg_JoystickUtils.h -- where a touch lands on a canvas.
#pragma once

#include "engine/core/Vector3.h"

namespace orva::engine {
class Camera;
}
namespace orva::engine::ui {
class Canvas;
}

namespace orva::game {

struct vg_JoystickUtils {
    // Touch number touchID of the current touch list (an empty touch when out of range):
    // - screen-overlay canvas: its screen position (z = 0);
    // - camera canvas: that position carried along the camera's view ray onto the canvas plane, in
    //   world space; camera = nullptr picks the world's rendering camera, and with no camera at all
    //   the canvas is drawn like an overlay, so the screen position is returned;
    // - any other mode, no canvas, or a ray that never meets the plane: (0, 0, 0).
    static engine::Vector3 TouchPosition(const engine::ui::Canvas* canvas, int touchID,
                                         const engine::Camera* camera = nullptr);
};

}  // namespace orva::game
