/*
 * Gives each object a rising id from an atomic counter and a life token that handles can outlive
 * it with.
 */
#include "engine/core/Object.h"

#include <atomic>

#include "engine/core/BlockPool.h"

namespace orva::engine {

static std::atomic<uint64_t> gNextObjectId{1};

Object::Object() : token_(std::allocate_shared<LifeToken>(BlockPool::Allocator<LifeToken>())), id_(gNextObjectId++) {
    token_->object = this;
}

Object::~Object() {
    token_->object = nullptr;
}

}  // namespace orva::engine
