// vg_RoundTime.h -- the round clock every peer computes from "TimeRoom", "RoomTime" and the server time;
// room closing, the round end, the end countdown and the rounds-mode reset.
#pragma once

#include <string>

#include "engine/ui/Text.h"
#include "game/core/Enums.h"
#include "game/core/vg_GameComponent.h"

namespace orva::game {

class vg_GameManager;
class vg_RoomMenu;
class vg_RoomSettings;
class vg_UIReferences;

class vg_RoundTime : public vg_GameComponent, public net::InRoomCallbacks {
  public:
    static void Bind();
    static vg_RoundTime* Instance();
    static constexpr const char* StartTimeKey = "RoomTime";

    // ---- lifetime: the scene (one match, several rounds) ----
    RoundStyle m_RoundStyle = RoundStyle::Rounds;
    int RoundDuration = 0;  // seconds, copy of "TimeRoom"
    float CurrentTime = 0;  // seconds left, as last computed
    float m_Reference = 0;  // server seconds at which the round started
    int m_countdown = 10;   // seconds left in the end countdown
    bool isFinish = false;
    bool roomClose = false;  // closed to newcomers in this scene (never re-armed)
    bool Initialized = false;
    engine::Handle<vg_RoomSettings> RoomSettings;
    engine::Handle<vg_RoomMenu> RoomMenu;
    engine::Handle<vg_GameManager> m_Manager;
    engine::Handle<vg_UIReferences> UIReferences;
    engine::Handle<engine::ui::Text> TimeText;
    // The chimes every peer hears as a round starts (not when it joins one under way) and as it ends.
    std::string RoundStartSound = "RoundStart", RoundEndSound = "RoundEnd";

    void Init();
    void GetTime(bool ResetReference);
    void FinishRound();
    bool GetTimeServed() const;
    void RpcStartTime(int wait);
    void StartTime();
    void Countdown();
    void FinishGame();
    // The text the clock shows ("MM:SS"); empty until the clock has a value.
    const std::string& TimeLabel() const { return timeLabel_; }

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnUpdate() override;
    void OnFixedUpdate() override;

    void onRoomPropertiesUpdate(const net::ValueTable& changed) override;

  private:
    bool ReadReference();
    void ShowTime();
    void ChimeNewRound(net::RoomClient& c);

    float sceneStartTime_ = 0;
    bool firstFrameDone_ = false;
    // After a rounds-mode reset a non-master keeps its clock still until the master's new "RoomTime"
    // arrives, so the new round never ends on the previous round's reference.
    bool awaitingNewReference_ = false;
    float staleReference_ = 0;
    float chimedReference_ = -1;  // the round start last heard (or let pass) on this peer
    std::string timeLabel_;
    net::RoomClient* client_ = nullptr;
};

}  // namespace orva::game
