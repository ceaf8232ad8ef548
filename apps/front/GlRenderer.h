// GlRenderer.h -- draws a world's collider shapes from its selected camera, then its canvases,
// with OpenGL 3.3 core (needs a current context with the functions loaded).
#pragma once

#include <string>
#include <vector>

#include "apps/front/GlUiPass.h"
#include "engine/render/SceneGeometry.h"
#include "engine/render/UiGeometry.h"

namespace orva::engine {
class World;
}

namespace orva::front {

class GlRenderer {
  public:
    GlRenderer() = default;
    ~GlRenderer();
    GlRenderer(const GlRenderer&) = delete;
    GlRenderer& operator=(const GlRenderer&) = delete;

    // Compiles the shaders and makes the buffers; false with error set when the driver refuses.
    bool Init(std::string* error);
    // One frame into the current framebuffer of that size.
    void Draw(engine::World& world, int width, int height);
    // The framebuffer as rows of RGBA from the top, for screenshots.
    std::vector<unsigned char> ReadPixels(int width, int height) const;

  private:
    struct Pass {
        unsigned program = 0, vao = 0, vbo = 0;
        int viewProj = -1, eye = -1, lightDir = -1;
    };
    void DrawScene(engine::World& world, int width, int height);
    void DrawUi(engine::World& world, int width, int height);

    Pass shapes_;
    GlUiPass ui_;
    std::vector<engine::ShapeVertex> shapeVertices_;  // reused every frame
};

}  // namespace orva::front
