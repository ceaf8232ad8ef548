// vg_RankingUIPro.h -- one row of the ranking: position, nick name, score, kills, deaths, staff tag.
#pragma once

#include "engine/core/Color.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "game/account/LoginUserInfo.h"

namespace orva::engine::ui {
class Text;
}

namespace orva::game {

class vg_RankingUIPro : public engine::Component {
  public:
    static void Bind();
    template <class T>
    using H = engine::Handle<T>;

    engine::Color AdminColor{1, 0.25f, 0.25f, 1}, ModColor{0.35f, 0.55f, 1, 1};
    H<engine::ui::Text> RankText, PlayerNameText, ScoreText, KillsText, DeathsText;

    void SetInfo(const LoginUserInfo& info, int rank);
    void CheckStatus(LoginUserInfo::Status status);
};

}  // namespace orva::game
