// The networked base, the room-callback relay, the kick protocol and the property helpers, on a cluster
// of worlds sharing one relay.
#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/input/Input.h"
#include "game/core/Prefs.h"
#include "game/core/PropertiesKeys.h"
#include "game/core/vg_NetworkCallbacks.h"
#include "game/core/vg_NetworkGame.h"
#include "game/core/vg_NetworkHelper.h"
#include "game/core/vg_UtilityHelper.h"
#include "game/lobby/PlayerProperties.h"
#include "tests/support/NetCluster.h"

using namespace orva;
using namespace orva::game;
using net::Value;

namespace {

class Helper : public vg_NetworkHelper {};

// What one world holds in these tests. The event handlers append to heard as text, so order and
// repeats can be checked.
struct Peer {
    vg_NetworkGame* game = nullptr;
    Helper* helper = nullptr;
    std::vector<std::string> heard;
    std::vector<EventToken> tokens;
};

struct Link {
    const char* name;
    net::LinkConditions conditions;
};
// GoogleTest finds this by argument type and uses it to show the link's name in its output.
void PrintTo(const Link& l, std::ostream* os) {
    *os << l.name;
}

// Every test of this fixture runs once per link, so each must hold on the clean link and on the
// lossy one.
class RoomProtocol : public ::testing::TestWithParam<Link> {
  protected:
    test::NetCluster cluster{MakeOptions()};
    static test::NetClusterOptions MakeOptions() {
        test::NetClusterOptions o;
        o.worlds = 3;
        o.link = GetParam().conditions;
        return o;
    }
    // An int cannot become a Peer, so the braces make three default peers and not a list holding
    // 3. The vector is not resized later, which keeps the handlers' references to heard valid.
    // Being declared after the cluster, it is destroyed first, so the tokens go before the worlds.
    std::vector<Peer> peers{3};

    // Handlers are added before anyone joins, which lets client 0 hear the other two enter. The
    // clients then join one after another, so client i gets actor number i + 1, and the tests rely
    // on that.
    void SetUp() override {
        for (size_t i = 0; i < 3; ++i) {
            engine::World& w = cluster.world(i);
            engine::World::Scope scope(w);
            peers[i].game = w.CreateGameObject("NetworkGame")->AddComponent<vg_NetworkGame>();
            engine::GameObject* match = w.CreateGameObject("Match");
            match->AddComponent<vg_NetworkCallbacks>();
            peers[i].helper = match->AddComponent<Helper>();
            auto& heard = peers[i].heard;
            auto& t = peers[i].tokens;
            t.push_back(vg_NetworkCallbacks::PlayerEnteredRoom().Add([&heard](const net::Player& p) {
                heard.push_back("entered " + std::to_string(p.actorNumber));
            }));
            t.push_back(vg_NetworkCallbacks::PlayerLeftRoom().Add([&heard](const net::Player& p) {
                heard.push_back("left " + std::to_string(p.actorNumber));
            }));
            t.push_back(vg_NetworkCallbacks::PlayerPropertiesUpdate().Add(
                [&heard](const net::Player& p, const net::ValueTable& c) {
                    heard.push_back("player " + std::to_string(p.actorNumber) + " " + Value(c).debugString());
                }));
            t.push_back(vg_NetworkCallbacks::RoomPropertiesUpdate().Add(
                [&heard](const net::ValueTable& c) { heard.push_back("room " + Value(c).debugString()); }));
            t.push_back(vg_NetworkCallbacks::LeftRoom().Add([&heard] { heard.push_back("left room"); }));
        }
        net::RoomOptions o;
        o.customProperties = {{"GameMode", Value("CTF")}};
        cluster.client(0).createRoom("arena", o);
        ASSERT_TRUE(cluster.StepUntil([&] { return cluster.client(0).inRoom(); }));
        for (size_t i = 1; i < 3; ++i) {
            cluster.client(i).joinRoom("arena");
            ASSERT_TRUE(cluster.StepUntil([&] { return cluster.client(i).inRoom(); }));
        }
        // Lets the remaining join traffic arrive, so that a test starts with all three peers
        // agreeing on the room.
        cluster.Settle();
    }

    // Prefs and the game's helpers act on the world in scope, so calls made for one peer go
    // through here.
    template <class F>
    void in(size_t i, F&& f) {
        engine::World::Scope scope(cluster.world(i));
        f();
    }
};

// Client 0 created the room and kicks actor 3, which is client 2. The target stores Kick in its
// own preferences and leaves, while client 1 stays and stores nothing.
TEST_P(RoomProtocol, KickReachesOnlyItsTargetWhichSetsKickAndLeaves) {
    in(0, [&] { peers[0].game->KickPlayer(*cluster.client(0).player(3)); });
    cluster.Settle();
    EXPECT_FALSE(cluster.client(2).inRoom());
    in(2, [&] { EXPECT_EQ(Prefs::GetInt("Kick"), 1); });
    in(1, [&] { EXPECT_FALSE(Prefs::HasKey("Kick")); });
    EXPECT_TRUE(cluster.client(1).inRoom());
    EXPECT_EQ(std::count(peers[2].heard.begin(), peers[2].heard.end(), "left room"), 1);
    EXPECT_EQ(std::count(peers[0].heard.begin(), peers[0].heard.end(), "left 3"), 1);
    EXPECT_EQ(cluster.client(0).players().size(), 2u);
}

TEST_P(RoomProtocol, KickFromAnyoneButTheMasterIsIgnored) {
    net::RaiseEventOptions toMaster;
    toMaster.targetActors = {1};
    // Sends the kick event by hand, since going through KickPlayer would not show what the
    // receiver does with an event from the wrong sender.
    cluster.client(2).raiseEvent(101, Value(), toMaster);
    cluster.Settle();
    EXPECT_TRUE(cluster.client(0).inRoom());
    in(0, [&] { EXPECT_FALSE(Prefs::HasKey("Kick")); });
}

TEST_P(RoomProtocol, KickOutsideARoomChangesNothing) {
    cluster.client(1).leaveRoom();
    cluster.Settle();
    in(1, [&] {
        // The handler is called directly with sender 1. The sender is the master here, so being
        // outside a room is what makes the call come to nothing.
        peers[1].game->OnEventCustom(101, 1);
        EXPECT_FALSE(Prefs::HasKey("Kick"));
    });
}

// Each change must be heard exactly once in all three worlds, including the one that made it.
TEST_P(RoomProtocol, CallbacksAreRelayedAsWorldEvents) {
    cluster.client(1).setLocalPlayerProperties({{"Team", Value("Delta")}});
    cluster.client(0).setRoomProperties({{"Team1Score", Value(int32_t(2))}});
    cluster.Settle();
    for (size_t i = 0; i < 3; ++i) {
        auto& h = peers[i].heard;
        EXPECT_EQ(std::count(h.begin(), h.end(), "player 2 {Team: \"Delta\"}"), 1) << i;
        EXPECT_EQ(std::count(h.begin(), h.end(), "room {Team1Score: 2}"), 1) << i;
    }
    // Client 0 was in the room first, so it hears both later arrivals.
    EXPECT_EQ(std::count(peers[0].heard.begin(), peers[0].heard.end(), "entered 2"), 1);
    EXPECT_EQ(std::count(peers[0].heard.begin(), peers[0].heard.end(), "entered 3"), 1);
}

// Sets up the three cases the team look-up must tell apart: a real team, the text "None", and no
// team property at all. The last two and a null player all give Team::All.
TEST_P(RoomProtocol, NetworkHelperAnswersTeamAndModeQuestions) {
    cluster.client(1).setLocalPlayerProperties({{"Team", Value("Delta")}});
    cluster.client(2).setLocalPlayerProperties({{"Team", Value("None")}});
    cluster.Settle();
    Helper& h = *peers[0].helper;
    in(0, [&] {
        EXPECT_EQ(h.GetGameMode(), GameMode::CTF);
        EXPECT_FALSE(h.isOneTeamMode());
        EXPECT_TRUE(h.isRoomReady());
        EXPECT_EQ(h.LocalName(), "Player1");
        EXPECT_EQ(h.myTeam(), "");
        EXPECT_EQ(h.GetTeamEnum(cluster.client(0).player(2)), Team::Delta);
        EXPECT_EQ(h.GetTeamEnum(cluster.client(0).player(3)), Team::All);  // "None" is not a team
        EXPECT_EQ(h.GetTeamEnum(cluster.client(0).player(1)), Team::All);  // never spawned
        EXPECT_EQ(h.GetTeamEnum(nullptr), Team::All);
        ASSERT_EQ(h.GetPlayersInTeam("Delta").size(), 1u);
        EXPECT_TRUE(h.GetPlayersInTeam("Recon").empty());
    });
    cluster.client(0).setRoomProperties({{"GameMode", Value("TDM")}});
    cluster.Settle();
    in(0, [&] { EXPECT_EQ(h.GetGameMode(), GameMode::CTF); });  // cached for the room's life
    // Leaving the room ends its ready state, although the mode change before it had no effect on
    // the cached answer.
    cluster.client(0).leaveRoom();
    cluster.Settle();
    in(0, [&] { EXPECT_FALSE(h.isRoomReady()); });
}

TEST_P(RoomProtocol, PlayerPropertiesCountersAndTeamScores) {
    in(1, [&] {
        const net::Player& me = *cluster.client(1).localPlayer();
        EXPECT_EQ(PlayerProperties::GetPlayerTeam(me), Team::None);
        // The posted amounts are added to the player's counters, which start at 0. One kill and
        // 150 points must then read the same on all three peers.
        PlayerProperties::PostKill(me, 1);
        PlayerProperties::PostScore(me, 150);
        PlayerProperties::PostKill(*cluster.client(1).player(1),
                                   1);  // another player's counter: refused here
        PlayerProperties::SetTeamScore(*cluster.client(1).room(), Team::Delta);
    });
    // Raises the other team's score before the cluster settles. Both changes are under way at
    // once, and neither may overwrite the other: each team ends at 1.
    in(2, [&] { PlayerProperties::SetTeamScore(*cluster.client(2).room(), Team::Recon); });
    cluster.Settle();
    for (size_t i = 0; i < 3; ++i) {
        const net::Player& p2 = *cluster.client(i).player(2);
        EXPECT_EQ(PlayerProperties::GetKills(p2), 1) << i;
        EXPECT_EQ(PlayerProperties::GetPlayerScore(p2), 150) << i;
        EXPECT_EQ(PlayerProperties::GetKills(*cluster.client(i).player(1)), 0) << i;
        EXPECT_EQ(PlayerProperties::GetRoomScore(*cluster.client(i).room(), Team::Delta), 1) << i;
        EXPECT_EQ(PlayerProperties::GetRoomScore(*cluster.client(i).room(), Team::Recon), 1) << i;
        EXPECT_EQ(PlayerProperties::GetRoomScore(*cluster.client(i).room(), Team::All), 0) << i;
    }
    net::Player staff;
    staff.nickName = "ann";
    staff.customProperties = {{"UserRole", Value("")}};
    EXPECT_EQ(PlayerProperties::NickNameAndRole(staff), "<b></b> ann");
    // The role part depends on the UserRole key being there, so removing the key leaves the bare
    // nickname.
    staff.customProperties.clear();
    EXPECT_EQ(PlayerProperties::NickNameAndRole(staff), "ann");
    in(0, [&] {
        // 7 is stored but matches no class, and the answer is Assault and not the Support passed
        // in. A valid saved class wins over the argument, as the Engineer case below shows.
        Prefs::SetInt(PropertiesKeys::PlayerClassKey(), 7);
        EXPECT_EQ(PlayerProperties::GetSavePlayerClass(PlayerClass::Support), PlayerClass::Assault);
        PlayerProperties::SavePlayerClass(PlayerClass::Engineer);
        EXPECT_EQ(PlayerProperties::GetSavePlayerClass(PlayerClass::Assault), PlayerClass::Engineer);
        EXPECT_EQ(PlayerProperties::GetName(GameMode::DM), "DM");
    });
}

// The last argument names each run after its link, and GoogleTest needs these names to be unique.
INSTANTIATE_TEST_SUITE_P(Links, RoomProtocol,
                         ::testing::Values(Link{"Clean", {}}, Link{"Lossy", {100, 30, 5, 5, 0}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UtilityHelper, FormatsAnglesAndTimes) {
    struct {
        float in;
        std::string two, three;
    } numbers[] = {
        {7, "07", "007"}, {0, "00", "000"}, {7.5f, "08", "008"}, {123, "123", "123"}, {-5, "-05", "-005"}};
    for (auto& n : numbers) {
        EXPECT_EQ(vg_UtilityHelper::GetDoubleChar(n.in), n.two) << n.in;
        EXPECT_EQ(vg_UtilityHelper::GetThreefoldChar(n.in), n.three) << n.in;
    }
    EXPECT_EQ(vg_UtilityHelper::GetTimeFormat(0, 7), "00:07");
    EXPECT_EQ(vg_UtilityHelper::GetTimeFormat(12, 30), "12:30");
    // The angle is first brought back by a full turn and then clamped: -400 + 360 is -40 and 370 -
    // 360 is 10. 200 needs no turn and is cut to the upper bound, 90.
    EXPECT_FLOAT_EQ(vg_UtilityHelper::ClampAngle(-400, -90, 90), -40);
    EXPECT_FLOAT_EQ(vg_UtilityHelper::ClampAngle(370, -90, 90), 10);
    EXPECT_FLOAT_EQ(vg_UtilityHelper::ClampAngle(200, -90, 90), 90);
    // The sign depends on the order of the two directions: from x to z about the y axis is -90,
    // and from z to x is 90.
    EXPECT_NEAR(vg_UtilityHelper::AngleAroundAxis({1, 0, 0}, {0, 0, 1}, {0, 1, 0}), -90, 1e-3);
    EXPECT_NEAR(vg_UtilityHelper::AngleAroundAxis({0, 0, 1}, {1, 0, 0}, {0, 1, 0}), 90, 1e-3);
    engine::World w;
    engine::World::Scope scope(w);
    vg_UtilityHelper::LockCursor(true);
    EXPECT_FALSE(engine::Input::Of(w).cursorVisible());
    EXPECT_EQ(engine::Input::Of(w).cursorLockState(), engine::CursorLockMode::None);  // never confined
    vg_UtilityHelper::LockCursor(false);
    EXPECT_TRUE(engine::Input::Of(w).cursorVisible());
}

}  // namespace
