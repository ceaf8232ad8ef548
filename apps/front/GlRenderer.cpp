#include "apps/front/GlRenderer.h"

#include <epoxy/gl.h>

#include <cstddef>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/render/Camera.h"
#include "engine/render/Matrix4.h"

namespace orva::front {
namespace {

static_assert(sizeof(engine::UiVertex) == 6 * sizeof(float), "UI vertices are uploaded as is");

const char* const kUiVertex = R"(#version 330 core
layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec4 aColor;
uniform mat4 uViewProj;
out vec4 vColor;
void main() {
    vColor = aColor;
    gl_Position = uViewProj * vec4(aPosition, 0.0, 1.0);
}
)";

const char* const kUiFragment = R"(#version 330 core
in vec4 vColor;
out vec4 fragColor;
void main() { fragColor = vColor; }
)";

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

unsigned Link(const char* vertex, const char* fragment, std::string* error) {
    const GLuint vs = Compile(GL_VERTEX_SHADER, vertex, error);
    if (!vs) return 0;
    const GLuint fs = Compile(GL_FRAGMENT_SHADER, fragment, error);
    if (!fs) return glDeleteShader(vs), 0;
    const GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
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

void Attribute(GLuint index, int floats, size_t stride, size_t offset) {
    glEnableVertexAttribArray(index);
    glVertexAttribPointer(index, floats, GL_FLOAT, GL_FALSE, static_cast<GLsizei>(stride),
                          reinterpret_cast<const void*>(offset));
}

template <class V>
void Upload(unsigned vao, unsigned vbo, const std::vector<V>& vertices) {
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(V)), vertices.data(),
                 GL_STREAM_DRAW);
}

}  // namespace

GlRenderer::~GlRenderer() {
    if (ui_.vbo) glDeleteBuffers(1, &ui_.vbo);
    if (ui_.vao) glDeleteVertexArrays(1, &ui_.vao);
    if (ui_.program) glDeleteProgram(ui_.program);
}

bool GlRenderer::Init(std::string* error) {
    if (!scene_.Init(error)) return false;
    ui_.program = Link(kUiVertex, kUiFragment, error);
    if (!ui_.program) return false;
    ui_.viewProj = glGetUniformLocation(ui_.program, "uViewProj");
    glGenVertexArrays(1, &ui_.vao);
    glGenBuffers(1, &ui_.vbo);
    glBindVertexArray(ui_.vao);
    glBindBuffer(GL_ARRAY_BUFFER, ui_.vbo);
    Attribute(0, 2, sizeof(engine::UiVertex), offsetof(engine::UiVertex, position));
    Attribute(1, 4, sizeof(engine::UiVertex), offsetof(engine::UiVertex, color));
    glBindVertexArray(0);
    return true;
}

void GlRenderer::Draw(engine::World& world, int width, int height) {
    glViewport(0, 0, width, height);
    DrawScene(world, width, height);
    DrawUi(world, width, height);
}

void GlRenderer::DrawScene(engine::World& world, int width, int height) {
    scene_.Draw(world, width, height);
}

void GlRenderer::DrawUi(engine::World& world, int width, int height) {
    uiVertices_.clear();
    engine::BuildUiGeometry(world, uiVertices_);
    if (uiVertices_.empty()) return;
    const engine::Matrix4 ortho =
        engine::Matrix4::Ortho2D(static_cast<float>(width), static_cast<float>(height));
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(ui_.program);
    glUniformMatrix4fv(ui_.viewProj, 1, GL_FALSE, ortho.m.data());
    Upload(ui_.vao, ui_.vbo, uiVertices_);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(uiVertices_.size()));
}

std::vector<unsigned char> GlRenderer::ReadPixels(int width, int height) const {
    std::vector<unsigned char> bottomUp(static_cast<size_t>(width) * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    std::vector<unsigned char> topDown(bottomUp.size());
    const size_t row = static_cast<size_t>(width) * 4;
    for (int y = 0; y < height; ++y)
        std::copy_n(bottomUp.begin() + static_cast<ptrdiff_t>(y * row), row,
                    topDown.begin() + static_cast<ptrdiff_t>((height - 1 - y) * row));
    return topDown;
}

}  // namespace orva::front
