/*
 * Keeps one quit request and exit code per world; repeated requests are logged once, but the
 * latest exit code wins.
 */
#include "engine/input/Application.h"

#include "engine/core/World.h"

namespace orva::engine {

Application& Application::Of(World& world) {
    return world.Static<Application>();
}

Application& Application::Current() {
    return WorldStatic<Application>::Get();
}

void Application::Quit(int exitCode) {
    if (!quitRequested_) Log::Info("Application: quit requested");
    quitRequested_ = true;
    exitCode_ = exitCode;
}

}  // namespace orva::engine
