/*
 * Runs the layout editor over the UIDrag pieces found below mobileControl. Start collects them and
 * either loads their stored positions or, on a first run, stores the defaults; the editor's
 * operations then walk the same list.
 */
#include "game/controls/UICustomizer.h"

#include "engine/core/Log.h"
#include "engine/reflect/Registry.h"
#include "game/core/Prefs.h"

namespace orva::game {

namespace {
constexpr std::string_view kFirstTimeKey = "forFirstTime";
}

void UICustomizer::ResetData() {
    for (auto& b : buttons)
        if (b) b->ResetUI();
}

void UICustomizer::SaveData() {
    for (auto& b : buttons)
        if (b) b->SaveData();
}

void UICustomizer::LoadData() {
    for (auto& b : buttons)
        if (b) b->LoadUI();
}

void UICustomizer::Start() {
    buttons.clear();
    if (mobileControl)
        for (UIDrag* d : mobileControl->GetComponentsInChildren<UIDrag>()) buttons.emplace_back(d);
    firstTime = Prefs::GetInt(kFirstTimeKey, 0);
    if (firstTime != 0) {
        LoadData();
        engine::Log::Info("ControlDataLoaded");
        return;
    }
    ResetData();
    // The defaults are stored at once because LoadUI and ControlButton read 0 for a missing value.
    SaveData();
    engine::Log::Info("ControlReseted");
    // A non-zero marker sends the next Start down the loading branch.
    Prefs::SetInt(kFirstTimeKey, 1);
}

void UICustomizer::Bind() {
    reflect::Register<UICustomizer>("UICustomizer")
        .base<engine::Component>()
        .field("mobileControl", &UICustomizer::mobileControl)
        .method("ResetData", &UICustomizer::ResetData)
        .method("SaveData", &UICustomizer::SaveData)
        .method("LoadData", &UICustomizer::LoadData);
}

}  // namespace orva::game
