// MenuProbe.h -- a component whose registered methods record the UI calls they receive.
#pragma once

#include <string>
#include <vector>

#include "engine/core/World.h"
#include "engine/reflect/Registry.h"

namespace orva::engine::ui::testing {

// Stands in for game code as the target of UI events: the handlers, registered under their names
// by Register, append their name and argument to one shared list, so a test can compare which
// calls arrived and in what order.
class MenuProbe : public Component {
  public:
    std::vector<std::string> calls;
    void OnPlay(int arg) { calls.push_back("OnPlay " + std::to_string(arg)); }
    void OnQuit() { calls.push_back("OnQuit"); }
    void OnToggle(bool on) { calls.push_back(std::string("OnToggle ") + (on ? "true" : "false")); }
    // The cast cuts toward zero, so 7.55 is recorded as 7 and 8.0 as 8.
    void OnVolume(float v) { calls.push_back("OnVolume " + std::to_string(static_cast<int>(v))); }
    void OnRegion(int index) { calls.push_back("OnRegion " + std::to_string(index)); }
    void OnName(std::string name) { calls.push_back("OnName " + name); }

    static void Register() {
        // The static initialiser runs once per process, so fixtures can call Register again
        // without registering the type twice.
        static const bool once = [] {
            reflect::Register<MenuProbe>("MenuProbe")
                .base<Component>()
                .method("OnPlay", &MenuProbe::OnPlay)
                .method("OnQuit", &MenuProbe::OnQuit)
                .method("OnToggle", &MenuProbe::OnToggle)
                .method("OnVolume", &MenuProbe::OnVolume)
                .method("OnRegion", &MenuProbe::OnRegion)
                .method("OnName", &MenuProbe::OnName);
            return true;
        }();
        (void)once;
    }
};

}  // namespace orva::engine::ui::testing
