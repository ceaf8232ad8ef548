// vg_PlayerScoreboardUI.h -- one scoreboard row, for a room player or a bot.
#pragma once

#include <string>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Text.h"
#include "game/core/Enums.h"
#include "net/client/RoomCallbacks.h"

namespace orva::game {

class vg_UIReferences;

// What a bot row shows; the bot manager owns the real records.
struct BotScoreRecord {
    std::string Name;
    int Kills = 0;
    int Deaths = 0;
    int Score = 0;
    Team m_Team = Team::All;
};

class vg_PlayerScoreboardUI : public engine::Component {
  public:
    static void Bind();
    engine::Handle<engine::ui::Text> NameText, KillsText, DeathsText, ScoreText;
    engine::Handle<engine::GameObject> KickButton;
    engine::Handle<vg_UIReferences> UIReference;
    bool isInitializated = false;
    Team InitTeam = Team::None;
    int cachePlayer = 0;  // actor number; 0 for a bot
    const BotScoreRecord* Bot = nullptr;
    bool isLocal = false;
    bool kickShown = false;

    // What the row shows (mirrored into the texts when the row has them).
    std::string Name;
    int Kills = 0, Deaths = 0, Score = 0;

    void Init(const net::Player& player, vg_UIReferences* ui);
    void Init(const BotScoreRecord& bot, vg_UIReferences* ui);
    // False when the row removed itself (player gone or team changed).
    bool Refresh();
    void Kick();
    void OnClick();

  private:
    void ReadPlayer(const net::Player& p);
    void Show();
};

}  // namespace orva::game
