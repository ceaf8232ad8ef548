// vg_GameFinish.h -- the results screen at the end of a single match: the reward computation, its
// texts, the account save (once per match) and the way back to the lobby.
#pragma once

#include <string>

#include "engine/core/GameObject.h"
#include "game/core/vg_NetworkHelper.h"

namespace orva::engine::ui {
class Text;
}

namespace orva::game {

class vg_DataBase;
struct ScoreRewards;

// What one match earned, computed from the local player's numbers.
struct MatchResults {
    int Kills = 0, Deaths = 0, Score = 0;
    int Ratio = 0;  // kill/death ratio as the screen shows it
    int Seconds = 0, TimeScore = 0, Headshots = 0, HeadshotScore = 0, WinBonus = 0, Total = 0, Coins = 0;
};

class vg_GameFinish : public vg_NetworkHelper {
  public:
    static void Bind();
    template <class T>
    using H = engine::Handle<T>;

    H<engine::ui::Text> PlayerNameText, KillsText, DeathsText, ScoreText, KDRText, TimePlayedText, WinScoreText,
        HeadshotsText, TotalScoreText, CoinsText;
    H<engine::GameObject> Content;
    H<vg_DataBase> DataBase;
    float AutoLeaveSeconds = 60;

    bool collected = false;  // once per match
    MatchResults Results;

    static MatchResults Compute(int kills, int deaths, int score, int headshots, float secondsPlayed,
                                const ScoreRewards& rewards, int coinScoreValue, bool won);

    void CollectData();
    void Show();
    void GoToLobby();
    void AutoLeave();

    static vg_GameFinish* Instance();

  private:
    bool LocalPlayerWon();
    void FillTexts(const std::string& nick);
};

}  // namespace orva::game
