// The HUD's kill-feed operations: they build the match features' widgets, so they live with them.
#include <cctype>

#include "engine/assets/Assets.h"
#include "engine/core/World.h"
#include "game/core/TextFormat.h"
#include "game/core/vg_GameData.h"
#include "game/core/vg_GameTexts.h"
#include "game/match/vg_UIReferences.h"
#include "game/match_features/KillFeed.h"
#include "game/match_features/vg_KillFeed.h"
#include "game/match_features/vg_KillFeedUI.h"
#include "game/match_features/vg_LocalKillUI.h"

namespace orva::game {

namespace {

std::string Upper(std::string_view s) {
    std::string out(s);
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char can hold for bytes above 127. Only single bytes are converted.
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Works without a template: the row is then a bare object under the panel, and the callers add the
// component they need. A copied template is switched on explicitly, since a copy keeps the
// inactive state of its source.
engine::GameObject* NewRow(engine::World& w, engine::GameObject* templ, engine::Transform* panel,
                           const char* name) {
    engine::GameObject* go = templ ? engine::Instantiate(templ, panel) : w.CreateGameObject(name, panel);
    go->SetActive(true);
    go->transform()->SetAsFirstSibling();  // newest on top
    return go;
}

void SetText(const engine::Handle<engine::ui::Text>& t, const std::string& s) {
    if (t) t->setText(s);
}

}  // namespace

void vg_UIReferences::SetKillFeed(const KillFeed& feed) {
    engine::GameObject* go = NewRow(world(), KillfeedTemplate.get(), KillfeedPanel.get(), "KillFeedLine");
    vg_KillFeedUI* line = go->GetComponent<vg_KillFeedUI>();
    if (!line) line = go->AddComponent<vg_KillFeedUI>();
    line->Init(feed);
}

vg_LocalKillUI* vg_UIReferences::SetLocalKillFeed(const LocalKillInfo& info, LocalKillDisplay display) {
    vg_GameData* data = vg_GameData::Instance();
    // Without game data both rewards read as 0, so the notice still appears with +0.
    int perKill = data ? data->ScoreReward.ScorePerKill : 0;
    int perHead = data ? data->ScoreReward.ScorePerHeadShot : 0;
    if (display == LocalKillDisplay::Multiple) {
        auto row = [&](const std::string& name, int value) {
            engine::GameObject* go =
                NewRow(world(), LocalKillTemplate.get(), LocalKillPanel.get(), "LocalKillRow");
            vg_LocalKillUI* ui = go->GetComponent<vg_LocalKillUI>();
            if (!ui) ui = go->AddComponent<vg_LocalKillUI>();
            SetText(ui->NameText, name);
            SetText(ui->ValueText, std::to_string(value));
            ui->ShowRow();
        };
        // Each row times its own fade, so this branch hands back null: there is no widget for the
        // caller to hide later. A head shot makes two rows, a plain kill one.
        if (info.HeadShot) row(std::string(vg_GameTexts::HeatShotBonus), perHead);
        row(info.Killed, perKill);  // created last, so it sits above its bonus row
        return nullptr;
    }
    // Null here means that nothing was shown, because the scene has no single notice or it lacks
    // the component.
    if (!LocalKillIndividual) return nullptr;
    vg_LocalKillUI* ui = LocalKillIndividual->GetComponent<vg_LocalKillUI>();
    if (!ui) return nullptr;
    SetText(ui->NameText, info.Killed);
    std::string weapon = Upper(info.Weapon);
    if (info.HeadShot) {
        SetText(ui->ValueText, Upper(vg_GameTexts::HeadShot));
        // With a weapon "Rifle", 100 per kill and 50 per head shot, the first line reads RIFLE and
        // a bold +100, the second the head-shot words and +50.
        SetText(ui->ExtraText,
                Format("{0} <b>+{1}</b>\n{2} +{3}", weapon, perKill, Upper(vg_GameTexts::HeadShot), perHead));
    } else {
        SetText(ui->ValueText, Upper(vg_GameTexts::KillingInAction));
        SetText(ui->ExtraText, Format("{0} <b>+{1}</b>", weapon, perKill));
    }
    ui->ShowIndividual();
    return ui;
}

}  // namespace orva::game
