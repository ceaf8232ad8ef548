// vg_DataBaseStatictics.h -- a small panel with the service-wide numbers: players, players of the last
// day, banned players and the play time of all accounts.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"

namespace orva::engine::ui {
class Text;
}

namespace orva::game {

class vg_DataBaseStatictics : public engine::Component {
  public:
    static void Bind();
    engine::Handle<engine::ui::Text> PlayersCountText, BanPlayersCountText, LastPlayersCountText,
        GamePlayTimeText;

    void Start() override;

  private:
    engine::Task FetchTask();
};

}  // namespace orva::game
