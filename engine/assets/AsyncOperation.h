// AsyncOperation.h -- the progress of a load that completes on a later frame.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orva::engine {

class Scene;

class AsyncOperation {
  public:
    bool isDone() const { return done_; }
    bool failed() const { return failed_; }
    float progress() const { return done_ ? 1.0f : 0.0f; }
    const std::string& error() const { return error_; }
    // What was loaded: the scene for scene loads, the asset (most-derived pointer) for asset loads.
    Scene* scene() const { return scene_; }
    void* asset() const { return asset_; }
    // Runs at completion (at once when already done).
    void OnCompleted(std::function<void(AsyncOperation&)> fn);

    void Complete(Scene* scene, void* asset, std::string error = {});

  private:
    bool done_ = false, failed_ = false;
    std::string error_;
    Scene* scene_ = nullptr;
    void* asset_ = nullptr;
    std::vector<std::function<void(AsyncOperation&)>> callbacks_;
};
using AsyncOperationPtr = std::shared_ptr<AsyncOperation>;

}  // namespace orva::engine
