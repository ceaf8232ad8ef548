/*
 * Measures the frame rate over short stretches of real time and writes it to a text label on its
 * own canvas. Ensure finds or builds the one counter of the current world, and SetShown goes
 * through it before switching the object on or off. Update then counts frames until a sample is
 * long enough, writes the rate and starts again. The frame count and start time are shared by
 * SetShown and Update, with a negative start meaning that no sample has begun.
 */
#include "game/core/vg_FrameRateCounter.h"

#include <cmath>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/reflect/Registry.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Text.h"
#include "game/core/PropertiesKeys.h"
#include "game/core/vg_GameData.h"

namespace orva::game {

void vg_FrameRateCounter::Bind() {
    reflect::Register<vg_FrameRateCounter>("vg_FrameRateCounter")
        .base<engine::Component>()
        .field("SampleSeconds", &vg_FrameRateCounter::SampleSeconds);
}

vg_FrameRateCounter* vg_FrameRateCounter::Ensure() {
    engine::World* w = engine::World::Current();
    if (!w) return nullptr;
    // This has to find a hidden counter too, or SetShown would build a second canvas when asked to
    // bring the first one back.
    if (auto* existing = w->FindObjectOfType<vg_FrameRateCounter>(true)) return existing;
    engine::GameObject* root = engine::ui::CreateUiObject(*w, "FrameRateCanvas");
    auto* canvas = root->AddComponent<engine::ui::Canvas>();
    canvas->referenceResolution = {1280, 720};
    canvas->sortingOrder = 1000;  // above every screen
    engine::GameObject* go = engine::ui::CreateUiObject(*w, "FrameRateText", root->transform());
    auto* rt = static_cast<engine::ui::RectTransform*>(go->transform());
    rt->setAnchors({1, 1}, {1, 1});
    rt->setPivot({1, 1});
    rt->setSizeDelta({160, 32});
    rt->setAnchoredPosition({-8, -4});
    auto* text = go->AddComponent<engine::ui::Text>();
    text->fontSize = 18;
    text->alignment = engine::ui::TextAnchor::UpperRight;
    text->color = engine::Color(1, 1, 0.4f, 1);
    auto* counter = root->AddComponent<vg_FrameRateCounter>();
    counter->label_ = text;
    w->DontDestroyOnLoad(root);
    const vg_GameData* data = vg_GameData::Instance();
    // The default applies only while no choice is stored; without game data it is false.
    root->SetActive(PropertiesKeys::GetBoolPrefs(PropertiesKeys::FrameRate,
                                                 data && data->DefaultSettings.DefaultShowFrameRate));
    return counter;
}

void vg_FrameRateCounter::SetShown(bool shown) {
    if (vg_FrameRateCounter* c = Ensure()) {
        c->gameObject()->SetActive(shown);
        // Restarting the sample keeps the time spent hidden from dragging down the first rate
        // shown.
        c->frames_ = 0, c->sampleStart_ = -1;
    }
}

void vg_FrameRateCounter::Update() {
    const double now = world().time().realtimeSinceStartup();
    if (sampleStart_ < 0) sampleStart_ = now;
    ++frames_;
    const double elapsed = now - sampleStart_;
    // The second test prevents a division by zero when SampleSeconds is zero or negative.
    if (elapsed < SampleSeconds || elapsed <= 0) return;
    // For example, 31 frames in 0.52 seconds is 59.6, shown as 60 FPS.
    if (auto* t = label_.get())
        t->setText(std::to_string(static_cast<int>(std::lround(frames_ / elapsed))) + " FPS");
    frames_ = 0, sampleStart_ = now;
}

}  // namespace orva::game
