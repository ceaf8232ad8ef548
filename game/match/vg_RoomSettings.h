// vg_RoomSettings.h -- the room's settings as read at scene start, the team scores, the kill limit and the
// winner; applies the local graphics and volume preferences.
#pragma once

#include <functional>
#include <string>

#include "game/core/Enums.h"
#include "game/core/Event.h"
#include "game/core/vg_GameComponent.h"

namespace orva::game {

class vg_RoomMenu;
class vg_RoundTime;
class vg_UIReferences;
class vg_GameData;

// Where the bot manager (a later subsystem) plugs in: the round's leading bot, if any.
struct BotLeader {
    bool any = false;
    std::string Name;
    int Kills = 0;
};

class vg_RoomSettings : public vg_GameComponent, public net::InRoomCallbacks {
  public:
    static void Bind();
    static vg_RoomSettings* Instance();

    // ---- lifetime: the scene; scores refreshed from the room ----
    int Team_1_Score = 0;  // "Team1Score", Delta
    int Team_2_Score = 0;  // "Team2Score", Recon
    engine::Handle<vg_RoomMenu> RoomMenu;
    engine::Handle<vg_RoundTime> TimeManager;
    GameMode m_GameMode = GameMode::FFA;
    engine::Handle<vg_UIReferences> UIReferences;
    int MaxKills = 0;  // below 1: no kill limit
    vg_GameData* GameData = nullptr;
    // The bot manager's answer; empty until bots exist.
    std::function<BotLeader()> BestBot;

    void ResetRoom();
    void GetRoomInfo();
    void CheckScore();
    std::string GetWinnerName() const;

    // Local preferences applied at scene start.
    int QualityLevel = 3;
    float MasterVolume = 1.0f;
    bool AnisotropicFiltering = true;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnUpdate() override;

    void onRoomPropertiesUpdate(const net::ValueTable& changed) override;
    void onPlayerPropertiesUpdate(const net::Player& target, const net::ValueTable& changed) override;

  private:
    bool BotReachedLimit(BotLeader* leader) const;

    bool ready_ = false;
    net::RoomClient* client_ = nullptr;
};

}  // namespace orva::game
