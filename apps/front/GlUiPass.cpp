/*
 * Draws a world's canvases as one stream of triangles blended over the frame. Init builds the
 * program, the vertex layout and the atlas texture, and must succeed before Draw. Each frame, Draw
 * gathers the geometry, has the sprite pages and the font atlas prepared, uploads the vertices and
 * issues a single draw call. That works because every vertex names the page it samples, with 0
 * meaning the font atlas.
 */
#include "apps/front/GlUiPass.h"

#include <epoxy/gl.h>

#include <cstddef>
#include <cstdio>
#include <string>

#include "engine/render/Matrix4.h"
#include "engine/render/UiSprites.h"
#include "engine/ui/Font.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

namespace orva::front {
namespace {

// Position 2, uv 2, colour 4 and page 1 float make 9. A change to the vertex has to be matched in
// the attribute setup in Init.
static_assert(sizeof(engine::UiVertex) == 9 * sizeof(float), "UI vertices are uploaded as is");

// The page travels as a float like the other fields. Adding 0.5 before truncating rounds it, so a
// value slightly below 2 still gives page 2, and flat passes it on without interpolation.
const char* const kVertex = R"(#version 330 core
layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProj;
layout(location = 3) in float aPage;
out vec2 vUv;
out vec4 vColor;
flat out int vPage;
void main() {
    vUv = aUv;
    vColor = aColor;
    vPage = int(aPage + 0.5);
    gl_Position = uViewProj * vec4(aPosition, 0.0, 1.0);
}
)";

// The font atlas holds coverage only: it scales the vertex colour's alpha. Sprite pages are pictures
// the vertex colour tints.
const char* const kFragment = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
flat in int vPage;
uniform sampler2D uAtlas;
uniform sampler2D uPage1, uPage2, uPage3, uPage4;
out vec4 fragColor;
void main() {
    if (vPage == 0) fragColor = vec4(vColor.rgb, vColor.a * texture(uAtlas, vUv).r);
    else if (vPage == 1) fragColor = vColor * texture(uPage1, vUv);
    else if (vPage == 2) fragColor = vColor * texture(uPage2, vUv);
    else if (vPage == 3) fragColor = vColor * texture(uPage3, vUv);
    else fragColor = vColor * texture(uPage4, vUv);
}
)";

// Returns 0 on failure, with the shader deleted and the driver's message in error if the caller
// gave one.
GLuint Compile(GLenum kind, const char* source, std::string* error) {
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok) return shader;
    char log[1024] = {};
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    if (error) *error = std::string("UI shader does not compile: ") + log;
    glDeleteShader(shader);
    return 0;
}

// Applies to the vertex array and buffer bound at the time, so Init binds both first.
void Attribute(GLuint index, int floats, size_t offset) {
    glEnableVertexAttribArray(index);
    glVertexAttribPointer(index, floats, GL_FLOAT, GL_FALSE, static_cast<GLsizei>(sizeof(engine::UiVertex)),
                          reinterpret_cast<const void*>(offset));
}

}  // namespace

// Needs the GL context to be current. Handles left at 0 by an Init that stopped early are skipped.
GlUiPass::~GlUiPass() {
    if (texture_) glDeleteTextures(1, &texture_);
    for (unsigned p : pages_)
        if (p) glDeleteTextures(1, &p);
    if (vbo_) glDeleteBuffers(1, &vbo_);
    if (vao_) glDeleteVertexArrays(1, &vao_);
    if (program_) glDeleteProgram(program_);
}

// On a link failure the program stays in its member and is freed by the destructor.
bool GlUiPass::Init(std::string* error) {
    const GLuint vs = Compile(GL_VERTEX_SHADER, kVertex, error);
    if (!vs) return false;
    const GLuint fs = Compile(GL_FRAGMENT_SHADER, kFragment, error);
    if (!fs) return glDeleteShader(vs), false;
    program_ = glCreateProgram();
    glAttachShader(program_, vs);
    glAttachShader(program_, fs);
    glLinkProgram(program_);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program_, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetProgramInfoLog(program_, sizeof log, nullptr, log);
        if (error) *error = std::string("UI shaders do not link: ") + log;
        return false;
    }
    viewProj_ = glGetUniformLocation(program_, "uViewProj");
    atlasUniform_ = glGetUniformLocation(program_, "uAtlas");
    // Slot 0 belongs to uPage1, because page 0 in the shader is the atlas. A name the program
    // lacks gives -1, and setting that has no effect.
    for (size_t i = 0; i < engine::UiSprites::kMaxPages; ++i)
        pageUniforms_[i] = glGetUniformLocation(program_, ("uPage" + std::to_string(i + 1)).c_str());
    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &vbo_);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    Attribute(0, 2, offsetof(engine::UiVertex, position));
    Attribute(1, 2, offsetof(engine::UiVertex, uv));
    Attribute(2, 4, offsetof(engine::UiVertex, color));
    Attribute(3, 1, offsetof(engine::UiVertex, page));
    glBindVertexArray(0);
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    // Glyphs are placed on whole pixels, so nearest sampling keeps them crisp.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    // The atlas has no mipmaps, so the filters must be ones that do without them.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return true;
}

// The texture is bound even when the version is unchanged, since Draw relies on finding it on unit
// 0. Only a new version copies the pixels again.
void GlUiPass::UploadAtlas() {
    const engine::ui::FontAtlas& atlas = engine::ui::Font::Shared().atlas();
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture_);
    if (atlas.version == atlasVersion_) return;
    // Atlas rows are one byte per pixel and tightly packed. Under GL's default alignment of 4, a
    // row of width 5 would be read as 8 bytes and the glyphs would shear.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, atlas.width, atlas.height, 0, GL_RED, GL_UNSIGNED_BYTE,
                 atlas.pixels.data());
    atlasVersion_ = atlas.version;
}

// Sprite pages on texture units 1..4, read from their PNG files once; a page that cannot be read stays
// a white texel, so its images show as plain rectangles.
void GlUiPass::BindPages(engine::World& world) {
    // Sets sampler uniforms, so the UI program must already be in use.
    const auto& pages = engine::UiSprites::Of(world).pages();
    for (size_t i = 0; i < engine::UiSprites::kMaxPages; ++i) {
        if (pages_.size() <= i) pages_.push_back(0);
        // A nonzero name marks a slot as done, so the file is read once and a failure is printed
        // once.
        if (!pages_[i]) {
            glGenTextures(1, &pages_[i]);
            glBindTexture(GL_TEXTURE_2D, pages_[i]);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            const unsigned char white[4] = {255, 255, 255, 255};
            int w = 1, h = 1, n = 0;
            unsigned char* pixels = nullptr;
            // Slots beyond the list of pages load nothing and receive the white texel as well.
            if (i < pages.size()) pixels = stbi_load(pages[i].file.string().c_str(), &w, &h, &n, 4);
            if (i < pages.size() && !pixels)
                std::fprintf(stderr, "orva play: cannot read %s\n", pages[i].file.string().c_str());
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            // The size follows the pixels: without an image it is forced to 1x1, matching the four
            // bytes of white.
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, pixels ? w : 1, pixels ? h : 1, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         pixels ? pixels : white);
            stbi_image_free(pixels);
        }
        glActiveTexture(GL_TEXTURE1 + static_cast<GLenum>(i));
        glBindTexture(GL_TEXTURE_2D, pages_[i]);
        // Unit 0 is kept for the atlas, so slot 0 reads unit 1, slot 1 unit 2 and so on.
        glUniform1i(pageUniforms_[i], static_cast<GLint>(i + 1));
    }
    glActiveTexture(GL_TEXTURE0);
}

// Expects the viewport to be set and the 3D pass to be finished, as it neither sets the one nor
// clears the frame.
void GlUiPass::Draw(engine::World& world, int width, int height) {
    vertices_.clear();
    engine::BuildUiGeometry(world, vertices_);
    // With nothing to show, no GL state is touched.
    if (vertices_.empty()) return;
    // Maps canvas positions in pixels, over width by height, to clip space.
    const engine::Matrix4 ortho =
        engine::Matrix4::Ortho2D(static_cast<float>(width), static_cast<float>(height));
    // Without the depth test, triangles cover each other in the order they were built, and the
    // scene's depth cannot hide them.
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    // Colours are not premultiplied: an alpha of 0.25 mixes a quarter of the UI colour with three
    // quarters of the frame.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Must come before the uniform calls, which act on the program in use.
    glUseProgram(program_);
    glUniformMatrix4fv(viewProj_, 1, GL_FALSE, ortho.m.data());
    glUniform1i(atlasUniform_, 0);
    BindPages(world);
    UploadAtlas();  // after the build: it may have added glyphs
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    // Replaces the whole buffer each frame; the vertex array refers to the buffer by name, so its
    // attributes stay valid when the size changes.
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices_.size() * sizeof(engine::UiVertex)),
                 vertices_.data(), GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices_.size()));
    glBindVertexArray(0);
}

}  // namespace orva::front
