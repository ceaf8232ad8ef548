#include "apps/front/GlRenderer.h"

#include <cstddef>

#include "apps/front/GlFunctions.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/render/Camera.h"
#include "engine/render/Matrix4.h"

namespace orva::front {
namespace {

static_assert(sizeof(engine::ShapeVertex) == 10 * sizeof(float), "shape vertices are uploaded as is");

const char* const kShapeVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProj;
out vec3 vPosition;
out vec3 vNormal;
out vec4 vColor;
void main() {
    vPosition = aPosition;
    vNormal = aNormal;
    vColor = aColor;
    gl_Position = uViewProj * vec4(aPosition, 1.0);
}
)";

// Two-sided: a face seen from behind is lit as if it faced the eye, so winding never hides geometry.
const char* const kShapeFragment = R"(#version 330 core
in vec3 vPosition;
in vec3 vNormal;
in vec4 vColor;
uniform vec3 uEye;
uniform vec3 uLightDir;
out vec4 fragColor;
void main() {
    vec3 n = normalize(vNormal);
    if (dot(n, uEye - vPosition) < 0.0) n = -n;
    float light = 0.35 + 0.65 * max(dot(n, -uLightDir), 0.0);
    fragColor = vec4(vColor.rgb * light, vColor.a);
}
)";

unsigned Compile(GLenum kind, const char* source, std::string* error) {
    const GLuint shader = gl::CreateShader(kind);
    gl::ShaderSource(shader, 1, &source, nullptr);
    gl::CompileShader(shader);
    GLint ok = 0;
    gl::GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok) return shader;
    char log[1024] = {};
    gl::GetShaderInfoLog(shader, sizeof log, nullptr, log);
    if (error) *error = std::string("shader does not compile: ") + log;
    gl::DeleteShader(shader);
    return 0;
}

unsigned Link(const char* vertex, const char* fragment, std::string* error) {
    const GLuint vs = Compile(GL_VERTEX_SHADER, vertex, error);
    if (!vs) return 0;
    const GLuint fs = Compile(GL_FRAGMENT_SHADER, fragment, error);
    if (!fs) return gl::DeleteShader(vs), 0;
    const GLuint program = gl::CreateProgram();
    gl::AttachShader(program, vs);
    gl::AttachShader(program, fs);
    gl::LinkProgram(program);
    gl::DeleteShader(vs);
    gl::DeleteShader(fs);
    GLint ok = 0;
    gl::GetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok) return program;
    char log[1024] = {};
    gl::GetProgramInfoLog(program, sizeof log, nullptr, log);
    if (error) *error = std::string("shaders do not link: ") + log;
    gl::DeleteProgram(program);
    return 0;
}

void Attribute(GLuint index, int floats, size_t stride, size_t offset) {
    gl::EnableVertexAttribArray(index);
    gl::VertexAttribPointer(index, floats, GL_FLOAT, GL_FALSE, static_cast<GLsizei>(stride),
                            reinterpret_cast<const void*>(offset));
}

template <class V>
void Upload(unsigned vao, unsigned vbo, const std::vector<V>& vertices) {
    gl::BindVertexArray(vao);
    gl::BindBuffer(GL_ARRAY_BUFFER, vbo);
    gl::BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(V)), vertices.data(),
                   GL_STREAM_DRAW);
}

}  // namespace

GlRenderer::~GlRenderer() {
    for (Pass* p : {&shapes_}) {
        if (p->vbo) gl::DeleteBuffers(1, &p->vbo);
        if (p->vao) gl::DeleteVertexArrays(1, &p->vao);
        if (p->program) gl::DeleteProgram(p->program);
    }
}

bool GlRenderer::Init(std::string* error) {
    shapes_.program = Link(kShapeVertex, kShapeFragment, error);
    if (!shapes_.program || !ui_.Init(error)) return false;
    shapes_.viewProj = gl::GetUniformLocation(shapes_.program, "uViewProj");
    shapes_.eye = gl::GetUniformLocation(shapes_.program, "uEye");
    shapes_.lightDir = gl::GetUniformLocation(shapes_.program, "uLightDir");

    for (Pass* p : {&shapes_}) {
        gl::GenVertexArrays(1, &p->vao);
        gl::GenBuffers(1, &p->vbo);
        gl::BindVertexArray(p->vao);
        gl::BindBuffer(GL_ARRAY_BUFFER, p->vbo);
    }
    gl::BindVertexArray(shapes_.vao);
    gl::BindBuffer(GL_ARRAY_BUFFER, shapes_.vbo);
    Attribute(0, 3, sizeof(engine::ShapeVertex), offsetof(engine::ShapeVertex, position));
    Attribute(1, 3, sizeof(engine::ShapeVertex), offsetof(engine::ShapeVertex, normal));
    Attribute(2, 4, sizeof(engine::ShapeVertex), offsetof(engine::ShapeVertex, color));
    gl::BindVertexArray(0);
    return true;
}

void GlRenderer::Draw(engine::World& world, int width, int height) {
    gl::Viewport(0, 0, width, height);
    DrawScene(world, width, height);
    DrawUi(world, width, height);
}

void GlRenderer::DrawScene(engine::World& world, int width, int height) {
    shapeVertices_.clear();
    engine::BuildSceneGeometry(world, shapeVertices_);

    const engine::Camera* camera = engine::SelectCamera(world);
    engine::Color background{0.10f, 0.11f, 0.13f, 1};
    engine::Eye eye;
    float fov = 60, nearPlane = 0.1f, farPlane = 1000;
    if (camera) {
        eye = {camera->transform()->position(), camera->transform()->rotation()};
        fov = camera->fieldOfView;
        nearPlane = camera->nearClipPlane > 0 ? camera->nearClipPlane : 0.01f;
        farPlane = camera->farClipPlane > nearPlane ? camera->farClipPlane : nearPlane + 1;
        background = camera->backgroundColor;
    } else {
        // No camera chosen yet (menus, loading): look at whatever geometry there is.
        const engine::Bounds bounds = engine::BoundsOf(shapeVertices_);
        eye = engine::OverviewOf(bounds, fov);
        if (bounds.min.x <= bounds.max.x)
            farPlane = (eye.position - bounds.center()).magnitude() + bounds.size().magnitude() + 10;
    }
    gl::ClearColor(background.r, background.g, background.b, 1);
    gl::Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (shapeVertices_.empty()) return;

    const float aspect = height > 0 ? static_cast<float>(width) / static_cast<float>(height) : 1.0f;
    const engine::Matrix4 viewProj = engine::Matrix4::Perspective(fov, aspect, nearPlane, farPlane) *
                                     engine::Matrix4::View(eye.position, eye.rotation);
    const engine::Vector3 light = engine::Vector3{0.4f, -1.0f, 0.3f}.normalized();

    gl::Enable(GL_DEPTH_TEST);
    gl::DepthFunc(GL_LESS);
    gl::Disable(GL_BLEND);
    gl::UseProgram(shapes_.program);
    gl::UniformMatrix4fv(shapes_.viewProj, 1, GL_FALSE, viewProj.m.data());
    gl::Uniform3f(shapes_.eye, eye.position.x, eye.position.y, eye.position.z);
    gl::Uniform3f(shapes_.lightDir, light.x, light.y, light.z);
    Upload(shapes_.vao, shapes_.vbo, shapeVertices_);
    gl::DrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(shapeVertices_.size()));
}

void GlRenderer::DrawUi(engine::World& world, int width, int height) {
    ui_.Draw(world, width, height);
}

std::vector<unsigned char> GlRenderer::ReadPixels(int width, int height) const {
    std::vector<unsigned char> bottomUp(static_cast<size_t>(width) * height * 4);
    gl::PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl::ReadBuffer(GL_BACK);
    gl::ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    std::vector<unsigned char> topDown(bottomUp.size());
    const size_t row = static_cast<size_t>(width) * 4;
    for (int y = 0; y < height; ++y)
        std::copy_n(bottomUp.begin() + static_cast<ptrdiff_t>(y * row), row,
                    topDown.begin() + static_cast<ptrdiff_t>((height - 1 - y) * row));
    return topDown;
}

}  // namespace orva::front
