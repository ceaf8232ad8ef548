// vg_KickVotationUI.h -- the kick vote's panel: who asked, against whom, the counts, the local vote and the
// result, hidden a few seconds after the vote closes.
#pragma once

#include <string>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Text.h"

namespace orva::game {

class vg_KickVotation;

class vg_KickVotationUI : public engine::Component {
  public:
    static void Bind();
    static constexpr float kHideAfterSeconds = 3;

    engine::Handle<engine::GameObject> Window, KeyInfoUI;
    engine::Handle<engine::ui::Text> TitleText, VotingText, YesText, NoText, VoteConfirmation;
    std::string CacheTargetName;
    engine::Handle<vg_KickVotation> KickManager;

    // What the panel shows (kept when a widget is missing; read by tests and the headless front end).
    std::string Title, Voting, Yes, No, Confirmation;
    bool WindowShown = false, KeyInfoShown = false;

    // The scoreboard pop-up's kick button: a vote against the selected player.
    void RequestVotation();
    void OpenVotatation(const std::string& target, const std::string& by, bool canVote);
    void SetCounts(int yes, int no);
    void OnLocalVote(bool yes);
    void OnFinish(bool kicked);
    void Hide();

    void Awake() override;

  private:
    static void Show(engine::GameObject* go, bool on);
    static void Set(engine::ui::Text* t, std::string* kept, const std::string& value);
};

}  // namespace orva::game
