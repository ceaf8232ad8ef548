/*
 * Takes one world from the lobby into a match without clicks. CheckQuickMatch tests a request
 * against the game configuration, and StartQuickMatch adds a system that steps a QuickMatchWalk
 * each frame. The walk gets past the name window, waits for the main menu, creates the room and
 * then joins a team. The system removes itself when a step returns true, which happens after the
 * team is joined or when the lobby shows a disconnect cause.
 */
#include "apps/orva/QuickMatch.h"

#include <algorithm>
#include <memory>

#include "engine/core/World.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Selectable.h"
#include "game/core/Enums.h"
#include "game/core/vg_GameData.h"
#include "game/lobby/vg_Lobby.h"
#include "game/match/vg_GameManager.h"
#include "game/match/vg_RoomMenu.h"
#include "net/client/NetworkSession.h"

namespace orva::app {
namespace {

using game::vg_Lobby;

// A window covered by the loading screen counts as hidden, so the walk waits until a player could
// really use it.
bool WindowShown(const vg_Lobby& l, size_t index) {
    if (index >= l.MenusUI.size() || !l.MenusUI[index]) return false;
    return l.MenusUI[index]->activeInHierarchy() && !(l.LoadingScreen && l.LoadingScreen->activeSelf());
}

// Each frame moves the walk on by at most one step; it only calls what the lobby's buttons call.
class QuickMatchWalk {
  public:
    explicit QuickMatchWalk(QuickMatchRequest request) : request_(std::move(request)) {}

    // True once there is nothing more to do.
    bool Step(engine::World& world) {
        // Handled before the lobby lookup, so joining a team does not depend on a lobby object
        // still being there.
        if (step_ == Stage::Team) return JoinTeam(world);
        vg_Lobby* l = vg_Lobby::Instance();
        if (!l) return false;
        net::RoomClient& client = net::NetworkSession::Of(world).client();
        switch (step_) {
            case Stage::Name:
                if (client.inLobby() && WindowShown(*l, static_cast<size_t>(l->MainMenuWindow))) {
                    step_ = Stage::Create;  // a name was remembered and the lobby went on by itself
                } else if (WindowShown(*l, 0)) {
                    // Confirms whatever the name field already holds, as pressing the button
                    // would.
                    l->EnterName(l->PlayerNameField ? l->PlayerNameField->text() : std::string());
                    step_ = Stage::Lobby;
                }
                return false;
            case Stage::Lobby:
                if (l->DisconnectCauseUI && l->DisconnectCauseUI->activeSelf())
                    return Give(world, "no connection");
                if (client.inLobby() && WindowShown(*l, static_cast<size_t>(l->MainMenuWindow)))
                    step_ = Stage::Create;
                return false;
            case Stage::Create:
                // Runs once, because the stage changes in the same step. Team then waits for the
                // match's menu and manager to appear.
                Create(*l);
                world.log().Info("Quick match: room created on " + request_.map);
                step_ = Stage::Team;
                return false;
            case Stage::Team:
                break;
        }
        return false;
    }

  private:
    enum class Stage { Name, Lobby, Create, Team };

    // The room settings reset everyone's properties when the match starts, so the choice waits a second.
    bool JoinTeam(engine::World& world) {
        game::vg_RoomMenu* menu = game::vg_RoomMenu::Instance();
        // The count restarts whenever either object is missing, so the second is measured within
        // one running match.
        if (!menu || !game::vg_GameManager::Instance()) {
            inMatchSeconds_ = 0;
            return false;
        }
        inMatchSeconds_ += world.time().deltaTime();
        if (inMatchSeconds_ < 1.0f) return false;
        // Names must match exactly; every other value, not just "auto", takes the automatic
        // choice.
        if (request_.team == "Delta" || request_.team == "Recon")
            menu->JoinTeam(request_.team == "Recon" ? 2 : 1);
        else
            menu->AutoTeam();
        world.log().Info("Quick match: joined a team");
        return true;
    }

    // Returns true so that Step can pass it straight on and end the walk.
    bool Give(engine::World& world, const std::string& why) {
        world.log().Warning("Quick match: given up, " + why);
        return true;
    }

    // Fills in the lobby's choices as indexes into its own lists, then creates the room from them.
    // A name that matches no entry leaves the lobby's current choice as it was, and so does an
    // empty mode.
    void Create(vg_Lobby& l) {
        game::vg_GameData* data = game::vg_GameData::Instance();
        for (size_t i = 0; i < l.GameModes.size(); ++i)
            if (!request_.mode.empty() && game::EnumName(l.GameModes[i].m_GameMode) == request_.mode)
                l.CurrentGameMode = static_cast<int>(i);
        for (size_t i = 0; data && i < data->AllScenes.size(); ++i)
            if (data->AllScenes[i].RealSceneName == request_.map) l.CurrentScene = static_cast<int>(i);
        if (request_.bots > 0 || request_.mates > 0) {
            // A bot count of -1 adds no places here. With bots -1 and mates 2 the room must hold
            // 3, so choices of 2, 4 and 8 give 4, and players becomes 1, the index of that choice.
            const int size = RoomSizeForBots(l.maxPlayers, std::max(request_.bots, 0) + request_.mates);
            auto it = std::find(l.maxPlayers.begin(), l.maxPlayers.end(), size);
            if (it != l.maxPlayers.end()) l.players = static_cast<int>(it - l.maxPlayers.begin());
        }
        // Only 0 turns bots off; -1 leaves the size to the lobby but still plays with them.
        if (l.WithBotsToggle) l.WithBotsToggle->setIsOn(request_.bots != 0);
        l.CreateRoom();
    }

    QuickMatchRequest request_;
    Stage step_ = Stage::Name;
    float inMatchSeconds_ = 0;
};

}  // namespace

// The choices may come in any order. For 6, 2, 4 and 3 bots, 4 places are needed: 6 is taken
// first, then replaced by 4. For 9 bots nothing fits and the result is 6. An empty list gives 0.
int RoomSizeForBots(const std::vector<int>& choices, int bots) {
    int best = 0, largest = 0;
    for (int c : choices) {
        largest = std::max(largest, c);
        if (c >= bots + 1 && (best == 0 || c < best)) best = c;
    }
    return best ? best : largest;
}

// The loops run to the end even after a match, because the messages list all the maps or enabled
// modes. A disabled mode is treated as not offered.
std::string CheckQuickMatch(const QuickMatchRequest& request) {
    game::vg_GameData* data = game::vg_GameData::Instance();
    if (!data) return "the game configuration is not loaded";
    bool map = false, mode = request.mode.empty();
    std::string maps, modes;
    for (const auto& s : data->AllScenes) {
        map = map || s.RealSceneName == request.map;
        maps += (maps.empty() ? "" : ", ") + s.RealSceneName;
    }
    for (const auto& m : data->m_GameModesAvailables) {
        if (!m.isEnabled) continue;
        const std::string name(game::EnumName(m.m_GameMode));
        mode = mode || name == request.mode;
        modes += (modes.empty() ? "" : ", ") + name;
    }
    if (!map) return "no map named " + request.map + " (maps: " + maps + ")";
    if (!mode) return "game mode " + request.mode + " is not offered (modes: " + modes + ")";
    return {};
}

void StartQuickMatch(engine::World& world, const QuickMatchRequest& request) {
    auto walk = std::make_shared<QuickMatchWalk>(request);
    // The system needs its own id to remove itself, but AddSystem returns the id only after the
    // lambda is built. The shared cell is captured first and filled in afterwards.
    auto id = std::make_shared<engine::SystemId>(0);
    *id = world.AddSystem(engine::Phase::Update, [walk, id](engine::World& w) {
        if (walk->Step(w)) w.RemoveSystem(*id);
    });
}

}  // namespace orva::app
