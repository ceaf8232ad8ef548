// The in-room chat across peers: lines to all and to the team, the kept lines, a hostile peer's long lines,
// floods and bad targets refused alike everywhere, and tags in a player's line shown as text.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/ui/RichText.h"
#include "game/core/vg_GameTexts.h"
#include "game/match_features/MatchFeaturesTypes.h"
#include "game/match_features/vg_ChatRoom.h"
#include "tests/scenarios/match/MatchCluster.h"

using namespace orva;
using game::MessageTarget;
using game::vg_ChatRoom;
using test::MatchCluster;
using test::MatchRoom;
using test::MatchScene;

namespace {

// Each test runs once per link in the instantiation at the end of the file. A test must call Open
// first: m_ is null until then and every helper goes through it.
class RoomChat : public ::testing::TestWithParam<test::NamedLink> {
  protected:
    // peers in a TDM room with the given teams, each with the chat on its match object and a chat text.
    void Open(const std::vector<std::string>& teams, const char* mode = "TDM") {
        MatchRoom room;
        room.mode = mode;
        room.timeRoom = 600;
        m_ = std::make_unique<MatchCluster>(teams.size(), room, 1.0f / 30, GetParam().link);
        m_->Open();
        // The text object is hung on the scene's ui before the chat component is added, so it is
        // in place however early the component looks for it.
        for (size_t i = 0; i < teams.size(); ++i) {
            m_->On(i, [&](MatchScene& s) {
                game::RegisterMatchFeaturesTypes();
                engine::GameObject* text = m_->net().world(i).CreateGameObject("ChatText");
                s.ui->ChatText = text->AddComponent<engine::ui::Text>();
                return s.match->AddComponent<vg_ChatRoom>();
            });
            // An empty team name leaves the Team property unset rather than storing an empty
            // string; the FFA test depends on that.
            if (!teams[i].empty()) m_->client(i).setLocalPlayerProperties({{"Team", net::Value(teams[i])}});
        }
        m_->net().Settle();
    }
    vg_ChatRoom* Chat(size_t i) {
        return m_->On(i, [&](MatchScene& s) { return s.match->GetComponent<vg_ChatRoom>(); });
    }
    // messageTarget is state on the chat component, so it is set before each SetChat; otherwise a
    // line would go out to the previous call's target.
    void Say(size_t i, const std::string& text, MessageTarget to) {
        m_->On(i, [&](MatchScene&) {
            Chat(i)->messageTarget = to;
            Chat(i)->SetChat(text);
            return 0;
        });
    }
    // Peer i's kept lines without the start notice.
    std::vector<std::string> Lines(size_t i) {
        std::vector<std::string> out;
        // rfind with position 0 only matches a prefix, so a player's line that mentions [Server]
        // further in is still kept.
        for (const auto& l : Chat(i)->messages)
            if (l.rfind("[Server]", 0) != 0) out.push_back(l);
        return out;
    }
    std::string Shown(size_t i) {
        return m_->On(i, [](MatchScene& s) { return s.ui->ChatText->text(); });
    }
    // A link with latency gets 3 s, 90 frames at 1/30 s, for late lines to land; one without gets
    // half a second.
    void Settle() { m_->Step(GetParam().link.latencyMs > 0 ? 3.0f : 0.5f); }
    std::string Nick(size_t i) { return m_->client(i).nickName(); }

    std::unique_ptr<MatchCluster> m_;
};

// Peer 0 is alone in Delta, so its team line must come back to itself only. Settling after each
// line fixes the order that the exact list comparisons need.
TEST_P(RoomChat, LinesToAllReachEveryoneAndTeamLinesOnlyTheTeam) {
    Open({"Delta", "Recon", "Recon"});
    Say(0, "hi", MessageTarget::All);
    Settle();
    Say(1, "push left", MessageTarget::Team);
    Settle();
    Say(0, "mine", MessageTarget::Team);
    Settle();
    std::string all = "[ALL] [" + Nick(0) + "]:hi", team = "[TEAM] [" + Nick(1) + "]:push left";
    std::string own = "[TEAM] [" + Nick(0) + "]:mine";
    EXPECT_EQ(Lines(0), (std::vector<std::string>{all, own}));
    EXPECT_EQ(Lines(1), (std::vector<std::string>{all, team}));
    EXPECT_EQ(Lines(2), (std::vector<std::string>{all, team}));
    // The start notice is kept and shows with the first redraw, oldest first.
    EXPECT_EQ(Shown(2), std::string(game::vg_GameTexts::OpenChatStart) + "\n" + all + "\n" + team + "\n");
}

TEST_P(RoomChat, PlayersWithoutATeamSeeEachOthersTeamLines) {
    Open({"", ""}, "FFA");
    Say(0, "anyone?", MessageTarget::Team);
    Settle();
    EXPECT_EQ(Lines(1), std::vector<std::string>{"[TEAM] [" + Nick(0) + "]:anyone?"});
}

TEST_P(RoomChat, OnlyTheLastSevenLinesAreKept) {
    Open({"Delta", "Delta", "Delta"});
    for (int k = 0; k < 8; ++k) {
        Say(k % 3, "line " + std::to_string(k), MessageTarget::All);
        m_->Step(0.4f);
    }
    Settle();
    for (size_t i = 0; i < 3; ++i) {
        ASSERT_EQ(Chat(i)->messages.size(), 7u) << i;
        EXPECT_EQ(Chat(i)->messages.front(), "[ALL] [" + Nick(1) + "]:line 1") << i;
        EXPECT_EQ(Chat(i)->messages.back(), "[ALL] [" + Nick(1) + "]:line 7") << i;
    }
}

TEST_P(RoomChat, TagsInAPlayersLineShowAsText) {
    Open({"Delta", "Recon"});
    Say(0, "<color=red>red</color> <b>bold</b> <size=80>big", MessageTarget::All);
    Settle();
    // at() throws when no line has arrived, which fails the test instead of reading past the end.
    std::string line = Lines(1).at(0);
    engine::ui::RichTextResult parsed = engine::ui::ParseRichText(line);
    for (const auto& run : parsed.runs) {
        EXPECT_FALSE(run.bold);
        EXPECT_FALSE(run.color.has_value());
        EXPECT_FALSE(run.size.has_value());
    }
    // A tag taken as markup would be missing from the plain text. The opening bracket is left out
    // of the search, so the test does not fix how it is neutralised.
    EXPECT_NE(parsed.plain.find("color=red>red"), std::string::npos) << parsed.plain;
}

TEST_P(RoomChat, AHostilePeersLongLinesFloodsAndBadTargetsAreRefusedAlike) {
    Open({"Delta", "Recon", "Recon"});
    size_t hostile = 2;
    // Calls the RPC directly instead of SetChat, so any length and target number goes out.
    // RpcTarget::All includes the sender, whose own copy must refuse the same lines.
    auto raw = [&](const std::string& text, int mt) {
        m_->On(hostile, [&](MatchScene& s) {
            return s.match->GetComponent<net::NetworkView>()->RPC(
                "Chat", net::RpcTarget::All, {net::Value(text), net::Value(int32_t(mt))});
        });
    };
    raw(std::string(1000, 'x'), 0);
    raw("where?", 7);
    for (int k = 0; k < 20; ++k) raw("spam " + std::to_string(k), 0);
    Settle();
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(Lines(i).size(), 5u) << i;  // the burst a sender may send in a row
        EXPECT_EQ(Chat(i)->Refused, 2 + 15) << i;
        EXPECT_TRUE(m_->client(i).inRoom()) << i;
    }
    // The honest players still talk, and after a pause the hostile one may too.
    m_->Step(3);
    Say(0, "ok", MessageTarget::All);
    raw("sorry", 0);
    Settle();
    for (size_t i = 0; i < 3; ++i) {
        std::vector<std::string> lines = Lines(i);
        // Both lines are sent without settling in between, so either may come first, but every
        // peer must hold the same order.
        EXPECT_EQ(lines, Lines(0)) << i;
        ASSERT_GE(lines.size(), 2u);
        std::vector<std::string> last(lines.end() - 2, lines.end());
        // Sorting removes that open order; the expected list relies on peer 0's nick sorting
        // before peer 2's.
        std::sort(last.begin(), last.end());
        EXPECT_EQ(last,
                  (std::vector<std::string>{"[ALL] [" + Nick(0) + "]:ok", "[ALL] [" + Nick(2) + "]:sorry"}))
            << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Links, RoomChat, ::testing::Values(test::kCleanLink, test::kLossyReorderedLink),
                         test::LinkName<::testing::TestParamInfo<test::NamedLink>>);

}  // namespace
