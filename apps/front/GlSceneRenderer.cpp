/*
 * Draws the 3D part of a frame by joining the batches of a draw list into one vertex buffer and
 * running that buffer through several passes. Init must succeed first. Draw then rebuilds the
 * list, uploads it, renders the sun's depth map, clears the frame, and draws the sky, the world
 * and finally the view model. The passes share the list, the buffer and each batch's first vertex,
 * so the upload has to follow the list build and precede the first draw call. Image files are
 * loaded on first use and kept until destruction. A current GL context is needed throughout,
 * destructor included.
 */
#include "apps/front/GlSceneRenderer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "engine/assets/Assets.h"
#include "engine/core/Log.h"
#include "engine/core/Mathf.h"
#include "engine/core/World.h"
#include "engine/render/Camera.h"
#include "engine/render/Matrix4.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

namespace orva::front {
namespace {

// Position 3, normal 3, uv 2 and colour 4 floats make 12. Padding or a new field would break this,
// and the attribute setup in Init has to change with it.
static_assert(sizeof(engine::RenderVertex) == 12 * sizeof(float), "render vertices are uploaded as is");

// Positions arrive in world space, so there is no model matrix. The attribute locations must match
// the indices given to Attribute in Init, and vLight carries the vertex into the space of the
// shadow map.
const char* const kWorldVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aColor;
uniform mat4 uViewProj;
uniform mat4 uLightViewProj;
out vec3 vPosition;
out vec3 vNormal;
out vec2 vUv;
out vec4 vColor;
out vec4 vLight;
void main() {
    vPosition = aPosition;
    vNormal = aNormal;
    vUv = aUv;
    vColor = aColor;
    vLight = uLightViewProj * vec4(aPosition, 1.0);
    gl_Position = uViewProj * vec4(aPosition, 1.0);
}
)";

// Two-sided: a face seen from behind is lit as if it faced the eye, so winding never hides geometry.
const char* const kWorldFragment = R"(#version 330 core
in vec3 vPosition;
in vec3 vNormal;
in vec2 vUv;
in vec4 vColor;
in vec4 vLight;
uniform sampler2D uTexture;
uniform sampler2DShadow uShadow;
uniform int uWorldMapped;
uniform float uTile;
uniform int uShadows;
uniform vec3 uEye;
uniform vec3 uSunDir;
uniform vec3 uSunColor;
uniform vec3 uSky;
uniform vec3 uGround;
uniform vec3 uHorizon;
uniform float uAmbient;
uniform float uFog;
uniform float uShadowTexel;
out vec4 fragColor;
float Shadow(vec3 n) {
    if (uShadows == 0) return 1.0;
    vec3 p = vLight.xyz / vLight.w * 0.5 + 0.5;
    if (p.x <= 0.0 || p.x >= 1.0 || p.y <= 0.0 || p.y >= 1.0 || p.z >= 1.0) return 1.0;
    float bias = 0.0015 + 0.003 * (1.0 - abs(dot(n, uSunDir)));
    float s = 0.0;
    for (int i = -1; i <= 1; i += 2)
        for (int j = -1; j <= 1; j += 2)
            s += texture(uShadow, vec3(p.xy + vec2(i, j) * 0.5 * uShadowTexel, p.z - bias));
    return s * 0.25;
}
void main() {
    vec3 n = normalize(vNormal);
    if (dot(n, uEye - vPosition) < 0.0) n = -n;
    vec2 uv = vUv;
    if (uWorldMapped == 1) {
        vec3 a = abs(n);
        uv = (a.y >= a.x && a.y >= a.z) ? vPosition.xz : (a.x >= a.z ? vPosition.zy : vPosition.xy);
        uv /= uTile;
    }
    vec4 albedo = vColor * texture(uTexture, uv);
    float sun = max(dot(n, -uSunDir), 0.0) * Shadow(n);
    vec3 ambient = mix(uGround, uSky, n.y * 0.5 + 0.5) * uAmbient;
    vec3 lit = albedo.rgb * (ambient + uSunColor * sun);
    float fog = 1.0 - exp(-uFog * length(vPosition - uEye));
    fragColor = vec4(mix(lit, uHorizon, clamp(fog, 0.0, 1.0)), albedo.a);
}
)";

// Reads just the position from the same interleaved buffer, so the world's vertex array serves
// this pass too.
const char* const kShadowVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
uniform mat4 uLightViewProj;
void main() { gl_Position = uLightViewProj * vec4(aPosition, 1.0); }
)";

// Empty because depth is written without it and the shadow framebuffer has no colour target.
const char* const kShadowFragment = R"(#version 330 core
void main() {}
)";

// One triangle over the screen; each pixel's view direction comes from the eye's axes.
const char* const kSkyVertex = R"(#version 330 core
uniform vec3 uRight;
uniform vec3 uUp;
uniform vec3 uForward;
out vec3 vDir;
void main() {
    vec2 p = vec2((gl_VertexID == 1) ? 3.0 : -1.0, (gl_VertexID == 2) ? 3.0 : -1.0);
    vDir = uForward + p.x * uRight + p.y * uUp;
    gl_Position = vec4(p, 1.0, 1.0);
}
)";

// Below the horizon the ground colour takes over quickly: a direction with y = -0.1 is 40% ground,
// and from y = -0.25 down it is all ground. The high power of the sun term makes a small disc and
// the low one a wide, faint glow around it.
const char* const kSkyFragment = R"(#version 330 core
in vec3 vDir;
uniform vec3 uSky;
uniform vec3 uHorizon;
uniform vec3 uGround;
uniform vec3 uSunDir;
uniform vec3 uSunColor;
out vec4 fragColor;
void main() {
    vec3 d = normalize(vDir);
    vec3 c = d.y >= 0.0 ? mix(uHorizon, uSky, pow(d.y, 0.6)) : mix(uHorizon, uGround, clamp(-d.y * 4.0, 0.0, 1.0));
    float sun = max(dot(d, -uSunDir), 0.0);
    c += uSunColor * (pow(sun, 600.0) * 2.0 + pow(sun, 12.0) * 0.15);
    fragColor = vec4(c, 1.0);
}
)";

// Returns 0 on failure, a name GL does not give to a real shader. The driver's log is cut to fit
// the 1024-byte buffer.
unsigned Compile(GLenum kind, const char* source, std::string* error) {
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok) return shader;
    char log[1024] = {};
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    if (error) *error = std::string("shader does not compile: ") + log;
    glDeleteShader(shader);
    return 0;
}

// Returns the program, which the caller then owns, or 0 with nothing left allocated.
unsigned Link(const char* vertex, const char* fragment, std::string* error) {
    const GLuint vs = Compile(GL_VERTEX_SHADER, vertex, error);
    if (!vs) return 0;
    const GLuint fs = Compile(GL_FRAGMENT_SHADER, fragment, error);
    // The comma expression deletes the vertex shader and then returns 0.
    if (!fs) return glDeleteShader(vs), 0;
    const GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    // A shader still attached is only marked for deletion and goes away with its program, so
    // neither has to be remembered.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok) return program;
    char log[1024] = {};
    glGetProgramInfoLog(program, sizeof log, nullptr, log);
    if (error) *error = std::string("shaders do not link: ") + log;
    glDeleteProgram(program);
    return 0;
}

// Records into the bound vertex array and takes its data from the bound GL_ARRAY_BUFFER, so both
// must be bound before the call. The stride is the whole vertex because the fields are
// interleaved.
void Attribute(GLuint index, int floats, size_t offset) {
    glEnableVertexAttribArray(index);
    glVertexAttribPointer(index, floats, GL_FLOAT, GL_FALSE, sizeof(engine::RenderVertex),
                          reinterpret_cast<const void*>(offset));
}

// Drops the alpha. The scale folds an intensity into the colour, so results above 1 are possible
// and reach the shader unclamped. The program that owns the location must be in use.
void Set(int location, engine::Color c, float scale = 1) {
    glUniform3f(location, c.r * scale, c.g * scale, c.b * scale);
}
void Set(int location, engine::Vector3 v) {
    glUniform3f(location, v.x, v.y, v.z);
}

// The direction in which light travels, from the sun towards the scene; the shaders negate it to
// look at the sun. A vector too short to normalize becomes straight down. The shadow map, the sky
// and the shading all take it from here, so they agree on where the sun is.
engine::Vector3 SunDirection(const engine::Lighting& l) {
    const engine::Vector3 d =
        l.sunDirection.magnitude() > 1e-6f ? l.sunDirection.normalized() : engine::Vector3{0, -1, 0};
    return d;
}

}  // namespace

// Asks the driver once per name and remembers the answer, including -1 for a uniform the program
// lacks, which the glUniform calls ignore. The program must be linked before the first lookup, or
// a wrong answer would stay cached.
int GlSceneRenderer::Program::operator[](const char* name) {
    auto it = uniforms.find(name);
    if (it == uniforms.end()) it = uniforms.emplace(name, glGetUniformLocation(id, name)).first;
    return it->second;
}

// Handles still 0 are skipped, so an Init that stopped halfway is cleaned up too.
GlSceneRenderer::~GlSceneRenderer() {
    // Paths that failed to load hold the white texture's name, so it can be deleted here and again
    // below; GL ignores names that no longer exist.
    for (auto& [path, id] : textures_) glDeleteTextures(1, &id);
    if (white_) glDeleteTextures(1, &white_);
    if (shadowMap_) glDeleteTextures(1, &shadowMap_);
    if (shadowFbo_) glDeleteFramebuffers(1, &shadowFbo_);
    if (vbo_) glDeleteBuffers(1, &vbo_);
    if (vao_) glDeleteVertexArrays(1, &vao_);
    if (skyVao_) glDeleteVertexArrays(1, &skyVao_);
    for (Program* p : {&world_, &shadow_, &sky_})
        if (p->id) glDeleteProgram(p->id);
}

// Stops at the first failure; what was made until then stays in the members for the destructor to
// free.
bool GlSceneRenderer::Init(std::string* error) {
    world_.id = Link(kWorldVertex, kWorldFragment, error);
    if (!world_.id) return false;
    shadow_.id = Link(kShadowVertex, kShadowFragment, error);
    if (!shadow_.id) return false;
    sky_.id = Link(kSkyVertex, kSkyFragment, error);
    if (!sky_.id) return false;

    glGenVertexArrays(1, &vao_);
    // Stays without attributes: the sky triangle is computed from gl_VertexID, yet a core profile
    // still needs a vertex array bound to draw.
    glGenVertexArrays(1, &skyVao_);
    glGenBuffers(1, &vbo_);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    Attribute(0, 3, offsetof(engine::RenderVertex, position));
    Attribute(1, 3, offsetof(engine::RenderVertex, normal));
    Attribute(2, 2, offsetof(engine::RenderVertex, uv));
    Attribute(3, 4, offsetof(engine::RenderVertex, color));
    glBindVertexArray(0);

    // Sampling this single texel multiplies the vertex colour by 1, so untextured batches can use
    // the same shader as textured ones.
    const unsigned char white[4] = {255, 255, 255, 255};
    glGenTextures(1, &white_);
    glBindTexture(GL_TEXTURE_2D, white_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    // The default minifying filter expects mipmaps; without this line the texture would be
    // incomplete and not sample as white.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

    glGenTextures(1, &shadowMap_);
    glBindTexture(GL_TEXTURE_2D, shadowMap_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, shadowSize_, shadowSize_, 0, GL_DEPTH_COMPONENT,
                 GL_FLOAT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Makes a lookup return the outcome of a depth comparison, as sampler2DShadow requires: 1
    // where the reference depth is at most the stored one (lit), 0 where it is behind (shadowed).
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glGenFramebuffers(1, &shadowFbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowMap_, 0);
    // With no colour attachment, the draw and read buffers must be off for the framebuffer to
    // count as complete in GL 3.3. The setting belongs to this framebuffer, so it is made once.
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!complete) {
        if (error) *error = "the driver refuses a depth texture for the shadow map";
        return false;
    }
    return true;
}

// Yields a usable texture name in every case, falling back to white for an empty path or a failed
// load. The upload binds to the active texture unit, which DrawBatches has set to unit 0 before
// calling.
unsigned GlSceneRenderer::Texture(const std::filesystem::path& contentRoot, const std::string& relative) {
    if (relative.empty()) return white_;
    const std::string key = (contentRoot / relative).string();
    if (auto it = textures_.find(key); it != textures_.end()) return it->second;
    int w = 0, h = 0, n = 0;
    // The 4 forces RGBA output whatever the file holds; n receives the file's own channel count
    // and is not used.
    unsigned char* pixels = stbi_load(key.c_str(), &w, &h, &n, 4);
    unsigned id = white_;
    if (!pixels || w < 1 || h < 1 || w > 4096 || h > 4096) {
        engine::Log::Error("Texture could not be loaded: " + key);  // drawn untextured, logged once
    } else {
        glGenTextures(1, &id);
        glBindTexture(GL_TEXTURE_2D, id);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        glGenerateMipmap(GL_TEXTURE_2D);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    }
    stbi_image_free(pixels);
    // Failures are stored as well, so a bad file is not opened again on each frame.
    textures_[key] = id;
    return id;
}

// Fills firsts_ in step with the batches, empty ones included, so that one index serves both.
// Batches of 6, 0 and 9 vertices give firsts 0, 6 and 6.
void GlSceneRenderer::Upload() {
    stream_.clear();
    firsts_.clear();
    for (const engine::DrawBatch& b : list_.batches) {
        firsts_.push_back(stream_.size());
        stream_.insert(stream_.end(), b.vertices.begin(), b.vertices.end());
    }
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(stream_.size() * sizeof(engine::RenderVertex)),
                 stream_.data(), GL_STREAM_DRAW);
    stats_.vertices = stream_.size();
}

// Renders depth from the sun's side and hands back the matrix it used; DrawBatches must get that
// same matrix, or lookups would miss the map. It changes the viewport, which Draw sets again
// afterwards.
void GlSceneRenderer::DrawShadowMap(const engine::Lighting& light, float (&lightViewProj)[16]) {
    // The shadowed box: the world's bounds, cut to shadowDistance around the eye.
    const engine::Bounds& wb = list_.worldBounds;
    const float reach = std::max(light.shadowDistance, 1.0f);
    // Only x and z are cut, the height stays whole. With a world from -100 to 100 in x, the eye at
    // 20 and a reach of 40, the box runs from -20 to 60.
    engine::Vector3 lo{std::max(wb.min.x, list_.eye.x - reach), wb.min.y,
                       std::max(wb.min.z, list_.eye.z - reach)};
    engine::Vector3 hi{std::min(wb.max.x, list_.eye.x + reach), wb.max.y,
                       std::min(wb.max.z, list_.eye.z + reach)};
    // An eye farther outside the world than the reach turns the box inside out: eye 200 with reach
    // 40 gives lo 160 and hi 100. The whole world is used then.
    if (!(lo.x < hi.x && lo.z < hi.z)) lo = wb.min, hi = wb.max;
    const engine::Vector3 centre = (lo + hi) * 0.5f;
    // A sphere around the box fits whichever way the sun points; the minimum of 1 keeps a tiny or
    // flat world from collapsing the projection.
    const float radius = std::max((hi - lo).magnitude() * 0.5f, 1.0f);
    const engine::Vector3 dir = SunDirection(light);
    // A sun that is nearly vertical is almost parallel to the usual up vector, which would leave
    // the rotation undefined.
    const engine::Vector3 up = std::fabs(dir.y) > 0.99f ? engine::Vector3::forward() : engine::Vector3::up();
    // The viewpoint sits two radii before the centre, so the sphere spans depths from one to three
    // radii, which are the near and far planes below. Radius 10 means standing 20 away and
    // covering 10 to 30.
    const engine::Matrix4 view =
        engine::Matrix4::View(centre - dir * (radius * 2), engine::Quaternion::LookRotation(dir, up));
    const engine::Matrix4 proj = engine::Matrix4::Ortho(-radius, radius, -radius, radius, radius, radius * 3);
    const engine::Matrix4 vp = proj * view;
    std::copy(vp.m.begin(), vp.m.end(), lightViewProj);

    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
    glViewport(0, 0, shadowSize_, shadowSize_);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glUseProgram(shadow_.id);
    glUniformMatrix4fv(shadow_["uLightViewProj"], 1, GL_FALSE, lightViewProj);
    glBindVertexArray(vao_);
    for (size_t i = 0; i < list_.batches.size(); ++i) {
        const engine::DrawBatch& b = list_.batches[i];
        // The view model never casts a shadow, even if its batch asks for it.
        if (!b.castShadows || b.viewModel || b.vertices.empty()) continue;
        glDrawArrays(GL_TRIANGLES, static_cast<GLint>(firsts_[i]), static_cast<GLsizei>(b.vertices.size()));
        ++stats_.drawCalls;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void GlSceneRenderer::DrawSky(const engine::Lighting& light, float aspect) {
    const float tanHalf = std::tan(list_.fieldOfView * engine::Mathf::Deg2Rad * 0.5f);
    // The triangle lies at the far depth of 1, where GL_LESS would reject it against a cleared
    // buffer. Switching the test off also stops depth writes, so geometry drawn later covers the
    // sky.
    glDisable(GL_DEPTH_TEST);
    glUseProgram(sky_.id);
    Set(sky_["uRight"], list_.eyeRotation * engine::Vector3::right() * (tanHalf * aspect));
    Set(sky_["uUp"], list_.eyeRotation * engine::Vector3::up() * tanHalf);
    Set(sky_["uForward"], list_.eyeRotation * engine::Vector3::forward());
    Set(sky_["uSky"], light.skyColor);
    Set(sky_["uHorizon"], light.horizonColor);
    Set(sky_["uGround"], light.groundColor);
    Set(sky_["uSunDir"], SunDirection(light));
    Set(sky_["uSunColor"], light.sunColor, light.sunIntensity);
    glBindVertexArray(skyVao_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++stats_.drawCalls;
}

// Draws either the world's batches or the view model's, picked by viewModels. The caller passes a
// projection for that group and has to clear the depth between the two.
void GlSceneRenderer::DrawBatches(const engine::Lighting& light, const float* viewProj,
                                  const float* lightViewProj, const std::filesystem::path& contentRoot,
                                  bool viewModels) {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glUseProgram(world_.id);
    glUniformMatrix4fv(world_["uViewProj"], 1, GL_FALSE, viewProj);
    glUniformMatrix4fv(world_["uLightViewProj"], 1, GL_FALSE, lightViewProj);
    glUniform1i(world_["uTexture"], 0);
    glUniform1i(world_["uShadow"], 1);
    glUniform1i(world_["uShadows"], 1);
    // One texel of the map as a fraction of its width. The shader averages four comparisons half a
    // texel away from the point, which softens shadow edges.
    glUniform1f(world_["uShadowTexel"], 1.0f / static_cast<float>(shadowSize_));
    Set(world_["uEye"], list_.eye);
    Set(world_["uSunDir"], SunDirection(light));
    Set(world_["uSunColor"], light.sunColor, light.sunIntensity);
    Set(world_["uSky"], light.skyColor);
    Set(world_["uGround"], light.groundColor);
    Set(world_["uHorizon"], light.horizonColor);
    glUniform1f(world_["uAmbient"], light.ambientIntensity);
    // Fog covers 1 - exp(-density * distance) of the colour: density 0.01 at distance 100 hides
    // about 63%. The view model gets none.
    glUniform1f(world_["uFog"], viewModels ? 0.0f : light.fogDensity);
    // Bound on each call because the UI pass also uses unit 1. Unit 0 is made active last, since
    // the loop below binds its textures there.
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, shadowMap_);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(vao_);
    for (size_t i = 0; i < list_.batches.size(); ++i) {
        const engine::DrawBatch& b = list_.batches[i];
        if (b.viewModel != viewModels || b.vertices.empty()) continue;
        glBindTexture(GL_TEXTURE_2D, Texture(contentRoot, b.texture));
        // When set, the shader ignores the vertex uv and projects the position along the normal's
        // largest axis, so a floor takes its uv from x and z.
        glUniform1i(world_["uWorldMapped"], b.worldMapped ? 1 : 0);
        // Used for world-mapped batches only: with a tile of 2, a point at x = 5 has u = 2.5.
        glUniform1f(world_["uTile"], b.tileMetres);
        glDrawArrays(GL_TRIANGLES, static_cast<GLint>(firsts_[i]), static_cast<GLsizei>(b.vertices.size()));
        ++stats_.drawCalls;
    }
}

// Draws the shadow map before the frame is cleared, then the sky, the world and the view model.
void GlSceneRenderer::Draw(engine::World& world, int width, int height) {
    stats_ = {};
    const engine::Camera* camera = engine::SelectCamera(world);
    engine::BuildDrawList(world, camera, list_);
    bool lit = false;
    const engine::Lighting light = LightingOf(world, &lit);
    const std::filesystem::path content = engine::Assets::Of(world).contentRoot();
    // Adds 1 for each batch that has vertices.
    for (const engine::DrawBatch& b : list_.batches) stats_.batches += !b.vertices.empty();

    const float aspect = height > 0 ? static_cast<float>(width) / static_cast<float>(height) : 1.0f;
    Upload();
    float lightViewProj[16] = {};
    const bool any = list_.vertexCount() > 0;
    if (any) DrawShadowMap(light, lightViewProj);
    // Restores the viewport after the shadow pass, which set it to the map's size.
    glViewport(0, 0, width, height);
    // A lit scene has a sky; anything else (menus, test scenes) clears to its camera's background.
    const engine::Color background = camera ? camera->backgroundColor : engine::Color{0.10f, 0.11f, 0.13f, 1};
    glClearColor(background.r, background.g, background.b, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The UI pass leaves blending on, so it must be turned off again for each frame.
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    if (lit) DrawSky(light, aspect);
    // Without vertices no light matrix was computed, so the batches must not be drawn; the sky or
    // background is already in place.
    if (!any) return;

    const engine::Matrix4 view = engine::Matrix4::View(list_.eye, list_.eyeRotation);
    const engine::Matrix4 worldProj =
        engine::Matrix4::Perspective(list_.fieldOfView, aspect, list_.nearPlane, list_.farPlane);
    const engine::Matrix4 worldViewProj = worldProj * view;
    DrawBatches(light, worldViewProj.m.data(), lightViewProj, content, false);
    // The view model has a depth range of its own, so a gun held close never sinks into a wall.
    glClear(GL_DEPTH_BUFFER_BIT);
    // Same eye and field of view as the world, but planes at 0.01 and 10, so geometry very near
    // the eye is not clipped.
    const engine::Matrix4 nearProj = engine::Matrix4::Perspective(list_.fieldOfView, aspect, 0.01f, 10.0f);
    const engine::Matrix4 nearViewProj = nearProj * view;
    DrawBatches(light, nearViewProj.m.data(), lightViewProj, content, true);
}

}  // namespace orva::front
