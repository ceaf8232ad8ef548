/*
 * Shows the state of a kick vote and passes the scoreboard's kick button on to the vote manager.
 * The manager drives the panel in order: OpenVotatation resets it, SetCounts and OnLocalVote
 * update it, and OnFinish shows the result and schedules Hide. Each text goes both to its widget
 * and to a string member, so the state can be read without widgets.
 */
#include "game/match_features/vg_KickVotationUI.h"

#include "engine/core/World.h"
#include "engine/reflect/Registry.h"
#include "game/core/TextFormat.h"
#include "game/core/vg_GameTexts.h"
#include "game/match/vg_UIReferences.h"
#include "game/match_features/vg_KickVotation.h"

namespace orva::game {

void vg_KickVotationUI::Bind() {
    using U = vg_KickVotationUI;
    reflect::Register<U>("vg_KickVotationUI")
        .base<engine::Component>()
        .field("Window", &U::Window)
        .field("TitleText", &U::TitleText)
        .field("VotingText", &U::VotingText)
        .field("YesText", &U::YesText)
        .field("NoText", &U::NoText)
        .field("VoteConfirmation", &U::VoteConfirmation)
        .field("KeyInfoUI", &U::KeyInfoUI)
        .field("KickManager", &U::KickManager)
        .method("RequestVotation", &U::RequestVotation)
        .method("Hide", &U::Hide);
}

void vg_KickVotationUI::Awake() {
    Show(Window.get(), false);
    WindowShown = false;
}

void vg_KickVotationUI::RequestVotation() {
    vg_UIReferences* ui = vg_UIReferences::Instance();
    if (!KickManager) KickManager = world().FindObjectOfType<vg_KickVotation>();
    if (!ui || !KickManager) return;
    // The selected player is read before the pop-up is closed with player 0.
    KickManager->RequestKick(ui->PlayerPopUp);
    ui->OpenScoreboardPopUp(false, 0);
}

void vg_KickVotationUI::OpenVotatation(const std::string& target, const std::string& by, bool canVote) {
    // A vote may open while the last result is still showing. If that one closed at 10 s and this
    // one opens at 11 s, the old timer would hide the new vote at 13 s.
    CancelInvoke("Hide");
    // Kept for the result text, because the target may have left the room by then.
    CacheTargetName = target;
    Set(TitleText.get(), &Title, Format(vg_GameTexts::VoteBy, by));
    Set(VotingText.get(), &Voting, Format(vg_GameTexts::KickQuestion, target));
    SetCounts(0, 0);
    Set(VoteConfirmation.get(), &Confirmation, "");
    // The key hints are shown only to a peer that may vote, so the target does not see them.
    KeyInfoShown = canVote;
    Show(KeyInfoUI.get(), canVote);
    WindowShown = true;
    Show(Window.get(), true);
}

void vg_KickVotationUI::SetCounts(int yes, int no) {
    Set(YesText.get(), &Yes, std::to_string(yes));
    Set(NoText.get(), &No, std::to_string(no));
}

void vg_KickVotationUI::OnLocalVote(bool yes) {
    KeyInfoShown = false;
    Show(KeyInfoUI.get(), false);
    Set(VoteConfirmation.get(), &Confirmation,
        Format(vg_GameTexts::YouVote, yes ? "<color=green>YES</color>" : "<color=red>NO</color>"));
}

void vg_KickVotationUI::OnFinish(bool kicked) {
    Set(VotingText.get(), &Voting,
        Format(kicked ? vg_GameTexts::KickConfirmation : vg_GameTexts::KickFailed, CacheTargetName));
    // Also covers players who never voted and still see the key hints.
    KeyInfoShown = false;
    Show(KeyInfoUI.get(), false);
    Invoke("Hide", kHideAfterSeconds);
}

void vg_KickVotationUI::Hide() {
    WindowShown = false;
    Show(Window.get(), false);
}

void vg_KickVotationUI::Show(engine::GameObject* go, bool on) {
    if (go) go->SetActive(on);
}

// kept must not be null; the string is written even when the widget is missing.
void vg_KickVotationUI::Set(engine::ui::Text* t, std::string* kept, const std::string& value) {
    *kept = value;
    if (t) t->setText(value);
}

}  // namespace orva::game
