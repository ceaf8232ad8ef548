// vg_KillFeed.h -- the match's kill feed: local kill events become one broadcast call that every peer turns
// into the same line, in the same order; the local player's kills queue up as kill notices.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "engine/core/Color.h"
#include "engine/core/Task.h"
#include "game/core/Event.h"
#include "game/core/LocalKillInfo.h"
#include "game/core/vg_NetworkHelper.h"
#include "game/match_features/KillFeed.h"

namespace orva::game {

class vg_LocalKillUI;

enum class LocalKillDisplay : int32_t { Individual = 0, Multiple = 1 };

class vg_KillFeed : public vg_NetworkHelper, public net::InRoomCallbacks {
  public:
    static vg_KillFeed* Instance();

    LocalKillDisplay m_LocalKillDisplay = LocalKillDisplay::Individual;
    float IndividualShowTime = 3;
    engine::Color SelfColor = engine::Color(0, 1, 0, 1);
    std::vector<LocalKillInfo> localKillsQueque;

    // ---- lines built on this peer, newest last (the last kMaxKept; Shown counts them all) ----
    static constexpr size_t kMaxKept = 200;
    std::deque<KillFeed> Lines;
    size_t Shown = 0;
    int NoticesShown = 0;

    static void Bind();

    void OnKillFeed(const std::string& t_Killer, const std::string& t_Killed, const std::string& t_HowKill,
                    const std::string& t_team, int t_GunID, int isHeatShot);
    // Remote call, every peer.
    void AddNewKillFeed(const std::string& t_Killer, const std::string& t_Killed,
                        const std::string& t_HowKill, const std::string& m_team, int t_GunID, int isHeatShot);
    void NewLocalKill(const LocalKillInfo& localKill);
    void LocalDisplayDone();

    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void onPlayerLeftRoom(const net::Player& p) override;

  private:
    void Show(const KillFeed& line);
    void ShowNotice(const LocalKillInfo& info);
    engine::Task HideNotice(engine::Handle<vg_LocalKillUI> widget);
    EventToken feedToken_, killToken_;
    net::RoomClient* client_ = nullptr;
};

}  // namespace orva::game
