// PlayerServicesTypes.cpp -- game/player_services's list of reflected components.
#include "game/player_services/PlayerServicesTypes.h"

#include "game/player_services/vg_BanManagerPro.h"
#include "game/player_services/vg_BanSystem.h"
#include "game/player_services/vg_FriendInfo.h"
#include "game/player_services/vg_FriendList.h"
#include "game/player_services/vg_FriendListUI.h"
#include "game/player_services/vg_RankingPro.h"
#include "game/player_services/vg_RankingUIPro.h"
#include "game/player_services/vg_SupportTicket.h"
#include "game/player_services/vg_SupportTicketManager.h"
#include "game/player_services/vg_UserProfile.h"
#include "game/player_services/vg_UserSupport.h"

namespace orva::game {

// Hands the eleven component types to the reflection registry by calling their Bind methods. The
// work sits in the initialiser of a function-local static, so it runs on the first call, and later
// calls find the value already set and do nothing. A new component in this folder needs its own
// Bind line inside the lambda.
void RegisterPlayerServicesTypes() {
    static const bool once = [] {
        vg_BanSystem::Bind();
        vg_BanManagerPro::Bind();
        vg_RankingPro::Bind();
        vg_RankingUIPro::Bind();
        vg_UserProfile::Bind();
        vg_UserSupport::Bind();
        vg_SupportTicket::Bind();
        vg_SupportTicketManager::Bind();
        vg_FriendList::Bind();
        vg_FriendListUI::Bind();
        vg_FriendInfo::Bind();
        // The value only gives the static something to hold; the cast to void below keeps it from
        // being reported as an unused variable.
        return true;
    }();
    (void)once;
}

}  // namespace orva::game
