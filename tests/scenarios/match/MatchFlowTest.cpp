// Match flow across peers: state replication, late joiners, teams, waiting rooms, the shared clock, round
// end and reset, master hand-over and the suicide limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>

#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Text.h"
#include "game/core/LostConnection.h"
#include "game/lobby/PlayerProperties.h"
#include "tests/scenarios/match/MatchCluster.h"

using namespace orva;
using game::MatchState;
using game::Team;
using test::MatchCluster;
using test::MatchRoom;
using test::MatchScene;

namespace {

// Counts the state calls that reach its object.
class StateCallProbe : public engine::Component {
  public:
    int calls = 0;
    // Has the name of the manager's own state call, so placed on the match object it is reached by
    // the same remote calls.
    void RPCMatchState(int) { ++calls; }
};

// Registered with Master authority, so the probe takes state calls from the master.
ORVA_REGISTER {
    reflect::Register<StateCallProbe>("StateCallProbe")
        .base<engine::Component>()
        .rpc("RPCMatchState", &StateCallProbe::RPCMatchState, reflect::RpcAuthority::Master);
}

// Writes the player property directly, without the join buttons, to set up team sizes. The other
// peers see it only after the cluster has been stepped.
void SetTeam(MatchCluster& m, size_t i, const char* team) {
    m.client(i).setLocalPlayerProperties({{"Team", net::Value(std::string(team))}});
}

// Scenarios that must hold over a clean link and over a lossy, reordering one alike.
class MatchFlowNet : public ::testing::TestWithParam<test::NamedLink> {};

// Two peers reach Playing before the third joins, so the newcomer can learn the state only from
// what it is sent on entry.
TEST_P(MatchFlowNet, MasterStateReachesEveryPeerAndLateJoinerGetsItBySync) {
    MatchCluster m(2, {}, 1.0f / 30, GetParam().link);
    m.Open();
    ASSERT_TRUE(m.StepUntil(
        [&] { return m.Every([](MatchScene& s) { return s.gm->GameMatchState == MatchState::Playing; }); }));

    size_t late = m.AddPeer();
    // No cluster step runs between building the late scene and adding the probe, so a replayed
    // state call would still be counted.
    auto* probe = m.scene(late).match->AddComponent<StateCallProbe>();
    // The clock is set up by messages that arrive after the join, so the checks below have to wait
    // for it.
    ASSERT_TRUE(m.StepUntil([&] { return m.On(late, [](MatchScene& s) { return s.timer->Initialized; }); }));
    m.net().Settle();
    EXPECT_EQ(m.scene(late).gm->GameMatchState, MatchState::Playing);
    EXPECT_EQ(probe->calls, 0);  // earlier state calls are not replayed
    EXPECT_TRUE(m.Logged(late, "Game sync by master, match state: Playing"));
    // The newcomer's clock runs on the master's round start.
    EXPECT_EQ(m.scene(late).timer->m_Reference, m.scene(0).timer->m_Reference);

    // A later change reaches the newcomer as well.
    m.On(0, [](MatchScene& s) {
        s.gm->SetGameState(MatchState::Finishing);
        return 0;
    });
    m.net().Settle();
    EXPECT_TRUE(m.Every([](MatchScene& s) { return s.gm->GameMatchState == MatchState::Finishing; }));
    // Exactly one, on the lossy link too: the change is neither lost nor delivered twice.
    EXPECT_EQ(probe->calls, 1);
}

// Covers three barriers: a local call on a peer that is not the master, remote calls that the
// receiving view refuses, and a call from the real master whose value is out of range.
TEST(MatchFlow, OnlyTheMasterChangesTheState) {
    MatchCluster m(3);
    m.Open();
    m.net().Settle();
    m.On(1, [](MatchScene& s) {
        // Peer 1 is not the master, so this call must leave the state at Playing on all three
        // peers, its own included.
        s.gm->SetGameState(MatchState::Waiting);
        return 0;
    });
    // A peer that sends the calls itself is not obeyed, nor is a state that does not exist.
    auto* view = m.scene(1).match->GetComponent<net::NetworkView>();
    view->RPC("RPCMatchState", net::RpcTarget::All, {net::Value(int32_t(MatchState::Finishing))});
    // Sent to peer 2 alone, which is why the refusal is looked for in that peer's log.
    view->RpcTo("RPCSyncGame", m.client(2).localPlayer()->actorNumber,
                {net::Value(int32_t(MatchState::Waiting))});
    view->RPC("RpcStartTime", net::RpcTarget::All, {net::Value(int32_t(3))});
    view->RPC("FinishRound", net::RpcTarget::All);  // a local method, never remotely callable
    // The master is an accepted sender, so this call passes the view's check and has to be stopped
    // by the game code, which logs a message of its own.
    m.scene(0).match->GetComponent<net::NetworkView>()->RPC("RPCMatchState", net::RpcTarget::All,
                                                            {net::Value(int32_t(42))});
    m.net().Settle();
    EXPECT_TRUE(m.Every([](MatchScene& s) { return s.gm->GameMatchState == MatchState::Playing; }));
    // Refused by the receiving view, before the game code runs.
    EXPECT_TRUE(m.Logged(2, "Refused remote call RPCMatchState on view"));
    EXPECT_TRUE(m.Logged(2, "Refused remote call RPCSyncGame on view"));
    EXPECT_TRUE(m.Logged(0, "RPCMatchState ignored: no match state 42"));
    EXPECT_TRUE(m.Logged(2, "Refused remote call RpcStartTime on view"));
    EXPECT_TRUE(m.Logged(0, "Refused remote call FinishRound on view"));
}

// Starts from two against two. The tie goes to Delta, which makes it 3 to 2, and the next
// automatic join therefore goes to Recon.
TEST(MatchFlow, AutomaticTeamsBalanceTowardsTheSmallerTeam) {
    MatchCluster m(6);
    m.Open();
    m.net().Settle();
    const char* teams[] = {"Delta", "Delta", "Recon", "Recon"};
    for (size_t i = 0; i < 4; ++i) SetTeam(m, i, teams[i]);
    m.net().Settle();
    m.On(4, [](MatchScene& s) {
        s.menu->AutoTeam();
        return 0;
    });  // 2 / 2
    // Peer 5 has to see peer 4's choice before it picks. Without this it would still count 2 to 2
    // and take Delta as well.
    m.net().Settle();
    m.On(5, [](MatchScene& s) {
        s.menu->AutoTeam();
        return 0;
    });  // 3 / 2
    m.net().Settle();
    EXPECT_EQ(m.scene(4).gm->LocalPlayerTeam(), Team::Delta);
    EXPECT_EQ(m.scene(5).gm->LocalPlayerTeam(), Team::Recon);
    // Each client keeps its own copy of the players, so the two are looked up by actor number in
    // each copy rather than read once from their owners.
    for (size_t i = 0; i < m.size(); ++i) {
        const net::Player* p4 = m.client(i).player(m.client(4).localPlayer()->actorNumber);
        const net::Player* p5 = m.client(i).player(m.client(5).localPlayer()->actorNumber);
        EXPECT_EQ(game::PlayerProperties::GetPlayerTeam(*p4), Team::Delta) << i;
        EXPECT_EQ(game::PlayerProperties::GetPlayerTeam(*p5), Team::Recon) << i;
    }
    // Each auto-joined player has a character on every peer, at its team's side of the map.
    m.net().Settle();
    for (size_t i = 0; i < m.size(); ++i) {
        // The view id comes from the owner's own character, and the session of peer i must know an
        // object under that same id.
        auto* v4 =
            m.net().session(i).Find(m.scene(4).gm->OurPlayer->GetComponent<net::NetworkView>()->viewId());
        ASSERT_NE(v4, nullptr) << i;
        // Delta's points lie at x = 10, so half a unit of tolerance rules out Recon's -10 and the
        // shared points at 0.
        EXPECT_NEAR(v4->transform()->position().x, 10, 0.5) << i;
    }
}

// Brackets the delay from both sides: after 2.5 s peer 1 is still waiting with the notice shown,
// and after 4 s in total both peers must be playing.
TEST(MatchFlow, AutomaticSelectionRunsOnceAfterTheDelay) {
    MatchRoom room;
    room.autoTeam = true;
    MatchCluster m(2, room);
    m.Open();
    m.Step(2.5f);
    EXPECT_FALSE(m.scene(1).menu->isPlaying);
    EXPECT_TRUE(m.scene(1).ui->AutoTeamShown);
    m.Step(1.5f);
    m.net().Settle();
    // AlredyAuto records that the selection has been made, and OurPlayer shows that it also
    // produced a character.
    EXPECT_TRUE(
        m.Every([](MatchScene& s) { return s.menu->isPlaying && s.menu->AlredyAuto && s.gm->OurPlayer; }));
    EXPECT_NE(m.scene(0).gm->LocalPlayerTeam(), Team::None);
    EXPECT_FALSE(m.scene(1).ui->AutoTeamShown);
}

// Runs with one peer and without stepping, so nothing else draws spawn points in between.
TEST(MatchFlow, SequentialSpawnPointsCycleFromTheSecond) {
    MatchCluster m(1);
    m.Open();
    m.On(0, [](MatchScene& s) {
        auto& d = s.gm->DeltaSpawnPoint;
        EXPECT_EQ(d.size(), 3u);
        std::vector<engine::Transform*> got;
        for (int k = 0; k < 4; ++k) got.push_back(s.gm->GetAnTeamSpawnPoint(Team::Delta, true));
        // The cursor starts at 0 and moves before the point is read. With three points the indices
        // are 1, 2, 0 and then 1 again.
        EXPECT_EQ(got, (std::vector<engine::Transform*>{d[1].get(), d[2].get(), d[0].get(), d[1].get()}));
        // Recon and the free-for-all list share one cursor.
        EXPECT_EQ(s.gm->GetAnTeamSpawnPoint(Team::Recon, true), s.gm->ReconSpawnPoint[1].get());
        // Index 2 because the Recon draw just before moved the shared cursor to 1. That draw gave
        // 1 despite four Delta draws, so Delta's cursor is separate.
        EXPECT_EQ(s.gm->GetAnTeamSpawnPoint(Team::All, true), s.gm->AllSpawnPoints[2].get());
        return 0;
    });
}

// Goes through the waiting room in order: no teams, both players on one side, then one on each.
// Only the last starts the match, and the peers leave the waiting text after a countdown.
TEST(MatchFlow, CaptureTheFlagWaitsForBalancedTeams) {
    MatchRoom room;
    room.mode = "CTF";
    MatchCluster m(2, room);
    m.Open();  // both peers are in the room, neither in a team yet
    m.net().Settle();
    EXPECT_TRUE(m.Every([](MatchScene& s) { return s.gm->GameMatchState == MatchState::Waiting; }));
    EXPECT_FALSE(m.scene(0).timer->Initialized);

    m.On(0, [](MatchScene& s) {
        // JoinTeam takes the team as a number, as the buttons do: 1 is Delta and 2 is Recon.
        s.ui->JoinTeam(1);
        return 0;
    });
    m.net().Settle();
    m.On(1, [](MatchScene& s) {
        s.ui->JoinTeam(1);
        return 0;
    });
    m.net().Settle();
    EXPECT_TRUE(
        m.Every([](MatchScene& s) { return s.ui->WaitingText == "Waiting for balance team players"; }));
    // Two players are enough in number, but both are on Delta, so the clock must not start.
    EXPECT_FALSE(m.scene(0).timer->Initialized);

    m.On(1, [](MatchScene& s) {
        s.ui->JoinTeam(2);
        return 0;
    });
    m.net().Settle();
    EXPECT_TRUE(m.Every(
        [](MatchScene& s) { return s.ui->WaitingText == "Starting Match..." && s.ui->WaitingShown; }));
    // The master sets its clock going at once, while peer 1 stays uninitialized until its
    // countdown has run out.
    EXPECT_TRUE(m.scene(0).timer->Initialized);
    EXPECT_FALSE(m.scene(1).timer->Initialized);
    // The countdown is tested from both sides: still running after 2 s and over after 3.2 s, with
    // the waiting panel gone by then.
    m.Step(2.0f);
    EXPECT_FALSE(m.scene(1).timer->Initialized);
    m.Step(1.2f);
    EXPECT_TRUE(m.Every([](MatchScene& s) {
        return s.timer->Initialized && !s.ui->WaitingShown && s.gm->GameMatchState == MatchState::Starting;
    }));
    EXPECT_EQ(m.scene(1).gm->LocalPlayerTeam(), Team::Recon);
}

// The text counts players in the room rather than team members, so it reads the same before and
// after the player joins a team.
TEST(MatchFlow, OnePlayerCaptureTheFlagRoomShowsHowManyItNeeds) {
    MatchRoom room;
    room.mode = "CTF";
    MatchCluster m(1, room);
    m.Open();
    m.net().Settle();
    EXPECT_EQ(m.scene(0).ui->WaitingText, "WAITING FOR PLAYERS <b>1 OF 2</b>");
    m.On(0, [](MatchScene& s) {
        s.ui->JoinTeam(1);
        return 0;
    });
    m.net().Settle();
    EXPECT_EQ(m.scene(0).ui->WaitingText, "WAITING FOR PLAYERS <b>1 OF 2</b>");
    EXPECT_EQ(m.scene(0).gm->GameMatchState, MatchState::Waiting);
}

TEST(MatchFlow, StartTimeIgnoredWithoutATeam) {
    MatchCluster m(1);
    m.Open();
    m.net().Settle();
    m.On(0, [](MatchScene& s) {
        // Called directly on the component rather than through the view, so what is tested is the
        // method's own condition and not the remote call check.
        s.timer->RpcStartTime(3);
        return 0;
    });
    // Half a second longer than the 3 s passed in, so a countdown wrongly begun would have
    // finished and shown its effect.
    m.Step(3.5f);
    EXPECT_FALSE(m.scene(0).gm->OurPlayer);
    EXPECT_NE(m.scene(0).ui->WaitingText, "Starting Match...");
}

// A 40 s round is long enough to see the room still open early on, then closed by the master with
// 29.5 s left, and finally the end on each peer.
TEST(MatchFlow, EveryPeerComputesTheSameClockAndTheRoomClosesBeforeTheEnd) {
    MatchRoom room;
    room.timeRoom = 40;
    MatchCluster m(3, room);
    m.Open();
    ASSERT_TRUE(m.StepUntil([&] { return m.Every([](MatchScene& s) { return s.timer->Initialized; }); }));
    m.Step(5);
    float t0 = m.scene(0).timer->CurrentTime;
    // The bounds are loose because some of the 40 s passes while the peers wait for their clocks.
    // What matters is that time is counting down from the room's length.
    EXPECT_GT(t0, 25);
    EXPECT_LT(t0, 40);
    for (size_t i = 1; i < m.size(); ++i) EXPECT_NEAR(m.scene(i).timer->CurrentTime, t0, 0.25f) << i;
    EXPECT_TRUE(m.client(1).room()->isOpen);

    // Reached about 10.5 s after the start of the round.
    ASSERT_TRUE(m.StepUntil([&] { return m.scene(0).timer->CurrentTime <= 29.5f; }));
    m.net().Settle();
    EXPECT_TRUE(m.scene(0).timer->roomClose);
    // The closed state is a property of the room and reaches all clients, while the roomClose flag
    // is set only on the peer that did the closing.
    for (size_t i = 0; i < m.size(); ++i) EXPECT_FALSE(m.client(i).room()->isOpen) << i;
    EXPECT_TRUE(m.Logged(0, "Close room to prevent player join"));
    EXPECT_FALSE(m.scene(1).timer->roomClose);  // only the master closes

    // Up to 29.5 s of the round remain, more than the default timeout of 20 s would cover.
    ASSERT_TRUE(m.StepUntil([&] { return m.Every([](MatchScene& s) { return s.timer->isFinish; }); }, 40));
    m.net().Settle();
    // The default style is a single match, so the label points to the lobby. Nobody scored, so the
    // winner line names no team.
    EXPECT_TRUE(m.Every([](MatchScene& s) {
        return s.gm->GameFinish && s.gm->GameMatchState == MatchState::Finishing && s.ui->FinalShown &&
               s.ui->FinalLabel == "Return to Lobby in" && s.ui->FinalWinnerLine == "NO ONE WON THIS ROUND!";
    }));
}

TEST(MatchFlow, TimeDisplayRoundsUpOnTheHudsText) {
    MatchCluster m(1);
    m.Open();
    m.On(0, [](MatchScene& s) {
        auto* text = engine::ui::CreateUiObject(s.ui->world(), "Time")->AddComponent<engine::ui::Text>();
        // The HUD and the timer share one text object, so the loop checks the timer's own label,
        // the drawn text and the HUD's copy against the same string.
        s.ui->TimeText = s.timer->TimeText = text;
        const std::pair<float, const char*> cases[] = {
            {59.2f, "01:00"}, {10.0f, "00:10"}, {0.3f, "00:01"}, {125.5f, "02:06"}};
        // Fractions round up to the next full second: 59.2 becomes 60 and shows 01:00, 125.5
        // becomes 126 and shows 02:06, and 0.3 still shows one second.
        for (auto [t, label] : cases) {
            s.timer->CurrentTime = t;
            s.timer->OnUpdate();
            EXPECT_EQ(s.timer->TimeLabel(), label) << t;
            EXPECT_EQ(text->text(), label) << t;
            EXPECT_EQ(s.ui->TimeLabel, label) << t;
        }
        return 0;
    });
}

// A count of 0 both empties the text and deactivates its object, and a count of 1 is still shown.
TEST(MatchFlow, SpawnProtectionCountShowsOnlyWhileAboveZero) {
    MatchCluster m(1);
    m.Open();
    m.On(0, [](MatchScene& s) {
        auto* text =
            engine::ui::CreateUiObject(s.ui->world(), "Protection")->AddComponent<engine::ui::Text>();
        s.ui->SpawnProtectionText = text;
        const std::tuple<int, const char*, bool> cases[] = {
            {3, "SPAWN PROTECTION DISABLE IN: <b>3</b>", true},
            {1, "SPAWN PROTECTION DISABLE IN: <b>1</b>", true},
            {0, "", false}};
        for (auto [count, label, shown] : cases) {
            s.ui->OnSpawnCount(count);
            EXPECT_EQ(text->text(), label) << count;
            EXPECT_EQ(text->gameObject()->activeSelf(), shown) << count;
        }
        return 0;
    });
}

// The limit is reached at equality: 49 of 50 leaves the round running and 50 ends it. Peer 1 sets
// the score, so the end does not depend on the master writing it.
TEST_P(MatchFlowNet, TeamKillLimitEndsTheRoundAndNamesTheWinner) {
    MatchRoom room;
    room.maxKills = 50;
    MatchCluster m(2, room, 1.0f / 30, GetParam().link);
    m.Open();
    m.net().Settle();
    m.client(1).setRoomProperties({{"Team2Score", net::Value(int32_t(49))}});
    m.net().Settle();
    // Makes sure that the end seen below comes from the fiftieth kill and not from an earlier
    // change.
    EXPECT_FALSE(m.scene(0).timer->isFinish);
    m.client(1).setRoomProperties({{"Team2Score", net::Value(int32_t(50))}});
    m.net().Settle();
    EXPECT_TRUE(m.Every([](MatchScene& s) {
        return s.timer->isFinish && s.settings->Team_2_Score == 50 &&
               s.ui->FinalWinnerLine == "RECON WON THIS ROUND!";
    }));
}

// The leader leaving and a room property arriving in one dispatch: the kill-limit check must not read the
// leader's erased entry, and names whoever still leads.
TEST(MatchFlow, FreeForAllLeaderLeavingInTheSameDispatchAsAPropertyChange) {
    MatchRoom room;
    room.mode = "FFA";
    room.maxKills = 10;
    MatchCluster m(3, room);
    m.Open();
    m.net().Settle();
    // Nine kills put peer 1 in the lead but stay below the limit of 10, so the round is still
    // running when it leaves.
    m.client(1).setLocalPlayerProperties({{"Kills", net::Value(int32_t(9))}});
    m.client(0).setLocalPlayerProperties({{"Kills", net::Value(int32_t(3))}});
    m.net().Settle();
    ASSERT_EQ(m.scene(2).menu->PlayerStar, m.client(1).nickName());

    // From here on peer 2 collects events without handling them, so the departure and the property
    // change wait together.
    m.client(2).setMessageQueueRunning(false);
    m.client(1).leaveRoom();
    // Lets the departure get through before the property is sent, which fixes their order in peer
    // 2's queue.
    m.net().Settle();
    m.client(0).setRoomProperties({{"Team1Score", net::Value(int32_t(1))}});
    m.net().Settle();
    m.client(2).setMessageQueueRunning(true);
    // This lambda returns nothing, unlike the others, because ASSERT_NE can only be used in a
    // function returning void.
    m.On(2, [&](MatchScene& s) {
        m.net().session(2).DispatchIncoming();  // both in one dispatch, before the per-frame rebuild
        const net::Player* star = s.menu->GetPlayerStar();
        ASSERT_NE(star, nullptr);
        // Comparing addresses shows that the result is the entry peer 2 holds now, not one left
        // from the erased player.
        EXPECT_EQ(star, m.client(2).player(star->actorNumber));
        EXPECT_EQ(star->nickName, m.client(0).nickName());
    });
    m.Step(0.1f);
    // The new leader has 3 kills against a limit of 10, so the change must not end the round.
    EXPECT_FALSE(m.scene(2).timer->isFinish);
    EXPECT_EQ(m.scene(2).menu->PlayerStar, m.client(0).nickName());
}

// Plays a whole 31 s round with scores and characters in place, follows the countdown to the next
// one, and then checks on both peers that nothing of the first round is left.
TEST(MatchFlow, RoundsModeResetsScoresPropertiesAndCharactersAndRestartsTheClock) {
    MatchRoom room;
    room.timeRoom = 31;
    room.style = game::RoundStyle::Rounds;
    MatchCluster m(2, room);
    m.Open();
    m.net().Settle();
    m.On(0, [](MatchScene& s) {
        s.ui->JoinTeam(1);
        return 0;
    });
    m.On(1, [](MatchScene& s) {
        s.ui->JoinTeam(2);
        return 0;
    });
    m.net().Settle();
    // Gives the reset something to clear: the player's own kills and score here, and the team's
    // score in the room below.
    m.client(1).setLocalPlayerProperties(
        {{"Kills", net::Value(int32_t(4))}, {"Score", net::Value(int32_t(400))}});
    m.client(1).setRoomProperties({{"Team2Score", net::Value(int32_t(4))}});
    m.net().Settle();
    // Kept for comparison with the start time of the second round.
    float firstStart = m.scene(1).timer->m_Reference;

    ASSERT_TRUE(m.StepUntil([&] { return m.Every([](MatchScene& s) { return s.timer->isFinish; }); }, 40));
    EXPECT_EQ(m.scene(1).ui->FinalLabel, "Next Round in");
    EXPECT_EQ(m.scene(1).ui->FinalWinnerLine, "RECON WON THIS ROUND!");
    std::vector<int> shown;
    // The condition is evaluated as the cluster steps and records a value when it differs from the
    // last one. A skipped number or a jump back would therefore show up in the list.
    ASSERT_TRUE(m.StepUntil(
        [&] {
            int v = m.scene(1).ui->CountDownValue;
            if (shown.empty() || shown.back() != v) shown.push_back(v);
            return !m.scene(1).timer->isFinish;
        },
        15));
    EXPECT_EQ(shown, (std::vector<int>{10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}));
    m.net().Settle();
    for (size_t i = 0; i < m.size(); ++i) {
        MatchScene& s = m.scene(i);
        EXPECT_FALSE(s.gm->OurPlayer) << i;
        EXPECT_TRUE(s.roomCamera->activeSelf()) << i;
        EXPECT_FALSE(s.menu->isPlaying) << i;
        EXPECT_FALSE(s.ui->FinalShown) << i;
        EXPECT_TRUE(s.ui->JoinShown) << i;
        EXPECT_EQ(s.settings->Team_2_Score, 0) << i;
        // The second round can start only after the first has run its 31 s, so its reference lies
        // more than 30 s later. The spare second absorbs small differences in timing.
        EXPECT_GT(s.timer->m_Reference, firstStart + 30) << i;
        // A round of 31 s gets the room closed soon after it starts, so the reset has to open it
        // again.
        EXPECT_TRUE(m.client(i).room()->isOpen) << i;
        // Looks at both players in each client's copy, so a reset that stayed local to its owner
        // would fail here.
        for (const net::Player* p : m.client(i).players()) {
            EXPECT_EQ(game::PlayerProperties::GetPlayerTeam(*p), Team::None);
            EXPECT_EQ(game::PlayerProperties::GetKills(*p), 0);
            EXPECT_EQ(game::PlayerProperties::GetPlayerScore(*p), 0);
        }
    }
    // The new round runs its full length on every peer, not the previous round's remainder.
    m.Step(5);
    // About 26 of the 31 s should be left after these 5 s. A clock still based on the old start
    // would already be at its end.
    EXPECT_TRUE(m.Every([](MatchScene& s) { return !s.timer->isFinish && s.timer->CurrentTime > 20; }));
    // Players join again through the buttons.
    m.On(1, [](MatchScene& s) {
        s.ui->JoinTeam(2);
        return 0;
    });
    m.net().Settle();
    EXPECT_TRUE(m.scene(1).gm->OurPlayer);
}

// The host leaves with the round well under way, and the two remaining peers must bring it to its
// end under a new master.
TEST_P(MatchFlowNet, MasterLeavingMidRoundHandsOverAndTheRoundStillEnds) {
    MatchRoom room;
    room.timeRoom = 32;
    MatchCluster m(3, room, 1.0f / 30, GetParam().link);
    m.Open();
    ASSERT_TRUE(m.StepUntil([&] { return m.Every([](MatchScene& s) { return s.timer->Initialized; }); }));
    m.Step(5);
    m.client(0).leaveRoom();
    m.net().Settle();
    EXPECT_TRUE(m.client(1).isMasterClient());
    EXPECT_TRUE(m.Logged(1, "we have a new masterclient: Player2"));
    // Names peers 1 and 2 instead of using Every, because peer 0 has left the room and its timer
    // no longer counts here. Around 27 s remain, hence the longer timeout.
    ASSERT_TRUE(m.StepUntil([&] { return m.scene(1).timer->isFinish && m.scene(2).timer->isFinish; }, 40));
    m.net().Settle();
    for (size_t i : {1u, 2u}) EXPECT_EQ(m.scene(i).gm->GameMatchState, MatchState::Finishing) << i;
    EXPECT_TRUE(m.scene(1).timer->roomClose);  // the new master closed the room in its place
}

// The first two suicides respawn the player and raise the count to 1 and 2. The third takes the
// client out of the room.
TEST(MatchFlow, ThirdSuicideLeavesTheRoom) {
    MatchCluster m(2);
    m.Open();
    m.net().Settle();
    m.On(1, [](MatchScene& s) {
        s.ui->JoinTeam(2);
        return 0;
    });
    m.net().Settle();
    for (int k = 1; k <= 2; ++k) {
        m.On(1, [](MatchScene& s) {
            // Suicide finds the character by this view id, so it is set again on each pass to
            // match the character that OurPlayer points to after the respawn.
            game::vg_GameManager::Statics().m_view =
                s.gm->OurPlayer->GetComponent<net::NetworkView>()->viewId();
            s.ui->Suicide();
            return 0;
        });
        m.net().Settle();
        EXPECT_TRUE(m.client(1).inRoom()) << k;
        EXPECT_TRUE(m.scene(1).gm->OurPlayer) << k;  // respawned
        // Read inside On so that the statics are those of peer 1's world.
        EXPECT_EQ(m.On(1, [](MatchScene&) { return game::vg_GameManager::Statics().SuicideCount; }), k);
    }
    m.On(1, [](MatchScene& s) {
        game::vg_GameManager::Statics().m_view = s.gm->OurPlayer->GetComponent<net::NetworkView>()->viewId();
        s.ui->Suicide();
        return 0;
    });
    m.net().Settle();
    EXPECT_FALSE(m.client(1).inRoom());
    EXPECT_TRUE(m.Logged(1, "OnLeftRoom (local)"));
    // One player left means that peer 0 has seen the departure too.
    EXPECT_EQ(m.client(0).players().size(), 1u);
}

TEST(MatchFlow, SuicideWithoutCharacterIsLoggedAndIgnored) {
    MatchCluster m(1);
    m.Open();
    m.net().Settle();
    m.On(0, [](MatchScene& s) {
        // No object has this id, so the lookup fails. The count must stay at 0, or the failed
        // attempt would bring the player closer to being removed.
        game::vg_GameManager::Statics().m_view = 999;
        s.gm->Suicide();
        return 0;
    });
    EXPECT_TRUE(m.Logged(0, "This view 999 is not found"));
    EXPECT_EQ(m.On(0, [](MatchScene&) { return game::vg_GameManager::Statics().SuicideCount; }), 0);
    EXPECT_TRUE(m.client(0).inRoom());
}

// Uses delay, jitter, loss and reordering together, with characters in play, to check that clock
// and result still agree.
TEST(MatchFlow, PeersAgreeOnClockAndEndUnderLatencyAndLoss) {
    MatchRoom room;
    room.timeRoom = 33;
    net::LinkConditions link;
    link.latencyMs = 40;
    link.jitterMs = 10;
    link.lossPercent = 5;
    link.reorderPercent = 10;
    MatchCluster m(3, room, 1.0f / 30, link);
    m.Open();
    ASSERT_TRUE(m.StepUntil([&] { return m.Every([](MatchScene& s) { return s.timer->Initialized; }); }));
    m.On(1, [](MatchScene& s) {
        s.ui->JoinTeam(1);
        return 0;
    });
    m.On(2, [](MatchScene& s) {
        s.ui->JoinTeam(2);
        return 0;
    });
    // Gives the joins and their messages time to arrive, and the clocks time to run, before they
    // are compared.
    m.Step(3);
    float t0 = m.scene(0).timer->CurrentTime;
    // Twice the tolerance of the test on the clean link.
    for (size_t i = 1; i < m.size(); ++i) EXPECT_NEAR(m.scene(i).timer->CurrentTime, t0, 0.5f) << i;
    ASSERT_TRUE(m.StepUntil([&] { return m.Every([](MatchScene& s) { return s.timer->isFinish; }); }, 40));
    m.net().Settle();
    EXPECT_TRUE(m.Every([](MatchScene& s) {
        return s.gm->GameMatchState == MatchState::Finishing &&
               s.ui->FinalWinnerLine == "NO ONE WON THIS ROUND!";
    }));
    // The characters of both joined players are still there at the end of the round.
    EXPECT_TRUE(m.scene(1).gm->OurPlayer && m.scene(2).gm->OurPlayer);
}

TEST(MatchFlow, PauseKeyOpensTheMenuOnlyInPlay) {
    MatchCluster m(1);
    m.Open();
    m.net().Settle();
    auto& input = engine::Input::Of(m.net().world(0));
    // The step between press and release lets a frame see the key down, and the step after the
    // release makes the next press count as a new one.
    auto press = [&] {
        input.PressKey(engine::KeyCode::Escape);
        m.net().Step();
        input.ReleaseKey(engine::KeyCode::Escape);
        m.net().Step();
    };
    MatchScene& s = m.scene(0);
    // Sets a known starting point, so that a change can come only from the key.
    s.ui->State = game::RoomMenuState::Hidde;
    press();  // not yet in play
    EXPECT_EQ(s.ui->State, game::RoomMenuState::Hidde);
    m.On(0, [](MatchScene& sc) {
        sc.ui->JoinTeam(1);
        return 0;
    });
    // In play the key toggles: this press opens the full menu with its panels, and the next one
    // hides it again.
    press();
    EXPECT_EQ(s.ui->State, game::RoomMenuState::Full);
    EXPECT_TRUE(s.ui->MenuPanelsShown);
    press();
    EXPECT_EQ(s.ui->State, game::RoomMenuState::Hidde);
    // With the finish flag set the key is ignored, even though the player is still in play.
    s.menu->isFinish = true;
    press();
    EXPECT_EQ(s.ui->State, game::RoomMenuState::Hidde);
}

// Calls the disconnect callback directly with two codes, so no connection has to be broken. Ok
// stands for a plain leave and stores nothing, while Timeout leaves a message to be picked up.
TEST(MatchFlow, ALostConnectionIsRememberedForTheLobbyAndAPlainLeaveIsNot) {
    MatchCluster m(1);
    m.Open();
    m.net().Settle();
    const std::optional<std::string> leave = m.On(0, [](MatchScene& s) {
        s.gm->onDisconnected(net::ErrorCode::Ok, "");
        return game::LostConnection::Take();
    });
    EXPECT_FALSE(leave.has_value());
    const std::optional<std::string> lost = m.On(0, [](MatchScene& s) {
        s.gm->onDisconnected(net::ErrorCode::Timeout, "connection lost");
        return game::LostConnection::Take();
    });
    ASSERT_TRUE(lost.has_value());
    // The stored text is derived from the error code, not from the "connection lost" message
    // passed along with it.
    EXPECT_EQ(*lost, net::ErrorText(net::ErrorCode::Timeout));
    EXPECT_FALSE(m.client(0).messageQueueRunning()) << "the lobby resumes it";
}

TEST(MatchFlow, TheViewFadesInFromBlackAtOnceOnEntering) {
    MatchCluster m(1);
    m.Open();
    // Nine frames after entering, the fade must have begun but not ended, which is what the two
    // bounds on the alpha express.
    m.Step(0.3f);
    const float alpha = m.scene(0).ui->FinalFadeAlpha;
    EXPECT_LT(alpha, 0.95f) << "still black a moment after the map loaded";
    EXPECT_GT(alpha, 0.0f) << "a fade, not a cut";
}

// Runs each TEST_P above twice, once per link, with the link's name in the test name so that a
// failure shows which one it was.
INSTANTIATE_TEST_SUITE_P(Links, MatchFlowNet, ::testing::Values(test::kCleanLink, test::kLossyReorderedLink),
                         test::LinkName<::testing::TestParamInfo<test::NamedLink>>);

}  // namespace
