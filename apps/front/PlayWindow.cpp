/*
 * Opens a window with an OpenGL 3.3 context and runs a world in it until the window closes, the
 * game quits, a script ends or a frame limit is reached. Window events arrive through callbacks
 * during polling and are turned into the world's input before that frame is simulated; the frame
 * is then drawn, captured if asked, and shown. Counted and scripted runs use a fixed time step,
 * free runs the measured one. Teardown order matters: the audio backend and the callbacks' state
 * are let go before the window is destroyed.
 */
#include "apps/front/PlayWindow.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "apps/front/FrontInput.h"
#include "apps/front/GlRenderer.h"
#include "apps/front/PlayScript.h"
#include "apps/front/ShotReport.h"
#include "engine/audio/Audio.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/OpenAlDevice.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/input/Application.h"
#include "engine/input/Display.h"
#include "engine/input/Input.h"
#include "engine/render/Camera.h"
#include "engine/ui/EventSystem.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace orva::front {
namespace {

// Used for counted and scripted runs, and for simulating while the window is minimised.
constexpr float kFixedFrameSeconds = 1.0f / 60.0f;

// What the window callbacks reach through the window's user pointer.
struct WindowState {
    engine::Input* input = nullptr;
    PointerFeed* pointer = nullptr;
    bool locked = false;
    bool haveLast = false;
    double lastX = 0, lastY = 0;
};

// Nothing once the loop has ended: events that arrive while the window closes are dropped.
WindowState* StateOf(GLFWwindow* w) {
    return static_cast<WindowState*>(glfwGetWindowUserPointer(w));
}

void OnKey(GLFWwindow* w, int key, int, int action, int) {
    if (!StateOf(w)) return;
    WindowState& s = *StateOf(w);
    const auto code = KeyFromGlfw(key);
    // Key state follows real presses and releases only, so auto-repeat does not look like new
    // presses to the game. The text edits below accept repeats as well, so holding Backspace keeps
    // deleting.
    if (code && action == GLFW_PRESS) s.input->PressKey(*code);
    if (code && action == GLFW_RELEASE) s.input->ReleaseKey(*code);
    if (action == GLFW_PRESS || action == GLFW_REPEAT) {
        // Text fields read edits from the typed string, not from key state.
        if (key == GLFW_KEY_BACKSPACE) s.input->TypeText("\b");
        if (key == GLFW_KEY_ENTER || key == GLFW_KEY_KP_ENTER) s.input->TypeText("\n");
    }
}

void OnChar(GLFWwindow* w, unsigned codepoint) {
    // Codepoints that encode to nothing are dropped. Backspace and Enter do not come this way,
    // which is why OnKey types them.
    if (std::string text = EncodeUtf8(codepoint); StateOf(w) && !text.empty())
        StateOf(w)->input->TypeText(text);
}

void OnCursor(GLFWwindow* w, double x, double y) {
    if (!StateOf(w)) return;
    WindowState& s = *StateOf(w);
    int ww = 0, wh = 0, fw = 0, fh = 0;
    // Cursor positions come in window units, which differ from framebuffer pixels on scaled
    // displays, so the conversion needs both sizes.
    glfwGetWindowSize(w, &ww, &wh);
    glfwGetFramebufferSize(w, &fw, &fh);
    if (s.locked && s.haveLast) {
        // Both ends are converted before subtracting, so the motion is in the same pixels and axes
        // as an absolute position. A first event with no earlier position falls through both
        // branches and is just recorded.
        const engine::Vector2 a = CursorToScreen(s.lastX, s.lastY, ww, wh, fw, fh);
        const engine::Vector2 b = CursorToScreen(x, y, ww, wh, fw, fh);
        s.pointer->MovedBy(b - a);
    } else if (!s.locked) {
        s.pointer->MovedTo(CursorToScreen(x, y, ww, wh, fw, fh));
    }
    s.lastX = x, s.lastY = y, s.haveLast = true;
}

void OnButton(GLFWwindow* w, int button, int action, int) {
    // Buttons 0 to 2 are GLFW's left, right and middle; extra mouse buttons are ignored.
    if (button < 0 || button > 2 || !StateOf(w)) return;
    if (action == GLFW_PRESS) StateOf(w)->pointer->Pressed(button);
    if (action == GLFW_RELEASE) StateOf(w)->pointer->Released(button);
}

void OnScroll(GLFWwindow* w, double dx, double dy) {
    if (StateOf(w)) StateOf(w)->input->Scroll({static_cast<float>(dx), static_cast<float>(dy)});
}

void OnFocus(GLFWwindow* w, int focused) {
    if (!focused && StateOf(w)) StateOf(w)->pointer->FocusLost();
}

void OnGlfwError(int code, const char* text) {
    std::fprintf(stderr, "orva play: window system error %d: %s\n", code, text ? text : "");
}

// Follows the game's cursor wishes: a locked cursor is hidden and reports relative motion.
void ApplyCursorMode(GLFWwindow* window, WindowState& s) {
    // Locking takes priority over visibility: a game that locks the cursor and leaves it visible
    // still gets the disabled mode.
    const bool locked = s.input->cursorLockState() == engine::CursorLockMode::Locked;
    const int mode = locked                     ? GLFW_CURSOR_DISABLED
                     : s.input->cursorVisible() ? GLFW_CURSOR_NORMAL
                                                : GLFW_CURSOR_HIDDEN;
    // Sets the mode only when it differs, as this runs on each drawn frame. OnCursor reads
    // s.locked at the next poll, so the switch between absolute and relative motion takes effect
    // there.
    if (glfwGetInputMode(window, GLFW_CURSOR) != mode) glfwSetInputMode(window, GLFW_CURSOR, mode);
    s.locked = locked;
}

// The player hears from where the drawn view is seen from.
void FollowCamera(engine::World& world) {
    // Without a camera the listener stays where it was last put. Loop calls this before
    // world.Frame, so the listener holds the camera's pose as the frame begins.
    if (engine::Camera* camera = engine::SelectCamera(world)) {
        const engine::Transform* t = camera->transform();
        engine::Audio::Of(world).SetListener(t->position(), t->forward(), t->up());
    }
}

// Sound through the default output device; without one (a headless machine, CI) the null device
// stays and the game runs silent.
void OpenSound(engine::World& world) {
    std::string why;
    if (auto device = engine::OpenAlDevice::Open(&why)) {
        std::printf("sound: %s\n", device->deviceName().c_str());
        engine::Audio::Of(world).SetBackend(std::move(device));
    } else {
        std::printf("sound: %s, playing silently\n", why.c_str());
    }
}

// Holds the frame to the game's target rate (on top of vsync, which caps it at the display's).
void PaceFrame(int targetFrameRate, double frameStart) {
    // Zero or less means no limit.
    if (targetFrameRate <= 0) return;
    const double budget = 1.0 / targetFrameRate;
    // At a target of 60 the budget is about 16.7 ms; a frame that took 10 ms sleeps for the other
    // 6.7. Remainders of a millisecond or less are not slept, and a late frame is not made up for
    // later.
    const double left = frameStart + budget - glfwGetTime();
    if (left > 0.001) std::this_thread::sleep_for(std::chrono::duration<double>(left));
}

GLFWwindow* OpenWindow(const WindowOptions& o) {
    // GLFW applies hints to windows created afterwards, so they must come before the create call.
    // macOS gives a core context this new only when it is also forward compatible.
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    glfwWindowHint(GLFW_RESIZABLE, GLFW_TRUE);
    // GLFW refuses sizes below 1, so a zero or negative option is raised to 1.
    return glfwCreateWindow(std::max(o.width, 1), std::max(o.height, 1), o.title.c_str(), nullptr, nullptr);
}

void InstallCallbacks(GLFWwindow* window, WindowState& state) {
    // Set before the callbacks are installed, so the first event already finds its state. The
    // state must outlive the callbacks' use of it, or the pointer be cleared first.
    glfwSetWindowUserPointer(window, &state);
    glfwSetKeyCallback(window, OnKey);
    glfwSetCharCallback(window, OnChar);
    glfwSetCursorPosCallback(window, OnCursor);
    glfwSetMouseButtonCallback(window, OnButton);
    glfwSetScrollCallback(window, OnScroll);
    glfwSetWindowFocusCallback(window, OnFocus);
}

// The screenshot a script asked for, with its description beside it; false when it cannot be written.
bool WriteScriptShot(PlayScript& script, engine::World& world, const GlRenderer& renderer, int width,
                     int height) {
    // Taking the request clears it, so one script step writes one picture. Having none is the
    // usual case and counts as success.
    const auto shot = script.TakeScreenshotRequest();
    if (!shot) return true;
    // Waits for the drawing to complete before the pixels are read. This happens before the swap,
    // after which the back buffer's contents are undefined.
    glFinish();
    std::string error;
    if (!WritePng(*shot, width, height, renderer.ReadPixels(width, height), &error))
        return std::fprintf(stderr, "orva play: %s\n", error.c_str()), false;
    const std::string report = DescribeFrame(world, renderer.scene().drawList(), width, height);
    // The description goes to the full name plus ".json", so hud.png gets hud.png.json. If that
    // file cannot be opened it is skipped, and the picture alone decides the result.
    if (FILE* f = std::fopen((shot->string() + ".json").c_str(), "wb")) {
        std::fwrite(report.data(), 1, report.size(), f);
        std::fclose(f);
    }
    std::printf("screenshot: %s (%dx%d)\n", shot->string().c_str(), width, height);
    return true;
}

int Loop(GLFWwindow* window, engine::World& world, const WindowOptions& o) {
    std::string error;
    // Declared first so that it is destroyed last of these locals, yet still inside Loop, where
    // the context made current by RunWindow exists.
    GlRenderer renderer;
    if (!renderer.Init(&error)) return std::fprintf(stderr, "orva play: %s\n", error.c_str()), 1;

    engine::Input& input = engine::Input::Of(world);
    engine::ui::EventSystem& events = engine::ui::EventSystem::Of(world);
    if (o.emulateTouch) events.routeMouse = false;  // the finger reaches the widgets instead
    PointerFeed pointer(input, o.emulateTouch);
    OpenSound(world);
    // The device goes before the window does; the world's clips outlive it either way.
    struct Silence {
        engine::World& world;
        ~Silence() { engine::Audio::Of(world).SetBackend(nullptr); }
    } silence{world};
    WindowState state{&input, &pointer};
    InstallCallbacks(window, state);
    // state is a local of Loop, but the window lives on until RunWindow destroys it. Clearing the
    // pointer makes StateOf return null, and the callbacks then do nothing.
    struct Detach {
        GLFWwindow* window;
        ~Detach() { glfwSetWindowUserPointer(window, nullptr); }
    } detach{window};

    // A counted or scripted run steps fixed frames so its result does not depend on how fast the
    // machine draws.
    const bool counted = o.frames > 0 || o.script;
    double last = glfwGetTime();
    int width = 0, height = 0;
    // A frame limit of zero or less means none. Minimised passes count towards the limit too,
    // since continue still advances frame.
    for (int64_t frame = 0; !glfwWindowShouldClose(window) && (o.frames <= 0 || frame < o.frames); ++frame) {
        // The callbacks run inside this call, so real input is in place before the script and the
        // world step, and belongs to this frame.
        glfwPollEvents();
        glfwGetFramebufferSize(window, &width, &height);
        if (width < 1 || height < 1) {  // minimised: keep simulating, nothing to draw into
            // With nothing to swap, no vsync holds the loop back; waiting up to 50 ms for an event
            // keeps it from spinning. The script is not advanced here, as its steps may need a
            // drawn frame.
            glfwWaitEventsTimeout(0.05);
            if (o.beforeFrame) o.beforeFrame(kFixedFrameSeconds);
            world.Frame(kFixedFrameSeconds);
            continue;
        }
        // Comes before the script and the world step, because both may turn positions into pixels
        // by this size.
        engine::Display::Of(world).SetResolution(width, height);
        const double now = glfwGetTime();
        const float dt = counted ? kFixedFrameSeconds : static_cast<float>(now - last);
        if (o.beforeFrame) o.beforeFrame(dt);
        if (o.script) o.script->BeforeFrame(world, dt);
        FollowCamera(world);
        world.Frame(dt);
        last = now;
        // Leaves before drawing, so the frame in which the game asked to quit is not shown.
        if (engine::Application::Of(world).quitRequested()) break;
        // After world.Frame, so a lock or release the game asked for in this frame applies before
        // the next events are polled.
        ApplyCursorMode(window, state);
        renderer.Draw(world, width, height);
        // Handed over after drawing, so the script's next BeforeFrame looks at this frame.
        if (o.script) o.script->SetView(&renderer.scene().drawList(), width, height);
        if (o.script && !WriteScriptShot(*o.script, world, renderer, width, height)) return 1;
        // With a limit of 120 the picture is taken at frame 119, the last one. A run that ends
        // earlier takes none.
        if (counted && frame + 1 == o.frames && !o.screenshot.empty()) {
            glFinish();
            if (!WritePng(o.screenshot, width, height, renderer.ReadPixels(width, height), &error))
                return std::fprintf(stderr, "orva play: %s\n", error.c_str()), 1;
            std::printf("screenshot: %s (%dx%d)\n", o.screenshot.string().c_str(), width, height);
        }
        glfwSwapBuffers(window);
        // Counted and scripted runs are not paced, as their time step does not depend on the
        // clock.
        if (!counted) PaceFrame(engine::Display::Of(world).targetFrameRate(), now);
        // Tested after drawing, so a script that finishes or fails in this frame still has it
        // shown.
        if (o.script && o.script->finished()) break;
    }
    // A failed script decides the exit code before the game's own code is looked at.
    if (o.script && o.script->failed())
        return std::fprintf(stderr, "orva play: %s\n", o.script->failure().c_str()), 1;
    // Steps left over count as a failure unless the game itself asked to quit; in that case its
    // exit code stands.
    if (o.script && !o.script->finished() && !engine::Application::Of(world).quitRequested())
        return std::fprintf(stderr, "orva play: the window closed before the script ended\n"), 1;
    return engine::Application::Of(world).exitCode();
}

}  // namespace

bool WritePng(const std::filesystem::path& file, int width, int height,
              const std::vector<unsigned char>& rgba, std::string* error) {
    // The buffer must hold exactly four bytes a pixel: 640 by 360 needs 921600. Casting width
    // first makes the whole product size_t, so large images do not overflow int.
    if (width < 1 || height < 1 || rgba.size() != static_cast<size_t>(width) * height * 4) {
        if (error) *error = "no image to write";
        return false;
    }
    // Written beside the target and renamed, so a failed write never leaves half a file.
    const std::filesystem::path partial = file.string() + ".partial";
    if (!stbi_write_png(partial.string().c_str(), width, height, 4, rgba.data(), width * 4)) {
        if (error) *error = "cannot write " + file.string();
        return false;
    }
    std::error_code ec;
    std::filesystem::rename(partial, file, ec);
    if (ec) {
        // Reuses ec, so the outcome of the removal is ignored; the error reported is the failed
        // rename.
        std::filesystem::remove(partial, ec);
        if (error) *error = "cannot write " + file.string();
        return false;
    }
    return true;
}

int RunWindow(engine::World& world, const WindowOptions& o) {
    // Allowed before glfwInit, and set first so that a failing init also prints its reason.
    glfwSetErrorCallback(OnGlfwError);
    if (!glfwInit()) return std::fprintf(stderr, "orva play: no window system (is DISPLAY set?)\n"), 1;
    GLFWwindow* window = OpenWindow(o);
    if (!window) {
        glfwTerminate();
        return std::fprintf(stderr, "orva play: cannot open a window with OpenGL 3.3 core\n"), 1;
    }
    glfwMakeContextCurrent(window);
    // Runs with a frame limit turn vsync off and go as fast as they can draw. A script without a
    // limit keeps it, although its time step is fixed.
    glfwSwapInterval(o.frames > 0 ? 0 : 1);
    // Stays 1 when the driver is too old and Loop is not entered.
    int result = 1;
    // The version is major times ten plus minor, so 3.3 is 33. The query needs a current context,
    // hence its place after glfwMakeContextCurrent.
    if (epoxy_gl_version() < 33) {
        std::fprintf(stderr, "orva play: the OpenGL driver offers %d.%d, not 3.3\n", epoxy_gl_version() / 10,
                     epoxy_gl_version() % 10);
    } else {
        result = Loop(window, world, o);
    }
    glfwDestroyWindow(window);
    glfwTerminate();
    return result;
}

}  // namespace orva::front
