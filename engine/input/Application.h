// Application.h -- the running program as a world sees it: a game asks it to quit, the front end obeys.
#pragma once

#include <string>

namespace orva::engine {

class World;

class Application {
  public:
    static Application& Of(World& world);
    static Application& Current();

    // Asks the front end to close after the current frame (headless runs read it too).
    void Quit(int exitCode = 0);
    bool quitRequested() const { return quitRequested_; }
    int exitCode() const { return exitCode_; }

  private:
    bool quitRequested_ = false;
    int exitCode_ = 0;
};

}  // namespace orva::engine
