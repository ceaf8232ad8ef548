// NetworkSetup.h -- connects a world's networking session to the game's content.
#pragma once

namespace orva::engine {
class World;
}

namespace orva::game {

// Networked objects are built from the content's templates by name, on every peer.
void UseTemplateAssets(engine::World& world);

}  // namespace orva::game
