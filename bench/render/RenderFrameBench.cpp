// The 3D pass of a frame in a real GL context (run it under Xvfb with Mesa's software renderer): each
// shipped map with 16 armed characters in view of its room camera, beside an empty scene with the same
// camera, and the draw calls a frame takes with 1 and with 16 characters (batched by material, so the
// same).
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "apps/front/GlSceneRenderer.h"
#include "engine/EngineTypes.h"
#include "engine/assets/Assets.h"
#include "engine/assets/SceneManager.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/physics/CharacterController.h"
#include "engine/render/Camera.h"
#include "engine/render/ModelRenderer.h"
#include "engine/render/SceneLighting.h"

namespace {

using namespace orva::engine;
using Clock = std::chrono::steady_clock;
constexpr int kWidth = 1280, kHeight = 720;

// A character as the player templates build one: capsule, soldier model, gun in hand.
void AddCharacter(World& world, Vector3 at, Color team) {
    GameObject* root = world.CreateGameObject("Character");
    root->transform()->setPosition(at);
    root->transform()->setRotation(Quaternion::Euler(0, 180, 0));
    root->AddComponent<CharacterController>();
    GameObject* body = world.CreateGameObject("BodyModel");
    body->transform()->SetParent(root->transform(), false);
    body->transform()->setLocalPosition({0, -1, 0});
    auto* model = body->AddComponent<ModelRenderer>();
    model->model = "Soldier";
    model->color = team;
    GameObject* hold = world.CreateGameObject("WeaponHold");
    hold->transform()->SetParent(body->transform(), false);
    hold->transform()->setLocalPosition({0, -0.04f, 0.02f});
    hold->transform()->setLocalRotation(Quaternion::Euler(90, 0, 0));
    auto* gun = hold->AddComponent<ModelRenderer>();
    gun->model = "Gun_AR-7";
    gun->attachTo = "hand_r";
}

// A free camera above and behind the middle of the map, looking down across it.
Camera* AddCamera(World& world) {
    GameObject* go = world.CreateGameObject("BenchCamera");
    go->transform()->setPosition({0, 12, -24});
    go->transform()->setRotation(Quaternion::Euler(25, 0, 0));
    auto* c = go->AddComponent<Camera>();
    c->depth = 100;
    return c;
}

struct Figures {
    double frameUs = 0, drawUs = 0;
    int drawCalls = 0;
    size_t batches = 0, vertices = 0;
};

// Best of interleaved trials (noise only ever adds time); the frame is the whole 3D pass finished on the
// software renderer, the draw part what the CPU spends building and submitting it.
Figures Measure(World& world, orva::front::GlSceneRenderer& r, int frames) {
    Figures f;
    f.frameUs = f.drawUs = 1e30;
    for (int trial = 0; trial < 5; ++trial) {
        double draw = 0;
        const auto t0 = Clock::now();
        for (int i = 0; i < frames; ++i) {
            world.Frame(1.0f / 60);
            const auto d0 = Clock::now();
            r.Draw(world, kWidth, kHeight);
            draw += std::chrono::duration<double, std::micro>(Clock::now() - d0).count();
            glFinish();
        }
        const double total = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
        f.frameUs = std::min(f.frameUs, total / frames);
        f.drawUs = std::min(f.drawUs, draw / frames);
    }
    f.drawCalls = r.stats().drawCalls;
    f.batches = r.stats().batches;
    f.vertices = r.stats().vertices;
    return f;
}

void Print(const char* scene, int characters, const Figures& f, const Figures& empty) {
    std::printf(
        "%-8s %2d characters  frame %8.0f us  cpu draw %7.0f us  draw calls %3d  batches %2zu  vertices %6zu"
        "  frame_vs_empty %.2f\n",
        scene, characters, f.frameUs, f.drawUs, f.drawCalls, f.batches, f.vertices,
        f.frameUs / empty.frameUs);
}

int Run(orva::front::GlSceneRenderer& renderer, int frames) {
    RegisterEngineTypes();  // what the maps name, as a program's start-up registers it
    const char* content = ORVA_SOURCE_DIR "/content";
    Figures empty;
    {
        World world(WorldOptions{"empty", 1, 0.02f, false});
        World::Scope scope(world);
        Assets::Of(world).SetContentRoot(content);
        world.CreateGameObject("Lighting")->AddComponent<SceneLighting>();  // the sky is still drawn
        AddCamera(world);
        empty = Measure(world, renderer, frames);
        Print("empty", 0, empty, empty);
    }
    for (const char* map : {"Harbor", "Citadel"}) {
        for (int characters : {1, 16}) {
            World world(WorldOptions{map, 1, 0.02f, false});
            World::Scope scope(world);
            Assets::Of(world).SetContentRoot(content);
            // Only the level is wanted: the match components of the map are not linked into the benchmark.
            world.log().ClearSinks();
            if (!SceneManager::LoadSceneNow(world, map))
                return std::fprintf(stderr, "cannot load %s\n", map), 1;
            AddCamera(world);
            for (int i = 0; i < characters; ++i)
                AddCharacter(world, {float(i % 8) * 2.5f - 9, 1.0f, float(i / 8) * 3 - 6},
                             i % 2 ? Color{0.25f, 0.81f, 0.31f, 1} : Color{0.18f, 0.42f, 1.0f, 1});
            Print(map, characters, Measure(world, renderer, frames), empty);
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    if (!glfwInit()) return std::fprintf(stderr, "no window system (run under xvfb-run)\n"), 1;
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    GLFWwindow* window = glfwCreateWindow(kWidth, kHeight, "bench", nullptr, nullptr);
    if (!window) return std::fprintf(stderr, "no OpenGL 3.3 context\n"), glfwTerminate(), 1;
    glfwMakeContextCurrent(window);
    std::printf("renderer: %s, %dx%d, best of 5 trials of %d frames\n",
                reinterpret_cast<const char*>(glGetString(GL_RENDERER)), kWidth, kHeight, frames);
    int result = 1;
    {
        orva::front::GlSceneRenderer renderer;
        std::string error;
        if (!renderer.Init(&error))
            std::fprintf(stderr, "%s\n", error.c_str());
        else
            result = Run(renderer, frames);
    }
    glfwDestroyWindow(window);
    glfwTerminate();
    return result;
}
