// GlRenderer.h -- draws a world's 3D view from its selected camera, then its canvases, with
// OpenGL 3.3 core (needs a current context).
#pragma once

#include <string>
#include <vector>

#include "apps/front/GlSceneRenderer.h"
#include "apps/front/GlUiPass.h"

namespace orva::engine {
class World;
}

namespace orva::front {

class GlRenderer {
  public:
    GlRenderer() = default;
    GlRenderer(const GlRenderer&) = delete;
    GlRenderer& operator=(const GlRenderer&) = delete;

    // Compiles the shaders and makes the buffers; false with error set when the driver refuses.
    bool Init(std::string* error);
    // One frame into the current framebuffer of that size.
    void Draw(engine::World& world, int width, int height);
    // The framebuffer as rows of RGBA from the top, for screenshots.
    std::vector<unsigned char> ReadPixels(int width, int height) const;
    // What the last frame's 3D pass drew.
    const GlSceneRenderer& scene() const { return scene_; }

  private:
    GlSceneRenderer scene_;
    GlUiPass ui_;
};

}  // namespace orva::front
