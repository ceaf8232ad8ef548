/*
 * Tests the weapon lookups, name check and staff login of vg_GameData on an object filled in by
 * hand, so no asset is read, and also the password digest functions and the member defaults. The
 * fixture provides three weapons and two staff entries. The login tests work on one remembered
 * user, which CheckPasswordUse sets and CheckPlayerName can clear, so the order of the calls
 * inside them matters.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/core/World.h"
#include "game/core/vg_GameData.h"
#include "tests/game/core/GameProbes.h"

namespace orva::game::testing {
namespace {

// Smallest argon2id cost, so tests stay fast.
std::string Digest(std::string_view password) {
    return MakePasswordDigest(password, 1, 8192);
}

// The world and its scope come before the data, so a world is current both when the data is built
// and when it is destroyed.
struct Config : ::testing::Test {
    engine::World w{QuietWorld()};
    engine::World::Scope scope{w};
    vg_GameData data;

    void SetUp() override {
        for (const char* n : {"Knife", "M4", "Shotgun"}) {
            vg_GunInfo g;
            g.Name = n;
            data.AllWeapons.push_back(g);
        }
        data.GameTeam.push_back({"Warden", Role::Admin, Digest("right horse"), engine::Color(1, 0, 0.5f, 1)});
        // This name contains brackets, which are forbidden in an ordinary name. It therefore shows
        // that the staff list is consulted before the bracket rule.
        data.GameTeam.push_back(
            {"[Mod]Lin", Role::Moderator, Digest("lin pass"), engine::Color(0, 1, 0, 0.5f)});
    }
};

TEST_F(Config, GetWeaponFallsBackToTheFirstWeaponOutsideTheList) {
    struct Case {
        int id;
        const char* name;
    };
    // Valid indexes here are 0 to 2, so the cases take both ends, the first index past the end and
    // a negative one.
    for (Case c :
         {Case{0, "Knife"}, Case{2, "Shotgun"}, Case{-1, "Knife"}, Case{3, "Knife"}, Case{1000, "Knife"}}) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(data.GetWeapon(c.id).Name, c.name);
    }
}

TEST_F(Config, GetWeaponIdMatchesNamesExactlyAndListsNamesInOrder) {
    EXPECT_EQ(data.GetWeaponID("M4"), 1);
    // A miss gives -1, which GetWeapon would turn into the first weapon, so a caller must test for
    // -1 to tell a miss from "Knife".
    EXPECT_EQ(data.GetWeaponID("m4"), -1);
    EXPECT_EQ(data.GetWeaponID(""), -1);
    EXPECT_THAT(data.AllWeaponStringList(), ::testing::ElementsAre("Knife", "M4", "Shotgun"));
}

TEST_F(Config, CheckPlayerNameSeparatesStaffNamesForbiddenNamesAndFreeNames) {
    struct Case {
        const char* name;
        int expected;
    };
    // The results are 1 for a staff name, 2 for a name with square or curly brackets and 0 for a
    // free one. Names are compared with case, so "warden" is free although "Warden" is not.
    for (Case c : {Case{"Warden", 1}, Case{"[Mod]Lin", 1}, Case{"warden", 0}, Case{"Mr[X]", 2},
                   Case{"a{b", 2}, Case{"Plain", 0}, Case{"", 0}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(data.CheckPlayerName(c.name), c.expected);
    }
}

TEST_F(Config, StaffLoginNeedsTheRightPasswordAndSetsTheRolePrefix) {
    EXPECT_EQ(data.RolePrefix(), "");
    EXPECT_FALSE(data.CheckPasswordUse("Warden", "wrong"));
    EXPECT_EQ(data.CurrentTeamUser(), nullptr);
    EXPECT_FALSE(data.CheckPasswordUse("warden", "right horse"));  // names are case-sensitive

    ASSERT_TRUE(data.CheckPasswordUse("Warden", "right horse"));
    ASSERT_NE(data.CurrentTeamUser(), nullptr);
    EXPECT_EQ(data.CurrentTeamUser()->UserName, "Warden");
    // The prefix starts with a space and writes the colour as red, green, blue and alpha in hex.
    // The blue part of 0.5 is 127.5 of 255 and is rounded up to 128, which is 80.
    EXPECT_EQ(data.RolePrefix(), " <color=#FF0080FF>[Admin]</color>");

    // The password is right for another entry, so name and password have to match within the same
    // entry.
    EXPECT_FALSE(data.CheckPasswordUse("[Mod]Lin", "right horse"));  // a failure keeps the login
    EXPECT_EQ(data.CurrentTeamUser()->UserName, "Warden");

    data.CheckPlayerName("Plain");  // a free name clears it
    EXPECT_EQ(data.CurrentTeamUser(), nullptr);
    ASSERT_TRUE(data.CheckPasswordUse("[Mod]Lin", "lin pass"));
    EXPECT_EQ(data.RolePrefix(), " <color=#00FF0080>[Moderator]</color>");
}

TEST_F(Config, TheAuthenticatedEntrySurvivesTheStaffListGrowing) {
    ASSERT_TRUE(data.CheckPasswordUse("Warden", "right horse"));
    // Adding 64 entries to a list of two can move its storage, so a login remembered as an address
    // inside the list would not survive this loop.
    for (int i = 0; i < 64; ++i) data.AddTeamUser({"Extra" + std::to_string(i), Role::Moderator, "", {}});
    ASSERT_NE(data.CurrentTeamUser(), nullptr);
    EXPECT_EQ(data.CurrentTeamUser()->UserName, "Warden");
}

TEST(PasswordDigest, IsSaltedAndRejectsMalformedDigests) {
    std::string a = Digest("pw"), b = Digest("pw");
    EXPECT_EQ(a.rfind("$argon2id$", 0), 0u);
    // Because equal passwords give different digests, two digests cannot be compared with each
    // other. A check has to hash the candidate again with the salt kept inside the digest.
    EXPECT_NE(a, b);  // a fresh salt each time
    EXPECT_TRUE(CheckPasswordDigest(a, "pw"));
    EXPECT_FALSE(CheckPasswordDigest(a, "pW"));
    // The cases range from no digest at all to one with a proper header but no salt or hash. Each
    // must give a plain false rather than an exception.
    for (const char* bad : {"", "pw", "$argon2id$garbage", "$argon2id$v=19$m=8,t=1,p=1$$"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(CheckPasswordDigest(bad, "pw"));
    }
}

// These values also matter for loaded assets, since a field that cannot be read keeps its default.
// Changing one here changes such assets too.
TEST(GameDataDefaults, ANewAssetHasTheDocumentedDefaults) {
    vg_GameData d;
    EXPECT_EQ(d.GameVersion, "1.0");
    EXPECT_EQ(d.MainMenuScene, "MainMenu");
    EXPECT_EQ(d.OnDisconnectScene, "MainMenu");
    EXPECT_EQ(d.Team1Name, "Delta");
    EXPECT_EQ(d.Team1Color, engine::Color(0, 0, 1, 1));
    EXPECT_EQ(d.Team2Color, engine::Color(0, 1, 0, 1));
    EXPECT_EQ(d.AmmoType, AmmunitionType::Bullets);
    EXPECT_EQ(d.ScoreReward.ScorePerKill, 50);
    EXPECT_EQ(d.ScoreReward.ScorePerHeadShot, 25);
    EXPECT_EQ(d.VirtualCoins.InitialCoins, 1000);
    EXPECT_EQ(d.DefaultSettings.DefaultQualityLevel, 3);
    EXPECT_FLOAT_EQ(d.PlayerRespawnTime, 5);
    EXPECT_TRUE(d.AllWeapons.empty());
}

}  // namespace
}  // namespace orva::game::testing
