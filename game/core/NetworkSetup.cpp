/*
 * Installs the factory through which a world's network session builds objects by template name.
 */
#include "game/core/NetworkSetup.h"

#include "engine/assets/Assets.h"
#include "engine/core/World.h"
#include "net/client/NetworkSession.h"

namespace orva::game {

void UseTemplateAssets(engine::World& world) {
    net::NetworkSession::Of(world).setTemplateFactory([](engine::World& w, const std::string& name) {
        // Instantiate takes no world, so the scope makes w current while it runs.
        engine::World::Scope scope(w);
        return engine::Resources::Instantiate(name, {}, engine::Quaternion::identity());
    });
}

}  // namespace orva::game
