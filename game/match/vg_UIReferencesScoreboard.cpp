// vg_UIReferencesScoreboard.cpp -- vg_UIReferences filling the scoreboard, and its room callbacks.
#include <algorithm>
#include <cctype>

#include "engine/assets/Assets.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/ui/Graphic.h"
#include "game/account/vg_DataBase.h"
#include "game/core/Prefs.h"
#include "game/core/PropertiesKeys.h"
#include "game/core/TextFormat.h"
#include "game/core/vg_EventHandler.h"
#include "game/core/vg_GameData.h"
#include "game/core/vg_GameTexts.h"
#include "game/core/vg_UtilityHelper.h"
#include "game/lobby/PlayerProperties.h"
#include "game/match/vg_GameManager.h"
#include "game/match/vg_RoomMenu.h"
#include "game/match/vg_UIReferences.h"

namespace orva::game {

// ---- scoreboard ----

engine::Transform* vg_UIReferences::PanelFor(Team team) const {
    // Free-for-all has one panel, so the team is ignored there. In the other modes every team
    // except Delta gets the second panel.
    if (mode_ == GameMode::FFA) return TeamFFAPanel.get();
    return team == Team::Delta ? Team1Panel.get() : Team2Panel.get();
}

// Compares the name of the row's object. Callers build it from nickname and actor number, so "Ann"
// as actor 3 is looked up as "Ann3" and two players with one nickname stay apart.
vg_PlayerScoreboardUI* vg_UIReferences::FindRow(const std::string& name) const {
    for (const auto& h : cachePlayerScoreboard)
        if (h && h->gameObject()->name() == name) return h.get();
    return nullptr;
}

vg_PlayerScoreboardUI* vg_UIReferences::CreateRow(engine::Transform* panel) {
    engine::GameObject* go = nullptr;
    if (PlayerScoreboardTemplate)
        go = engine::Instantiate(PlayerScoreboardTemplate.get(), panel);
    else
        go = world().CreateGameObject("Row", panel);
    // A copy of an inactive template would otherwise stay hidden.
    go->SetActive(true);
    auto* row = go->GetComponent<vg_PlayerScoreboardUI>();
    // Makes the row usable when the template lacks the component or when there is no template at
    // all. Callers must still run Init on the returned row.
    if (!row) row = go->AddComponent<vg_PlayerScoreboardUI>();
    cachePlayerScoreboard.push_back(row);
    return row;
}

// Runs in a fixed order: refresh the existing rows, drop the dead ones, add rows for new fighters
// and bots, then sort. Sorting comes last so that new rows are placed in the same pass. It does
// nothing until the HUD is ready and in a room.
void vg_UIReferences::UpdateScoreboard() {
    net::RoomClient* c = network();
    if (!ready_ || !c || !c->room()) return;
    // Rows that removed themselves are swept after the walk.
    for (auto& h : cachePlayerScoreboard)
        if (h && !h->Refresh()) h.reset();
    std::erase_if(cachePlayerScoreboard, [](const auto& h) { return !h; });
    int spectators = 0;
    for (const auto& [actor, p] : c->room()->players) {
        Team team = PlayerProperties::GetPlayerTeam(p);
        // Players without a team are only counted, and get no new row.
        if (team == Team::None) {
            ++spectators;
            continue;
        }
        // A player who already has a row was refreshed above, and a second row would list him
        // twice.
        if (FindRow(p.nickName + std::to_string(p.actorNumber))) continue;
        CreateRow(PanelFor(team))->Init(p, this);
    }
    // Bot rows are created in one go. The flag is set only once there are records, so an empty
    // list is tried again on the next update.
    if (BotRecords && !BotRecords->empty() && !botsScoreInstance) {
        botsScoreInstance = true;
        for (const BotScoreRecord& b : *BotRecords) CreateRow(PanelFor(b.m_Team))->Init(b, this);
    }
    SpectatorCount = spectators;
    SetLabel(SpectatorsCountText, Format(vg_GameTexts::Spectators, spectators));
    ShowLineUp();
    if (mode_ == GameMode::FFA) {
        SortRows(TeamFFAPanel.get(), Team::None);
    } else {
        SortRows(Team1Panel.get(), Team::Delta);
        SortRows(Team2Panel.get(), Team::Recon);
    }
}

void vg_UIReferences::SortRows(engine::Transform* panel, Team team) {
    if (!panel) return;
    std::vector<vg_PlayerScoreboardUI*> rows;
    // Team::None stands for no filter here: free-for-all passes it to sort all rows in the one
    // panel.
    for (const auto& h : cachePlayerScoreboard)  // creation order
        if (h && (team == Team::None || h->InitTeam == team)) rows.push_back(h.get());
    // Take rows A, B and C, created in that order, with scores 5, 9 and 5. The stable sort gives
    // A, C, B, and the reverse walk below places B at 0, C at 1 and A at 2.
    std::stable_sort(
        rows.begin(), rows.end(),
        [](const vg_PlayerScoreboardUI* a, const vg_PlayerScoreboardUI* b) { return a->Score < b->Score; });
    // Placed in reverse: the highest score on top, and of equal scores the later row higher.
    int index = 0;
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) (*it)->transform()->SetSiblingIndex(index++);
}

// The order is that of the panel's children, which SortRows sets. Children without a row component
// are skipped, and a null panel gives an empty list.
std::vector<vg_PlayerScoreboardUI*> vg_UIReferences::RowsOf(engine::Transform* panel) const {
    std::vector<vg_PlayerScoreboardUI*> out;
    if (!panel) return out;
    for (size_t i = 0; i < panel->childCount(); ++i)
        if (auto* row = panel->GetChild(i)->gameObject()->GetComponent<vg_PlayerScoreboardUI>())
            out.push_back(row);
    return out;
}

// ---- room callbacks ----

void vg_UIReferences::onPlayerLeftRoom(const net::Player& p) {
    std::string name = p.nickName + std::to_string(p.actorNumber);
    std::erase_if(cachePlayerScoreboard, [&](const auto& h) {
        // Empty handles are kept here, and the sweep in UpdateScoreboard removes them.
        if (!h || h->gameObject()->name() != name) return false;
        world().DestroyImmediate(h->gameObject());
        return true;
    });
}

void vg_UIReferences::onPlayerPropertiesUpdate(const net::Player&, const net::ValueTable&) {
    // The changed values are not examined: any change leads to a full pass, which also picks up a
    // player who has just joined a team.
    UpdateScoreboard();
}

void vg_UIReferences::onRoomPropertiesUpdate(const net::ValueTable&) {
    UpdateScoreboard();
}

void vg_UIReferences::onLeftRoom() {
    ShowMenu(false);
    LeaveConfirmShown = false;
    SetShown(LeaveComfirmUI, false);
}

}  // namespace orva::game
