// PlayWindow.h -- the desktop window: pumps window input into a world, runs its frames and draws
// them, optionally stopping after a number of frames with a screenshot.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace orva::engine {
class World;
}

namespace orva::front {

class PlayScript;

struct WindowOptions {
    std::string title = "Orva";
    int width = 1280, height = 720;    // window size in screen units
    int64_t frames = 0;                // 0: until the window is closed
    std::filesystem::path screenshot;  // written after the last frame when frames > 0
    bool emulateTouch = false;         // the left button is finger 0 (and the mouse reaches no widget)
    std::function<void(float seconds)> beforeFrame;  // e.g. services embedded in the process
    PlayScript* script = nullptr;  // scripted input: fixed frames until it ends; 1 when it fails
};

// Runs the world in a window (the world must be current). 0 on a normal end; 1, with the reason on
// standard error, when no window or GL 3.3 context can be had or the screenshot cannot be written.
int RunWindow(engine::World& world, const WindowOptions& options);

// Writes top-down RGBA rows as a PNG; false with error set.
bool WritePng(const std::filesystem::path& file, int width, int height,
              const std::vector<unsigned char>& rgba, std::string* error);

}  // namespace orva::front
