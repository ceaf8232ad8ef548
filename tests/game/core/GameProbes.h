// GameProbes.h -- game components that record the ticks they receive, for dispatcher tests.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/core/World.h"
#include "game/core/vg_GameComponent.h"
#include "game/core/vg_UpdateManager.h"

namespace orva::game::testing {

using CallLog = std::vector<std::string>;

// Common recording; overrides no tick itself.
class Recorder : public vg_GameComponent {
  public:
    void Setup(CallLog* log, std::string label) { log_ = log, label_ = std::move(label); }
    std::function<void()> onTick;  // runs inside every recorded tick

  protected:
    void Record(const char* what) {
        if (log_) log_->push_back(label_ + "." + what);
        if (onTick) onTick();
    }

  private:
    CallLog* log_ = nullptr;
    std::string label_;
};

class AllTicks : public Recorder {
  public:
    void OnUpdate() override { Record("Update"); }
    void OnFixedUpdate() override { Record("Fixed"); }
    void OnLateUpdate() override { Record("Late"); }
    void OnSlowUpdate() override { Record("Slow"); }
};

class UpdateOnly : public Recorder {
  public:
    void OnUpdate() override { Record("Update"); }
};

class SlowOnly : public Recorder {
  public:
    void OnSlowUpdate() override { Record("Slow"); }
};

// Inherits its override from a class in between.
class DerivedFromUpdateOnly : public UpdateOnly {};

class NoTicks : public Recorder {};

// Skips the unregistration when disabled or destroyed (a subclass that forgot the base call).
class Forgetful : public UpdateOnly {
  public:
    void OnDisable() override {}
    void OnDestroy() override {}
};

inline engine::WorldOptions QuietWorld() {
    engine::WorldOptions o;
    o.logToStderr = false;
    return o;
}

template <class T>
T* Spawn(engine::World& w, CallLog* log, const std::string& label) {
    auto* c = w.CreateGameObject(label)->AddComponent<T>();
    c->Setup(log, label);
    return c;
}

}  // namespace orva::game::testing
