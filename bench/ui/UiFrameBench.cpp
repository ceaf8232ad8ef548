// Per-frame cost of the UI step: fitting, layout and touch routing over a scrolled list of rows.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "engine/EngineTypes.h"
#include "engine/core/World.h"
#include "engine/input/Display.h"
#include "engine/input/Input.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/ContentSizeFitter.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/VerticalLayoutGroup.h"

namespace {

// The types scenes and templates name, registered as a program's start-up does.
[[maybe_unused]] const bool kTypesRegistered = (orva::engine::RegisterEngineTypes(), true);

using namespace orva::engine;
using namespace orva::engine::ui;

struct Menu {
    World world{WorldOptions{"bench", 1, 0.02f, false}};
    GameObject* canvas = nullptr;

    explicit Menu(int rows) {
        Display::Of(world).SetResolution(1280, 720);
        EventSystem::Of(world);
        canvas = CreateUiObject(world, "Canvas");
        canvas->AddComponent<Canvas>();
        GameObject* view = CreateUiObject(world, "List", canvas->transform());
        static_cast<RectTransform*>(view->transform())->setSizeDelta({400, 600});
        view->AddComponent<Image>();
        view->AddComponent<RectMask2D>();
        auto* scroll = view->AddComponent<ScrollRect>();
        GameObject* content = CreateUiObject(world, "Content", view->transform());
        auto* crt = static_cast<RectTransform*>(content->transform());
        crt->setAnchors({0, 1}, {1, 1});
        crt->setPivot({0.5f, 1});
        content->AddComponent<VerticalLayoutGroup>()->childControlWidth = true;
        content->AddComponent<ContentSizeFitter>()->verticalFit = FitMode::PreferredSize;
        scroll->content = crt;
        for (int i = 0; i < rows; ++i) {
            GameObject* row = CreateUiObject(world, "Row" + std::to_string(i), content->transform());
            static_cast<RectTransform*>(row->transform())->setSizeDelta({100, 30});
            row->AddComponent<Image>();
            row->AddComponent<Button>();
            GameObject* label = CreateUiObject(world, "Label", row->transform());
            static_cast<RectTransform*>(label->transform())->StretchToParent();
            label->AddComponent<Text>()->setText("<b>Room</b> " + std::to_string(i));
        }
        world.Frame(1.0f / 60);
    }

    // One frame with a finger dragging the list up and down.
    void Frame(int i) {
        Input& in = Input::Of(world);
        if (i % 60 == 0)
            in.BeginTouch(0, {640, 360});
        else if (i % 60 == 59)
            in.EndTouch(0);
        else
            in.MoveTouch(0, {640, 360.0f + ((i / 60) % 2 ? -1.0f : 1.0f) * static_cast<float>(i % 60) * 4});
        world.Frame(1.0f / 60);
    }
};

double SecondsPerFrame(Menu& m, int frames) {
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) m.Frame(i);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / frames;
}

// The baseline is the same world with the canvas switched off: the same objects, no UI work.
void BM_UiFrame(benchmark::State& state) {
    int rows = static_cast<int>(state.range(0));
    Menu ui(rows), plain(rows);
    plain.canvas->SetActive(false);
    double uiSeconds = 0, plainSeconds = 0;
    int rounds = 0;
    for (auto _ : state) {
        uiSeconds += SecondsPerFrame(ui, 120);
        plainSeconds += SecondsPerFrame(plain, 120);
        ++rounds;
    }
    state.counters["ui_frame_us"] = uiSeconds / rounds * 1e6;
    state.counters["vs_ui_off"] = plainSeconds > 0 ? uiSeconds / plainSeconds : 0;
}
BENCHMARK(BM_UiFrame)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
