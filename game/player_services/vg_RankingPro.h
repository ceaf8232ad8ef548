// vg_RankingPro.h -- the ranking panel: fetches the best accounts in the service's order and builds one
// row per account.
#pragma once

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "game/account/LoginUserInfo.h"

namespace orva::game {

class vg_RankingPro : public engine::Component {
  public:
    static void Bind();
    template <class T>
    using H = engine::Handle<T>;

    int Top = 100;
    H<engine::GameObject> RankingUITemplate, RankingPanel;
    std::vector<H<engine::GameObject>> currentList;
    bool Requesting = false;

    void Refresh();
    void GetRanking();
    void Clean();
    void InstanceUI(const std::vector<LoginUserInfo>& users);

    void Start() override;

  private:
    engine::Task FetchTask();
};

}  // namespace orva::game
