/*
 * Keeps one pending cause per world, so it outlives the scene that recorded it, and hands it out
 * once.
 */
#include "game/core/LostConnection.h"

#include "engine/core/World.h"

namespace orva::game {
namespace {
struct Pending {
    std::optional<std::string> cause;
};
}  // namespace

void LostConnection::Record(std::string cause) {
    engine::WorldStatic<Pending>::Get().cause = std::move(cause);
}

std::optional<std::string> LostConnection::Take() {
    auto& pending = engine::WorldStatic<Pending>::Get();
    std::optional<std::string> out = std::move(pending.cause);
    // A moved-from optional still holds a value, so without the reset the next Take would return a
    // leftover string.
    pending.cause.reset();
    return out;
}

}  // namespace orva::game
