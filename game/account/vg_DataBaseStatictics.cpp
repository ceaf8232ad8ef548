/*
 * Fills four text fields once, when the component starts. Start launches FetchTask, which posts a
 * summary request, waits for the answer without blocking the frame, and writes the parsed numbers
 * to the texts. A failed request or an unreadable answer is logged and leaves the texts as they
 * were.
 */
#include "game/account/vg_DataBaseStatictics.h"

#include "engine/core/World.h"
#include "engine/reflect/Registry.h"
#include "game/account/AccountRequests.h"
#include "game/account/AccountUi.h"
#include "game/account/AccountWeb.h"
#include "game/account/vg_DataBaseUtils.h"
#include "game/account/vg_LoginProDataBase.h"

namespace orva::game {

void vg_DataBaseStatictics::Start() {
    StartTask(FetchTask());
}

engine::Task vg_DataBaseStatictics::FetchTask() {
    vg_LoginProDataBase* d = vg_LoginProDataBase::Instance();
    // The service address comes from this object, so without it nothing is sent.
    if (!d) co_return;
    http::HttpResponse r;
    co_await AccountWeb::Post(d->GetUrl(vg_LoginProDataBase::URLType::RequestUser),
                              AccountRequests::StatisticsSummary(), &r);
    if (r.failed()) {
        world().log().Error("Error: " + AccountWeb::ErrorText(r));
    } else if (auto s = AccountAnswers::StatisticsSummary(r.body)) {
        ui::SetText(PlayersCountText, s->Players);
        ui::SetText(LastPlayersCountText, s->LastPlayers);
        ui::SetText(BanPlayersCountText, s->BannedPlayers);
        // The total is taken as seconds: 7260 is shown as "02h:01m".
        ui::SetText(GamePlayTimeText, vg_DataBaseUtils::TimeFormat(static_cast<float>(s->TotalPlayTime)));
    } else {
        // The raw body is logged because it may hold the service's own message.
        world().log().Warning(r.body);
    }
}

void vg_DataBaseStatictics::Bind() {
    using S = vg_DataBaseStatictics;
    reflect::Register<S>("vg_DataBaseStatictics")
        .base<engine::Component>()
        .field("PlayersCountText", &S::PlayersCountText)
        .field("BanPlayersCountText", &S::BanPlayersCountText)
        .field("LastPlayersCountText", &S::LastPlayersCountText)
        .field("GamePlayTimeText", &S::GamePlayTimeText);
}

}  // namespace orva::game
