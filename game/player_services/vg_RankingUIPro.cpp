/*
 * Writes one account's rank, name and numbers into the texts of a ranking row, then marks
 * moderators and admins with a tag and a colour.
 */
#include "game/player_services/vg_RankingUIPro.h"

#include "engine/ui/Text.h"
#include "game/account/AccountUi.h"

namespace orva::game {

void vg_RankingUIPro::SetInfo(const LoginUserInfo& info, int rank) {
    ui::SetText(RankText, std::to_string(rank));
    ui::SetText(PlayerNameText, info.NickName);
    ui::SetText(ScoreText, std::to_string(info.Score));
    ui::SetText(KillsText, std::to_string(info.Kills));
    ui::SetText(DeathsText, std::to_string(info.Deaths));
    // Has to follow the name text, because CheckStatus appends to what is already there: "Ann"
    // becomes "Ann [Admin]". Since the plain name is written first, filling the row again does not
    // pile up tags.
    CheckStatus(info.UserStatus);
}

// Calling this on its own twice would add the tag twice; SetInfo resets the name beforehand. Other
// statuses leave the name without a tag.
void vg_RankingUIPro::CheckStatus(LoginUserInfo::Status status) {
    if (!PlayerNameText) return;
    if (status == LoginUserInfo::Status::Moderator) {
        PlayerNameText->setText(PlayerNameText->text() + " [Moderator]");
        PlayerNameText->color = ModColor;
    } else if (status == LoginUserInfo::Status::Admin) {
        PlayerNameText->setText(PlayerNameText->text() + " [Admin]");
        PlayerNameText->color = AdminColor;
    }
}

void vg_RankingUIPro::Bind() {
    using R = vg_RankingUIPro;
    reflect::Register<R>("vg_RankingUIPro")
        .base<engine::Component>()
        .field("AdminColor", &R::AdminColor)
        .field("ModColor", &R::ModColor)
        .field("RankText", &R::RankText)
        .field("PlayerNameText", &R::PlayerNameText)
        .field("ScoreText", &R::ScoreText)
        .field("KillsText", &R::KillsText)
        .field("DeathsText", &R::DeathsText);
}

}  // namespace orva::game
