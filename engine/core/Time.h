// Time.h -- a world's clock: scaled and unscaled frame time, the fixed step, frame count, real time.
#pragma once

#include <cstdint>

namespace orva::engine {

class Time {
  public:
    // The current world's clock (World::Current()).
    static Time& Current();

    // Game time (scaled); inside a fixed step these read the fixed-step clock instead.
    float time() const { return static_cast<float>(inFixedStep_ ? fixedTime_ : time_); }
    float deltaTime() const { return inFixedStep_ ? fixedDeltaTime_ : deltaTime_; }
    double timeAsDouble() const { return inFixedStep_ ? fixedTime_ : time_; }

    float unscaledTime() const { return static_cast<float>(unscaledTime_); }
    float unscaledDeltaTime() const { return unscaledDeltaTime_; }

    float fixedDeltaTime() const { return fixedDeltaTime_; }
    void setFixedDeltaTime(float seconds) { fixedDeltaTime_ = seconds > 0.0001f ? seconds : 0.0001f; }
    float fixedTime() const { return static_cast<float>(fixedTime_); }
    bool inFixedTimeStep() const { return inFixedStep_; }

    // 0 pauses game time (and fixed steps); real and unscaled time keep running.
    float timeScale() const { return timeScale_; }
    void setTimeScale(float s) { timeScale_ = s < 0 ? 0 : s; }

    // A frame's game-time delta is capped (after the time scale) so one long stall or a high scale
    // does not run hundreds of fixed steps; unscaled time is capped the same way.
    float maximumDeltaTime() const { return maximumDeltaTime_; }
    void setMaximumDeltaTime(float s) { maximumDeltaTime_ = s; }

    int64_t frameCount() const { return frameCount_; }
    // Wall time as fed to World::Frame (uncapped, unscaled), so simulated runs stay deterministic.
    double realtimeSinceStartup() const { return realtime_; }

  private:
    friend class World;
    void BeginFrame(float realDelta) {
        if (realDelta < 0) realDelta = 0;
        realtime_ += realDelta;
        float capped = realDelta > maximumDeltaTime_ ? maximumDeltaTime_ : realDelta;
        unscaledDeltaTime_ = capped;
        unscaledTime_ += capped;
        deltaTime_ = capped * timeScale_;
        if (deltaTime_ > maximumDeltaTime_) deltaTime_ = maximumDeltaTime_;
        time_ += deltaTime_;
        accumulator_ += deltaTime_;
        ++frameCount_;
    }
    bool TakeFixedStep() {
        if (accumulator_ + 1e-7 < fixedDeltaTime_) return false;
        accumulator_ -= fixedDeltaTime_;
        fixedTime_ += fixedDeltaTime_;
        return true;
    }

    double time_ = 0, unscaledTime_ = 0, fixedTime_ = 0, realtime_ = 0, accumulator_ = 0;
    float deltaTime_ = 0, unscaledDeltaTime_ = 0;
    float fixedDeltaTime_ = 0.02f, timeScale_ = 1, maximumDeltaTime_ = 1.0f / 3.0f;
    int64_t frameCount_ = 0;
    bool inFixedStep_ = false;
};

}  // namespace orva::engine
