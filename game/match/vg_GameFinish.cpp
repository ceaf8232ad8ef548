/*
 * Turns the local player's match numbers into a score and coin summary, puts it on the results
 * screen and in the account, and takes the player back to the main menu. CollectData gathers the
 * inputs from the network player, the match manager and the game data, passes them to Compute and
 * keeps the answer in Results, which both the texts and the account save read. Show reveals the
 * panel and starts the leave timer but computes nothing, so the texts hold this match's numbers
 * only once CollectData has run. The timer and a direct request to leave share one exit,
 * GoToLobby.
 */
#include "game/match/vg_GameFinish.h"

#include <cmath>

#include "engine/core/World.h"
#include "engine/ui/Text.h"
#include "game/account/vg_DataBase.h"
#include "game/core/TextFormat.h"
#include "game/core/vg_GameData.h"
#include "game/core/vg_GameTexts.h"
#include "game/core/vg_UtilityHelper.h"
#include "game/lobby/PlayerProperties.h"
#include "game/match/vg_GameManager.h"
#include "game/match/vg_RoomSettings.h"
#include "net/AsciiCase.h"
#include "net/client/RoomClient.h"

namespace orva::game {

namespace {

std::string Up(std::string_view s) {
    return net::AsciiUpper(std::string(s));
}

// A handle that tests false is skipped, so a scene without one of the texts still fills the
// others.
void Set(const engine::Handle<engine::ui::Text>& t, const std::string& s) {
    if (t) t->setText(s);
}

}  // namespace

vg_GameFinish* vg_GameFinish::Instance() {
    engine::World* w = engine::World::Current();
    return w ? w->FindObjectOfType<vg_GameFinish>(true) : nullptr;
}

// Works from its arguments alone. Example: 7 kills, 2 deaths, score 900, 100 seconds at 1 point
// each and a win worth 500 give Ratio 3, TimeScore 100 and Total 1500; at a coin value of 1000
// that is 1 coin.
MatchResults vg_GameFinish::Compute(int kills, int deaths, int score, int headshots, float secondsPlayed,
                                    const ScoreRewards& rewards, int coinScoreValue, bool won) {
    MatchResults r;
    r.Kills = kills;
    r.Deaths = deaths;
    r.Score = score;
    // Without a kill the ratio is the negated death count: 4 deaths show -4. Otherwise integer
    // division drops the fraction, and a player with no deaths gets the kill count instead of a
    // division by zero.
    if (kills < 1)
        r.Ratio = -deaths;
    else
        r.Ratio = deaths > 0 ? kills / deaths : kills;
    r.Seconds = static_cast<int>(std::nearbyint(secondsPlayed));  // halves to the even neighbour
    r.TimeScore = rewards.ScorePerTimePlayed * r.Seconds;
    r.Headshots = headshots;
    r.HeadshotScore = rewards.ScorePerHeadShot * headshots;
    r.WinBonus = won ? rewards.ScoreForWinMatch : 0;
    // The head-shot points are already part of the score.
    r.Total = r.TimeScore + score + r.WinBonus;
    // CollectData passes 0 as the coin value when there is no game data, so the test for a
    // positive value also guards the division. The fraction is dropped: 2500 at 1000 gives 2.
    if (r.Total > 0 && coinScoreValue > 0 && r.Total > coinScoreValue) r.Coins = r.Total / coinScoreValue;
    return r;
}

// Both team comparisons are strict, so a draw is a win for nobody. Without room settings or a
// local player the answer is false.
bool vg_GameFinish::LocalPlayerWon() {
    vg_RoomSettings* rs = vg_RoomSettings::Instance();
    net::RoomClient* c = network();
    const net::Player* me = c ? c->localPlayer() : nullptr;
    if (!rs || !me) return false;
    if (rs->m_GameMode == GameMode::FFA) return rs->GetWinnerName() == me->nickName;
    Team team = PlayerProperties::GetPlayerTeam(*me);
    return (rs->Team_1_Score > rs->Team_2_Score && team == Team::Delta) ||
           (rs->Team_2_Score > rs->Team_1_Score && team == Team::Recon);
}

void vg_GameFinish::CollectData() {
    // The flag is set before any work, so a repeated call can't save the same match to the account
    // twice.
    if (collected) return;
    collected = true;
    net::RoomClient* c = network();
    const net::Player* me = c ? c->localPlayer() : nullptr;
    vg_GameManager* gm = vg_GameManager::Instance();
    vg_GameData* data = vg_GameData::Instance();
    // A missing player, manager or game data counts as zeros, so the screen is still filled.
    int kills = me ? PlayerProperties::GetKills(*me) : 0, deaths = me ? PlayerProperties::GetDeaths(*me) : 0,
        score = me ? PlayerProperties::GetPlayerScore(*me) : 0;
    ScoreRewards rewards = data ? data->ScoreReward : ScoreRewards{};
    Results = Compute(kills, deaths, score, gm ? gm->Headshots() : 0, gm ? gm->PlayedTime() : 0, rewards,
                      data ? data->VirtualCoins.CoinScoreValue : 0, LocalPlayerWon());
    FillTexts(me ? me->nickName : std::string());

    DataBase = vg_DataBase::Instance();
    if (vg_DataBase* db = DataBase.get(); db && db->isSignedIn()) {
        // The account object outlives this scene, so its requests finish even if the player leaves now.
        db->SaveData(Results.Total, Results.Kills, Results.Deaths);
        db->StopAndSaveTime();
        if (Results.Coins > 0) db->SaveNewCoins(Results.Coins);
    }
    world().log().Info("Match results: total " + std::to_string(Results.Total) + ", coins " +
                       std::to_string(Results.Coins));
}

void vg_GameFinish::FillTexts(const std::string& nick) {
    const MatchResults& r = Results;
    Set(PlayerNameText, nick);
    Set(KillsText, Format("{0}: <b>{1}</b>", Up(vg_GameTexts::Kills), r.Kills));
    Set(DeathsText, Format("{0}: <b>{1}</b>", Up(vg_GameTexts::Deaths), r.Deaths));
    // Head-shot points have their own row, so they are taken out here: a score of 900 with 150
    // from head shots shows 750 and +150.
    Set(ScoreText, Format("{0}: <b>{1}</b>", Up(vg_GameTexts::Score), r.Score - r.HeadshotScore));
    Set(WinScoreText, Format(std::string(vg_GameTexts::WinMatch), r.WinBonus));
    Set(KDRText, Format("{0}\n<size=10>KDR</size>", r.Ratio));
    Set(TimePlayedText,
        Format("{0} <b>{1}</b> +{2}", Up(vg_GameTexts::TimePlayed),
               vg_UtilityHelper::GetTimeFormat(static_cast<float>(r.Seconds / 60), static_cast<float>(r.Seconds % 60)),
               r.TimeScore));
    Set(HeadshotsText, Format("{0} <b>{1}</b> +{2}", Up(vg_GameTexts::HeadShot), r.Headshots, r.HeadshotScore));
    Set(TotalScoreText, Format("{0}\n<size=9>{1}</size>", r.Total, Up(vg_GameTexts::TotalScore)));
    Set(CoinsText, Format("+{0}\n<size=9>COINS</size>", r.Coins));
}

void vg_GameFinish::Show() {
    if (Content) Content->SetActive(true);
    vg_UtilityHelper::LockCursor(false);
    Invoke("AutoLeave", AutoLeaveSeconds);
}

void vg_GameFinish::GoToLobby() {
    // Drops the pending AutoLeave, which would otherwise run this a second time after a manual
    // exit.
    CancelInvoke();
    net::RoomClient* c = network();
    if (c && c->inRoom()) {
        c->leaveRoom();  // the in-room menu fades out and loads the main menu
        return;
    }
    vg_GameData* data = vg_GameData::Instance();
    vg_UtilityHelper::LoadLevel(data ? data->MainMenuScene : std::string("MainMenu"));
}

void vg_GameFinish::AutoLeave() {
    GoToLobby();
}

void vg_GameFinish::Bind() {
    using G = vg_GameFinish;
    reflect::Register<G>("vg_GameFinish")
        .base<vg_NetworkHelper>()
        .field("PlayerNameText", &G::PlayerNameText)
        .field("KillsText", &G::KillsText)
        .field("DeathsText", &G::DeathsText)
        .field("ScoreText", &G::ScoreText)
        .field("KDRText", &G::KDRText)
        .field("TimePlayedText", &G::TimePlayedText)
        .field("WinScoreText", &G::WinScoreText)
        .field("HeadshotsText", &G::HeadshotsText)
        .field("TotalScoreText", &G::TotalScoreText)
        .field("CoinsText", &G::CoinsText)
        .field("Content", &G::Content)
        .field("AutoLeaveSeconds", &G::AutoLeaveSeconds)
        .method("CollectData", &G::CollectData)
        .method("Show", &G::Show)
        .method("GoToLobby", &G::GoToLobby)
        .method("AutoLeave", &G::AutoLeave);
}

}  // namespace orva::game
