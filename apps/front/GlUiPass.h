// GlUiPass.h -- draws a world's canvases over the frame: the UI triangles of engine/render with the
// font atlas as their one texture (text glyphs, and a covered texel for solid shapes).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/render/UiGeometry.h"

namespace orva::engine {
class World;
}

namespace orva::front {

class GlUiPass {
  public:
    GlUiPass() = default;
    ~GlUiPass();
    GlUiPass(const GlUiPass&) = delete;
    GlUiPass& operator=(const GlUiPass&) = delete;

    // Needs a current OpenGL 3.3 context; false with error set when the driver refuses the shaders.
    bool Init(std::string* error);
    // Blends the canvases over the current framebuffer of that size.
    void Draw(engine::World& world, int width, int height);

  private:
    void UploadAtlas();
    void BindPages(engine::World& world);
    unsigned program_ = 0, vao_ = 0, vbo_ = 0, texture_ = 0;
    int viewProj_ = -1, atlasUniform_ = -1;
    int pageUniforms_[4] = {-1, -1, -1, -1};
    std::vector<unsigned> pages_;  // sprite page textures, made on first draw
    uint64_t atlasVersion_ = 0;
    std::vector<engine::UiVertex> vertices_;  // reused every frame
};

}  // namespace orva::front
