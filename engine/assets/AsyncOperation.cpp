/*
 * Stores a load's outcome once and passes it to the registered callbacks.
 */
#include "engine/assets/AsyncOperation.h"

namespace orva::engine {

void AsyncOperation::OnCompleted(std::function<void(AsyncOperation&)> fn) {
    if (done_) {
        fn(*this);
    } else {
        callbacks_.push_back(std::move(fn));
    }
}

void AsyncOperation::Complete(Scene* scene, void* asset, std::string error) {
    if (done_) return;
    // Set before the callbacks run, so one added from inside another fires immediately.
    done_ = true;
    scene_ = scene;
    asset_ = asset;
    failed_ = !error.empty();
    error_ = std::move(error);
    auto callbacks = std::move(callbacks_);
    for (auto& fn : callbacks) fn(*this);
}

}  // namespace orva::engine
