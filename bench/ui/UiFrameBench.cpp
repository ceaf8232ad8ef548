// Per-frame cost of the UI step: fitting, layout and touch routing over a scrolled list of rows.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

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

// The finger of frame i: down at the list's centre, dragged up or down for a second, lifted.
enum class Touch { Began, Moved, Ended };
Touch FingerAt(int i, float& y) {
    y = 360.0f + ((i / 60) % 2 ? -1.0f : 1.0f) * static_cast<float>(i % 60) * 4;
    if (i % 60 == 0) return y = 360, Touch::Began;
    if (i % 60 == 59) return Touch::Ended;
    return Touch::Moved;
}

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
        float y;
        switch (FingerAt(i, y)) {
            case Touch::Began: in.BeginTouch(0, {640, y}); break;
            case Touch::Moved: in.MoveTouch(0, {640, y}); break;
            case Touch::Ended: in.EndTouch(0); break;
        }
        world.Frame(1.0f / 60);
    }
};

// The baseline: the same screen kept by a minimal retained loop of plain rectangles, doing each frame what
// the UI step does for it: the drag scrolls the content, the content's height is the sum of its rows'
// (the fitter), each row and its label get their rectangles (the vertical layout, rows as wide as the
// list), and the finger is hit-tested against the rows inside the list's rectangle (the mask).
struct MinimalList {
    struct Rect {
        float x = 0, y = 0, w = 0, h = 0;
        bool Contains(float px, float py) const { return px >= x && px < x + w && py >= y && py < y + h; }
    };
    struct Row {
        Rect rect, label;
        float preferredHeight = 30;
        bool pressed = false;
    };
    std::vector<Row> rows;
    Rect view{440, 60, 400, 600};  // 400 x 600, centred on a 1280 x 720 screen
    float scroll = 0, lastY = 0;
    bool down = false;
    int presses = 0;

    explicit MinimalList(int n) : rows(static_cast<size_t>(n)) {}

    void Frame(int i) {
        float y;
        Touch t = FingerAt(i, y);
        if (t == Touch::Began) down = true, lastY = y;
        if (t == Touch::Moved && down) scroll += y - lastY, lastY = y;
        float height = 0;
        for (const Row& r : rows) height += r.preferredHeight;
        scroll = std::clamp(scroll, 0.0f, std::max(0.0f, height - view.h));
        float top = view.y + view.h + scroll;  // y grows upwards, as in the engine's rectangles
        Row* hit = nullptr;
        for (Row& r : rows) {
            top -= r.preferredHeight;
            r.rect = {view.x, top, view.w, r.preferredHeight};
            r.label = r.rect;
            r.pressed = false;
            if (down && view.Contains(640, y) && r.rect.Contains(640, y)) hit = &r;
        }
        if (hit) hit->pressed = true, ++presses;
        if (t == Touch::Ended) down = false;
        benchmark::DoNotOptimize(presses);
    }
};

template <class Screen>
double SecondsPerFrame(Screen& m, int frames) {
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) m.Frame(i);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / frames;
}

// The UI step's own cost is the frame with the canvas on less the same world with it off (the same
// objects, no UI work); its baseline is the minimal retained loop over the same rows.
void BM_UiFrame(benchmark::State& state) {
    int rows = static_cast<int>(state.range(0));
    Menu ui(rows), plain(rows);
    plain.canvas->SetActive(false);
    MinimalList minimal(rows);
    double uiSeconds = 0, plainSeconds = 0, minimalSeconds = 0;
    int rounds = 0;
    for (auto _ : state) {
        uiSeconds += SecondsPerFrame(ui, 120);
        plainSeconds += SecondsPerFrame(plain, 120);
        minimalSeconds += SecondsPerFrame(minimal, 120);
        ++rounds;
    }
    const double stepSeconds = std::max(0.0, uiSeconds - plainSeconds);
    state.counters["ui_frame_us"] = uiSeconds / rounds * 1e6;
    state.counters["ui_step_us"] = stepSeconds / rounds * 1e6;
    state.counters["minimal_loop_us"] = minimalSeconds / rounds * 1e6;
    state.counters["vs_minimal_retained_loop"] = minimalSeconds > 0 ? stepSeconds / minimalSeconds : 0;
    state.counters["vs_ui_off"] = plainSeconds > 0 ? uiSeconds / plainSeconds : 0;
}
BENCHMARK(BM_UiFrame)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
