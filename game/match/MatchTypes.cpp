// MatchTypes.cpp -- game/match's list of reflected components.
#include "game/match/MatchTypes.h"

#include "game/match/SceneCamera.h"
#include "game/match/vg_GameFinish.h"
#include "game/match/vg_GameManager.h"
#include "game/match/vg_PlayerScoreboardUI.h"
#include "game/match/vg_RoomMenu.h"
#include "game/match/vg_RoomSettings.h"
#include "game/match/vg_RoundTime.h"
#include "game/match/vg_SettingsPanel.h"
#include "game/match/vg_SpawnPoint.h"
#include "game/match/vg_SpectatorCamera.h"
#include "game/match/vg_UIReferences.h"

namespace orva::game {

// Each Bind() adds one component to the reflection registry. The initializer of a function-local
// static runs on the first call only, so later calls register nothing twice.
void RegisterMatchTypes() {
    static const bool once = [] {
        SceneCamera::Bind();
        vg_SpawnPoint::Bind();
        vg_GameManager::Bind();
        vg_GameFinish::Bind();
        vg_RoundTime::Bind();
        vg_RoomSettings::Bind();
        vg_RoomMenu::Bind();
        vg_UIReferences::Bind();
        vg_PlayerScoreboardUI::Bind();
        vg_SettingsPanel::Bind();
        vg_SpectatorCamera::Bind();
        // The value carries no information; the static just needs something to hold. A new match
        // component needs its Bind() call in this list.
        return true;
    }();
    (void)once;
}

}  // namespace orva::game
