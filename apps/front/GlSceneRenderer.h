// GlSceneRenderer.h -- the 3D pass of a frame with OpenGL 3.3 core: a sun shadow map, the sky, the
// world batched by material (textured, lit by sun and hemisphere ambient, fogged) and the view model.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "engine/render/DrawList.h"
#include "engine/render/SceneLighting.h"

namespace orva::engine {
class World;
}

namespace orva::front {

struct SceneStats {
    int drawCalls = 0;  // every glDraw* of the 3D pass, shadow map included
    size_t vertices = 0;
    size_t batches = 0;
};

class GlSceneRenderer {
  public:
    GlSceneRenderer() = default;
    ~GlSceneRenderer();
    GlSceneRenderer(const GlSceneRenderer&) = delete;
    GlSceneRenderer& operator=(const GlSceneRenderer&) = delete;

    bool Init(std::string* error);
    // Builds what the world's selected camera sees and draws it into the bound framebuffer.
    void Draw(engine::World& world, int width, int height);
    const SceneStats& stats() const { return stats_; }
    const engine::DrawList& drawList() const { return list_; }

  private:
    struct Program {
        unsigned id = 0;
        std::map<std::string, int> uniforms;
        int operator[](const char* name);
    };
    unsigned Texture(const std::filesystem::path& contentRoot, const std::string& relative);
    void Upload();
    void DrawShadowMap(const engine::Lighting& light, float (&lightViewProj)[16]);
    void DrawSky(const engine::Lighting& light, float aspect);
    void DrawBatches(const engine::Lighting& light, const float* viewProj, const float* lightViewProj,
                     const std::filesystem::path& contentRoot, bool viewModels);

    Program world_, shadow_, sky_;
    unsigned vao_ = 0, vbo_ = 0, skyVao_ = 0;
    unsigned shadowFbo_ = 0, shadowMap_ = 0, white_ = 0;
    int shadowSize_ = 1024;
    std::map<std::string, unsigned> textures_;
    std::vector<size_t> firsts_;  // each batch's first vertex in the uploaded stream
    std::vector<engine::RenderVertex> stream_;
    engine::DrawList list_;
    SceneStats stats_;
};

}  // namespace orva::front
