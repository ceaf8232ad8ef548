/*
 * Keeps the pointers pressed on its control in the helper's ActiveIgnoreTouches from press to
 * release. GetUsableTouch leaves these ids out when it picks the finger for the view, and
 * vg_DesktopInput looks for the mouse among them.
 */
#include "game/controls/vg_TouchBloquer.h"

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/reflect/Registry.h"
#include "game/controls/vg_TouchHelper.h"

namespace orva::game {

void vg_TouchBloquer::OnPointerDown(engine::ui::PointerEventData& e) {
    vg_TouchHelper* h = vg_TouchHelper::Instance();
    if (!h) return;
    std::vector<int>& list = h->ActiveIgnoreTouches;
    // Each id is listed at most once, so the single erase on release frees it completely.
    if (std::find(list.begin(), list.end(), e.pointerId) != list.end()) {
        engine::Log::Warning("Touch " + std::to_string(e.pointerId) +
                             " is already in the list of active touches to ignore!");
        return;
    }
    list.push_back(e.pointerId);
}

void vg_TouchBloquer::OnPointerUp(engine::ui::PointerEventData& e) {
    vg_TouchHelper* h = vg_TouchHelper::Instance();
    if (!h) return;
    std::vector<int>& list = h->ActiveIgnoreTouches;
    auto it = std::find(list.begin(), list.end(), e.pointerId);
    // An id can be absent at release, for example when vg_TouchHelper::Awake cleared the list
    // while the finger was down.
    if (it == list.end()) {
        engine::Log::Warning("Touch " + std::to_string(e.pointerId) +
                             " is not in the list of active touches to ignore!");
        return;
    }
    list.erase(it);
}

void vg_TouchBloquer::Bind() {
    reflect::Register<vg_TouchBloquer>("vg_TouchBloquer").base<engine::Component>();
}

}  // namespace orva::game
