/*
 * Registers the two enums and the components of the match features with the reflection system,
 * which lets other code reach them by name.
 */
#include "game/match_features/MatchFeaturesTypes.h"

#include "engine/reflect/Registry.h"
#include "game/match_features/vg_AFK.h"
#include "game/match_features/vg_ChatRoom.h"
#include "game/match_features/vg_KickVotation.h"
#include "game/match_features/vg_KickVotationUI.h"
#include "game/match_features/vg_KillFeed.h"
#include "game/match_features/vg_KillCamUI.h"
#include "game/match_features/vg_KillFeedUI.h"
#include "game/match_features/vg_LocalKillUI.h"

namespace orva::game {

void RegisterMatchFeaturesTypes() {
    // Repeated calls return at once, so each type is registered a single time.
    static bool done = false;
    if (done) return;
    done = true;
    auto display = reflect::Register<LocalKillDisplay>("LocalKillDisplay");
    display.info().enumValues = {{"Individual", 0}, {"Multiple", 1}};
    auto target = reflect::Register<MessageTarget>("MessageTarget");
    // Names and numbers are written by hand and must follow the MessageTarget enum when it
    // changes.
    target.info().enumValues = {{"All", 0}, {"Team", 1}};
    vg_KillFeed::Bind();
    vg_ChatRoom::Bind();
    vg_KickVotation::Bind();
    vg_KickVotationUI::Bind();
    vg_AFK::Bind();
    vg_KillFeedUI::Bind();
    vg_LocalKillUI::Bind();
    vg_KillCamUI::Bind();
}

}  // namespace orva::game
