#include "engine/core/Object.h"

#include <atomic>

namespace orva::engine {

static std::atomic<uint64_t> gNextObjectId{1};

Object::Object() : token_(std::make_shared<LifeToken>()), id_(gNextObjectId++) {
    token_->object = this;
}

Object::~Object() {
    token_->object = nullptr;
}

}  // namespace orva::engine
