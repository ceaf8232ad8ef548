// Per-frame cost of building the triangles the window uploads: a map of collider shapes and a
// menu of images and rich texts, each against a copy of the same number of finished vertices.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/EngineTypes.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/input/Display.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/Collider.h"
#include "engine/render/SceneGeometry.h"
#include "engine/render/UiGeometry.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

namespace {

// The types scenes and templates name, registered as a program's start-up does.
[[maybe_unused]] const bool kTypesRegistered = (orva::engine::RegisterEngineTypes(), true);

using namespace orva::engine;
using Clock = std::chrono::steady_clock;

// Lays the boxes out as a grid of twenty per row with three units between neighbours, so no two
// share a position: box 45 lands at x = 15, z = 6.
void BuildMap(World& world, int boxes, int capsules) {
    for (int i = 0; i < boxes; ++i) {
        GameObject* go = world.CreateGameObject("Box" + std::to_string(i));
        go->transform()->setPosition({float(i % 20) * 3, 0, float(i / 20) * 3});
        // The vertical size cycles through 1, 2 and 3, so neighbouring boxes differ.
        go->AddComponent<BoxCollider>()->size = {2, 1 + float(i % 3), 2};
    }
    // The capsules are given no position; only their number matters to the triangle count.
    for (int i = 0; i < capsules; ++i)
        world.CreateGameObject("Player" + std::to_string(i))->AddComponent<CapsuleCollider>();
}

// Each row is one image with one text stretched over it, so 30 rows give 30 images and 30 texts to
// build.
void BuildMenu(World& world, int rows) {
    Display::Of(world).SetResolution(1280, 720);
    ui::EventSystem::Of(world);
    GameObject* canvas = ui::CreateUiObject(world, "Canvas");
    canvas->AddComponent<ui::Canvas>();
    for (int i = 0; i < rows; ++i) {
        GameObject* row = ui::CreateUiObject(world, "Row", canvas->transform());
        auto* rt = static_cast<ui::RectTransform*>(row->transform());
        rt->setSizeDelta({400, 20});
        // A step of 22 for rows 20 high leaves a gap of 2: row 0 sits at -300 and row 29 at 338.
        rt->setAnchoredPosition({0, float(i) * 22 - 300});
        row->AddComponent<ui::Image>()->color = Color{0.2f, 0.3f, 0.4f, 0.9f};
        GameObject* label = ui::CreateUiObject(world, "Label", row->transform());
        static_cast<ui::RectTransform*>(label->transform())->StretchToParent();
        label->AddComponent<ui::Text>()->setText("<b>Room</b> " + std::to_string(i) +
                                                 " <color=#FFCC00FF>TDM</color> Harbor 4/8");
    }
    // One frame runs once the tree is complete, so the measurement starts from a world that has
    // been updated.
    world.Frame(1.0f / 60);
}

// Best of several interleaved trials (noise only ever adds time), in microseconds per frame.
template <class Build, class Copy>
void Compare(const char* name, Build build, Copy copy, int frames) {
    // Larger than a real timing, so the first trial replaces both values.
    double best = 1e30, bestBase = 1e30;
    for (int trial = 0; trial < 7; ++trial) {
        auto t0 = Clock::now();
        for (int f = 0; f < frames; ++f) build();
        // The middle timestamp ends the build loop and starts the copy loop, so both halves of a
        // trial run back to back under similar machine conditions.
        auto t1 = Clock::now();
        for (int f = 0; f < frames; ++f) copy();
        auto t2 = Clock::now();
        best = std::min(best, std::chrono::duration<double, std::micro>(t1 - t0).count() / frames);
        bestBase = std::min(bestBase, std::chrono::duration<double, std::micro>(t2 - t1).count() / frames);
    }
    std::printf("%-6s build %8.1f us/frame  copy %8.1f us/frame  build_vs_copy %.1f\n", name, best, bestBase,
                best / bestBase);
}

}  // namespace

int main() {
    {
        World world(WorldOptions{"map", 1, 0.02f, false});
        // Declared after the world, so the scope ends before the world is destroyed.
        World::Scope scope(world);
        BuildMap(world, 400, 16);
        std::vector<ShapeVertex> out, finished, copy;
        // Built once outside the timing; it supplies both the vertex count and the source of the
        // copy baseline.
        BuildSceneGeometry(world, finished);
        std::printf("map: %zu vertices\n", finished.size());
        Compare(
            "map",
            [&] {
                // Clearing keeps the vector's capacity, so later frames reuse its memory just as
                // the baseline's assign does.
                out.clear();
                BuildSceneGeometry(world, out);
            },
            [&] { copy.assign(finished.begin(), finished.end()); }, 200);
    }
    {
        // The map's world ended with its block, so it is gone before this one is made.
        World world(WorldOptions{"menu", 1, 0.02f, false});
        World::Scope scope(world);
        BuildMenu(world, 30);
        std::vector<UiVertex> out, finished, copy;
        BuildUiGeometry(world, finished);
        std::printf("menu: %zu vertices\n", finished.size());
        Compare(
            "menu",
            [&] {
                out.clear();
                BuildUiGeometry(world, out);
            },
            [&] { copy.assign(finished.begin(), finished.end()); }, 200);
    }
    return 0;
}
