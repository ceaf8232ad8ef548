// Probe.h -- a component that records every lifecycle call it receives, for order tests.
#pragma once

#include <string>
#include <vector>

#include "engine/core/World.h"

namespace orva::engine::probe {

using CallLog = std::vector<std::string>;

class Probe : public Component {
  public:
    Probe() = default;
    Probe(CallLog* log, std::string label) : log_(log), label_(std::move(label)) {}
    void Attach(CallLog* log, std::string label) { log_ = log, label_ = std::move(label); }

    void Awake() override { Record("Awake"); }
    void OnEnable() override { Record("OnEnable"); }
    void Start() override { Record("Start"); }
    void Update() override {
        Record("Update");
        if (onUpdate) onUpdate();
    }
    void FixedUpdate() override { Record("FixedUpdate"); }
    void LateUpdate() override { Record("LateUpdate"); }
    void OnDisable() override { Record("OnDisable"); }
    void OnDestroy() override { Record("OnDestroy"); }

    std::function<void()> onUpdate;

  private:
    void Record(const char* what) {
        if (log_) log_->push_back(label_.empty() ? std::string(what) : label_ + "." + what);
    }
    CallLog* log_ = nullptr;
    std::string label_;
};

// Overrides no tick, so it must never be dispatched per frame.
class Quiet : public Component {};

}  // namespace orva::engine::probe
