/*
 * Finds the point on a canvas that lies under a touch. Overlay canvases use the screen position
 * directly; for camera canvases a ray is built from the camera's field of view, turned into world
 * space and intersected with the canvas plane.
 */
#include "game/controls/vg_JoystickUtils.h"

#include <cmath>

#include "engine/core/Mathf.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/input/Display.h"
#include "engine/input/Input.h"
#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"

namespace orva::game {

engine::Vector3 vg_JoystickUtils::TouchPosition(const engine::ui::Canvas* canvas, int touchID,
                                                const engine::Camera* camera) {
    if (!canvas) return {};
    engine::World& world = canvas->world();
    // Touches come from the canvas's own world, not from whichever world is current.
    engine::Vector2 screen = engine::Input::Of(world).GetTouch(touchID).position;
    switch (canvas->renderMode) {
        case engine::ui::RenderMode::ScreenSpaceOverlay:
            return {screen.x, screen.y, 0};
        case engine::ui::RenderMode::ScreenSpaceCamera:
            break;
        default:
            return {};
    }
    if (!camera) camera = engine::SelectCamera(world);
    if (!camera) return {screen.x, screen.y, 0};

    // View ray of a perspective camera looking along its +z.
    const engine::Display& display = engine::Display::Of(world);
    float w = static_cast<float>(display.screenWidth());
    float h = static_cast<float>(display.screenHeight());
    float tanHalf = std::tan(camera->fieldOfView * 0.5f * engine::Mathf::Deg2Rad);
    // The screen position is mapped to -1..1 on both axes and scaled to a plane at distance 1,
    // with x widened by the aspect ratio. The screen centre gives (0, 0, 1).
    engine::Vector3 local{(2 * screen.x / w - 1) * tanHalf * (w / h), (2 * screen.y / h - 1) * tanHalf, 1};
    const engine::Transform* cam = camera->transform();
    engine::Vector3 origin = cam->position();
    engine::Vector3 dir = cam->TransformDirection(local);

    const engine::Transform* plane = canvas->transform();
    engine::Vector3 normal = plane->forward();
    float facing = engine::Vector3::Dot(dir, normal);
    // A ray almost parallel to the plane would make the division below blow up.
    if (std::fabs(facing) < 1e-6f) return {};
    float t = engine::Vector3::Dot(plane->position() - origin, normal) / facing;
    if (t < 0) return {};  // the plane is behind the camera
    // dir is not normalized; t is counted in lengths of dir, so the product still lands on the
    // plane.
    return origin + dir * t;
}

}  // namespace orva::game
