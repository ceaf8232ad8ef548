/*
 * Fills a panel with ranking rows fetched from the account service. Start and Refresh both lead to
 * GetRanking, which starts FetchTask; that posts the request for Top accounts, parses the answer
 * and hands the accounts to InstanceUI. The Requesting flag is shared by these steps and turns
 * away a new fetch while one is running.
 */
#include "game/player_services/vg_RankingPro.h"

#include "engine/assets/Assets.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "game/account/AccountRequests.h"
#include "game/account/AccountWeb.h"
#include "game/account/vg_LoginProDataBase.h"
#include "game/player_services/vg_RankingUIPro.h"

namespace orva::game {

void vg_RankingPro::Start() {
    GetRanking();
}

// The flag is tested before Clean, so a press during a running request leaves the present rows
// alone.
void vg_RankingPro::Refresh() {
    if (Requesting) return;
    Clean();
    GetRanking();
}

void vg_RankingPro::GetRanking() {
    if (Requesting) return;
    StartTask(FetchTask());
}

engine::Task vg_RankingPro::FetchTask() {
    vg_LoginProDataBase* d = vg_LoginProDataBase::Instance();
    if (!d) co_return;
    // Raised only after the early exit above, which would otherwise leave it set and block later
    // fetches.
    Requesting = true;
    http::HttpResponse r;
    co_await AccountWeb::Post(d->GetUrl(vg_LoginProDataBase::URLType::Ranking), AccountRequests::Ranking(Top), &r);
    if (r.transportError) {
        world().log().Error("Error: " + AccountWeb::ErrorText(r));
    } else {
        RankingAnswer answer = AccountAnswers::Ranking(r.body);
        if (answer.noAccounts)
            world().log().Info("Any user register yet.");
        else
            InstanceUI(answer.rows);
    }
    Requesting = false;
}

void vg_RankingPro::Clean() {
    for (auto& row : currentList)
        if (row) world().Destroy(row.get());
    currentList.clear();
}

void vg_RankingPro::InstanceUI(const std::vector<LoginUserInfo>& users) {
    Clean();
    if (!RankingUITemplate) return;
    // The rank is the position in the answer plus one, so index 0 shows as 1 and nothing is sorted
    // here. If a row cannot be created, the accounts after it still keep their own rank.
    for (size_t i = 0; i < users.size(); ++i) {
        engine::GameObject* row =
            engine::Instantiate(RankingUITemplate.get(), RankingPanel ? RankingPanel->transform() : nullptr);
        if (!row) continue;
        row->SetActive(true);
        if (auto* ui = row->GetComponent<vg_RankingUIPro>()) ui->SetInfo(users[i], static_cast<int>(i) + 1);
        currentList.push_back(row);
    }
}

void vg_RankingPro::Bind() {
    using R = vg_RankingPro;
    reflect::Register<R>("vg_RankingPro")
        .base<engine::Component>()
        .field("Top", &R::Top)
        .field("RankingUITemplate", &R::RankingUITemplate)
        .field("RankingPanel", &R::RankingPanel)
        .method("Refresh", &R::Refresh)
        .method("GetRanking", &R::GetRanking)
        .method("Clean", &R::Clean);
}

}  // namespace orva::game
