// Kick votes across peers: a majority of the players present at the opening decides, the target cannot
// vote, nobody votes twice, and the kicked player leaves the room with the kick remembered for the lobby.
#include <gtest/gtest.h>

#include "game/core/Prefs.h"
#include "game/core/PropertiesKeys.h"
#include "game/core/vg_NetworkGame.h"
#include "game/match_features/MatchFeaturesTypes.h"
#include "game/match_features/vg_KickVotation.h"
#include "game/match_features/vg_KickVotationUI.h"
#include "tests/scenarios/match/MatchCluster.h"

using namespace orva;
using game::vg_KickVotation;
using test::MatchCluster;
using test::MatchRoom;
using test::MatchScene;

namespace {

// A room in which each peer has its own vote object and panel. Request and Cast act as a given
// peer through the game's own methods and then run a second so the others hear of it; the
// accessors let a test compare the peers' separate copies of the vote.
class Vote {
  public:
    explicit Vote(size_t peers, net::LinkConditions link = {}) : m(peers, Room(), 1.0f / 30, link) {
        m.Open();
        for (size_t i = 0; i < peers; ++i)
            m.On(i, [&](MatchScene&) {
                game::RegisterMatchFeaturesTypes();
                engine::World& w = m.net().world(i);
                w.CreateGameObject("NetworkGame")->AddComponent<game::vg_NetworkGame>();
                engine::GameObject* panel = w.CreateGameObject("KickPanel");
                panel->AddComponent<game::vg_KickVotationUI>();
                engine::GameObject* go = w.CreateGameObject("KickVotation");
                // Kept inactive until the view id and both components are in place, so the object
                // does not go live half set up.
                go->SetActive(false);
                // The same id on each peer ties their copies together, so a call sent through one
                // peer's view reaches its counterparts.
                go->AddComponent<net::NetworkView>()->ViewId = 22;
                go->AddComponent<vg_KickVotation>();
                go->SetActive(true);
                return 0;
            });
        m.net().Settle();
    }
    // Static because the constructor calls it while initialising m, before the object is complete.
    static MatchRoom Room() {
        MatchRoom r;
        r.timeRoom = 600;
        return r;
    }
    vg_KickVotation* K(size_t i) {
        return m.On(i, [&](MatchScene&) { return m.net().world(i).FindObjectOfType<vg_KickVotation>(); });
    }
    game::vg_KickVotationUI* Panel(size_t i) {
        return m.On(
            i, [&](MatchScene&) { return m.net().world(i).FindObjectOfType<game::vg_KickVotationUI>(); });
    }
    // RequestKick takes actor numbers, while the tests count peers from 0, so targets are
    // converted here.
    int Actor(size_t i) { return m.client(i).localPlayer()->actorNumber; }
    void Request(size_t by, size_t target) {
        m.On(by, [&](MatchScene&) {
            K(by)->RequestKick(Actor(target));
            return 0;
        });
        m.Step(1);
    }
    void Cast(size_t who, bool yes) {
        m.On(who, [&](MatchScene&) {
            K(who)->SendVote(yes);
            return 0;
        });
        m.Step(1);
    }
    // Read inside On(i) to get peer i's own stored value. The default of 0 makes a flag that was
    // never written read as no kick.
    int KickFlag(size_t i) {
        return m.On(i, [](MatchScene&) { return game::Prefs::GetInt(game::PropertiesKeys::KickKey, 0); });
    }

    MatchCluster m;
};

// Room of 4: master 0, players 1 and 2, target 3 (half of the master's 3 voters is 1).
struct Case {
    const char* name;
    // Peer index and yes or no, cast in this order. More than 1 of the 3 voters must agree, so the
    // second equal vote decides: yes, no, yes reaches two yes votes and kicks, while yes, no
    // leaves one each.
    std::vector<std::pair<size_t, bool>> votes;
    bool open;    // still open after these votes
    bool kicked;  // decided with a kick
};

TEST(KickVote, AMajorityOfThePlayersPresentDecides) {
    const Case cases[] = {
        {"two yes kick", {{1, true}, {2, true}}, false, true},
        {"two no end without a kick", {{1, false}, {0, false}}, false, false},
        {"one each stays open", {{1, true}, {2, false}}, true, false},
        {"one each, then a third yes kicks", {{1, true}, {2, false}, {0, true}}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new room for each case, so no counts or kick flags carry over.
        Vote v(4);
        v.Request(1, 3);
        for (size_t i = 0; i < 4; ++i) {
            ASSERT_TRUE(v.K(i)->IsOpen) << i;
            // Four are present and the target does not count, which leaves 3.
            EXPECT_EQ(v.K(i)->AllVoters, 3) << i;
        }
        EXPECT_EQ(v.Panel(3)->Voting, "KICK '" + v.m.client(3).nickName() + "'?");
        EXPECT_FALSE(v.Panel(3)->KeyInfoShown);  // the target sees the vote, without the keys
        EXPECT_TRUE(v.Panel(2)->KeyInfoShown);
        // Sent before the listed votes so that it would show if counted: in "one each stays open"
        // it would make a second yes and kick him.
        v.Cast(3, true);  // and cannot vote
        for (auto [who, yes] : c.votes) v.Cast(who, yes);
        v.m.Step(1);
        // The target is left out because after a kick he may already be gone.
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(v.K(i)->IsOpen, c.open) << i;
            EXPECT_EQ(v.K(i)->Kicks, c.kicked ? 1 : 0) << i;
        }
        if (c.kicked) {
            ASSERT_TRUE(v.m.StepUntil([&] { return !v.m.client(3).inRoom(); }, 5));
            EXPECT_EQ(v.KickFlag(3), 1);  // the lobby shows the kick notice
            EXPECT_EQ(v.Panel(0)->Voting, v.m.client(3).nickName() + " HAS BEEN KICKED!");
        } else {
            // Gives a kick that should not come time to arrive before his presence is checked.
            v.m.Step(2);
            EXPECT_TRUE(v.m.client(3).inRoom());
            EXPECT_EQ(v.KickFlag(3), 0);
        }
    }
}

TEST(KickVote, InARoomOfThreeBothOthersMustAgree) {
    Vote v(3);
    v.Request(0, 2);
    v.Cast(1, true);
    // Two voters, half of which is 1, so a single yes is not a majority. Peer 0 opened the vote
    // but has not voted: asking for a kick does not count as a yes.
    EXPECT_TRUE(v.K(0)->IsOpen);
    v.Cast(0, true);
    ASSERT_TRUE(v.m.StepUntil([&] { return !v.m.client(2).inRoom(); }, 5));
    EXPECT_EQ(v.KickFlag(2), 1);
}

TEST(KickVote, RequestsNeedThreePlayersAndAnotherTarget) {
    Vote two(2);
    two.Request(0, 1);
    EXPECT_FALSE(two.K(1)->IsOpen);
    // The refusal is logged on the peer that asked, and the other peer never sees a vote open.
    EXPECT_TRUE(two.m.Logged(0, "there are not enough players."));
    // Three players satisfy the minimum, so here only the choice of oneself as target can be the
    // reason for the refusal.
    Vote three(3);
    three.Request(1, 1);
    EXPECT_FALSE(three.K(0)->IsOpen);
    EXPECT_TRUE(three.m.Logged(1, "You can not send a vote for yourself."));
}

TEST(KickVote, AHostilePeersForgedVotesAreRefusedAlike) {
    Vote v(4, test::kLossyReorderedLink.link);
    size_t hostile = 2;
    // Sends the calls straight through peer 2's view, past RequestKick and SendVote, so the
    // refusal has to come from the peers that receive them.
    auto raw = [&](const char* method, net::ValueArray args) {
        v.m.On(hostile, [&](MatchScene&) {
            return v.K(hostile)->networkView()->RPC(method, net::RpcTarget::All, args);
        });
    };
    // A vote against himself is refused; one against 3 opens, and his three yes votes count once; the
    // result is the master's alone.
    raw("RpcRequestKick", {net::Value(int32_t(v.Actor(hostile)))});
    // Three seconds instead of the usual one, because this link delays, loses and reorders
    // messages.
    v.m.Step(3);
    for (size_t i = 0; i < 4; ++i) EXPECT_FALSE(v.K(i)->IsOpen) << i;
    raw("RpcRequestKick", {net::Value(int32_t(v.Actor(3)))});
    v.m.Step(3);
    // Two yes votes would already be a majority of the three voters, so counting the repeats would
    // end the vote with a kick.
    for (int k = 0; k < 3; ++k) raw("RPCReceiveVote", {net::Value(true)});
    raw("EndVotation", {net::Value(true)});
    v.m.Step(3);
    for (size_t i = 0; i < 4; ++i) {
        // Still open on each peer, so the result sent by peer 2, who is not the master, changed
        // nothing.
        EXPECT_TRUE(v.K(i)->IsOpen) << i;
        EXPECT_EQ(v.K(i)->YesCount, 1) << i;
    }
    EXPECT_TRUE(v.m.client(3).inRoom());
    // The honest second yes decides.
    v.Cast(1, true);
    ASSERT_TRUE(v.m.StepUntil([&] { return !v.m.client(3).inRoom(); }, 10));
    v.m.Step(2);
    // Exactly one kick on each remaining peer: the real result was counted once and the forged one
    // not at all.
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(v.K(i)->Kicks, 1) << i;
}

}  // namespace
