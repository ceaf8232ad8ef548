// vg_NetworkStatistics.h -- the lobby's small widget with the service's room and player counts and
// the current ping.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/core/Task.h"
#include "engine/ui/Image.h"

namespace orva::engine::ui {
class Text;
class Image;
}  // namespace orva::engine::ui

namespace orva::game {

class vg_NetworkStatistics : public engine::Component {
  public:
    static void Bind();
    float RandomTime = 2.0f;  // seconds of scrambled counters before each refresh
    float UpdateEach = 10;    // seconds between refreshes
    engine::Handle<engine::GameObject> RootUI;
    engine::Handle<engine::ui::Text> RoomsText, PlayersText, PlayersPlayingText, PlayersInLobbyText, PingText;
    engine::Handle<engine::ui::Image> PingImage;
    int AllRooms = 0, AllPlayers = 0, AllPlayerInRoom = 0, AllPlayerInLobby = 0;
    bool Started = false;

    // Reads the service's counts into the four counters.
    void GetNetworkStatics();
    // Fill of the ping image for a ping in milliseconds.
    static float PingFill(int pingMs);

    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

  private:
    engine::Task Refresh();
    void ShowCounts(int rooms, int players, int inRooms, int inLobby);
    engine::TaskHandle refresh_{};
};

}  // namespace orva::game
