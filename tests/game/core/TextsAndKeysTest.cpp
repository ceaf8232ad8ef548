/*
 * Pins down texts and numbers that must stay stable: placeholder formatting, enum names and
 * values, and the keys and values of stored preferences. The formatting and enum tests are plain
 * calls, while the preference tests need a current world, because the store belongs to the world.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/core/World.h"
#include "game/core/Enums.h"
#include "game/core/Prefs.h"
#include "game/core/PropertiesKeys.h"
#include "game/core/TextFormat.h"
#include "game/core/vg_GameData.h"
#include "game/core/vg_GameTexts.h"
#include "tests/game/core/GameProbes.h"

namespace orva::game::testing {
namespace {

TEST(TextFormat, ReplacesPlaceholdersInOrderAndPadsNumbers) {
    struct Case {
        std::string got, want;
    };
    // An index may repeat or come out of order. Zeros after the colon set the least number of
    // digits and round to a whole number, so 7.6 with three zeros becomes "008". Doubled braces
    // give a single literal brace, and a bool prints as "True" with a capital.
    for (const Case& c : {
             Case{Format(vg_GameTexts::GRPlayerWinning, "Ann", 3, 10),
                  "PLAYER WINNING:\n<size=10><color=black>Ann | 3/10</color></size>"},
             Case{Format(vg_GameTexts::WaitingPlayers, 1, 4), "WAITING FOR PLAYERS <b>1 OF 4</b>"},
             Case{Format("{1}-{0}-{1}", "a", "b"), "b-a-b"}, Case{Format("{0:00}:{1:00}", 0, 7), "00:07"},
             Case{Format("{0:000}", 7.6f), "008"}, Case{Format("{0}", 2.5f), "2.5"},
             Case{Format("{{0}} {0}", true), "{0} True"},
             Case{Format("{2} {x} {", 1), "{2} {x} {"},  // unknown placeholders stay as written
         }) {
        EXPECT_EQ(c.got, c.want);
    }
}

TEST(Enums, NamesAndNumbersAreTheWireFormat) {
    EXPECT_EQ(EnumName(Team::Recon), "Recon");
    // The text is the enumerator's exact spelling, so correcting that spelling would change the
    // format.
    EXPECT_EQ(EnumName(RoundStyle::OneMacht), "OneMacht");
    // The numbers may have gaps, and a value without an enumerator gives an empty name instead of
    // failing.
    EXPECT_EQ(EnumName(static_cast<DamageCause>(2)), "");  // there is no value 2
    EXPECT_EQ(static_cast<int>(DamageCause::Fire), 7);
    EXPECT_EQ(static_cast<int>(PlayerFPState::FireAiming), 9);
    EXPECT_EQ(ParseEnum<GameMode>("CTF"), GameMode::CTF);
    // Parsing is case-sensitive and reports an unknown name as an empty optional, so callers must
    // check before using the result.
    EXPECT_EQ(ParseEnum<GameMode>("ctf"), std::nullopt);
    EXPECT_EQ(ParseEnum<SeverRegionCode>("rue"), SeverRegionCode::rue);
}

struct Preferences : ::testing::Test {
    engine::World w{QuietWorld()};
    engine::World::Scope scope{w};
};

TEST_F(Preferences, BoolsAreTrueExactlyWhenTheStoredIntIsOne) {
    const std::string key = PropertiesKeys::GetUniqueKey("sound");
    EXPECT_EQ(key, "Orva.orva.sound");
    EXPECT_TRUE(PropertiesKeys::GetBoolPrefs(key, true));  // absent: the default
    EXPECT_FALSE(PropertiesKeys::GetBoolPrefs(key, false));
    // The key now exists, so the default of true no longer applies, and 2 is not 1, so the result
    // is false.
    Prefs::SetInt(key, 2);
    EXPECT_FALSE(PropertiesKeys::GetBoolPrefs(key, true));
    PropertiesKeys::SetBoolPrefs(key, true);
    EXPECT_EQ(Prefs::GetInt(key), 1);
    PropertiesKeys::SetBoolPrefs(key, false);
    // The fallback of 7 shows that false is stored as a real 0 and not by deleting the key.
    EXPECT_EQ(Prefs::GetInt(key, 7), 0);
}

TEST_F(Preferences, CoinKeysFollowTheStoredPlayerName) {
    // With no player name stored, the part before the dot is simply empty.
    EXPECT_EQ(PropertiesKeys::UserCoins(), ".orva.coins");
    Prefs::SetString(PropertiesKeys::PlayerName, "Ann");
    EXPECT_EQ(PropertiesKeys::UserCoins(), "Ann.orva.coins");
    EXPECT_EQ(PropertiesKeys::PlayerClassKey(), "orva.playerclass");

    VirtualCoin coins;
    coins.LoadCoins("Ann");
    EXPECT_EQ(coins.UserCoins, 1000);  // nothing stored: the initial coins
    // Despite its name, SetCoins adds to the balance: 1000 + 250 = 1250.
    coins.SetCoins(250, "Ann");
    EXPECT_EQ(coins.UserCoins, 1250);
    EXPECT_EQ(Prefs::GetInt("Ann.Ann.orva.coins"), 1250);
    VirtualCoin again;
    // This object never called LoadCoins, yet it ends at 1250 - 50 = 1200 and not at 950, so
    // SetCoins starts from the stored balance rather than from the member.
    again.SetCoins(-50, "Ann");
    EXPECT_EQ(again.UserCoins, 1200);
}

TEST_F(Preferences, EachWorldHasItsOwnStore) {
    Prefs::SetInt("orva.settings.quality", 5);
    engine::World other(QuietWorld());
    // The inner scope makes the second world current, so the read below misses the 5 and returns
    // its fallback of 3.
    engine::World::Scope s(other);
    EXPECT_EQ(Prefs::GetInt("orva.settings.quality", 3), 3);
}

}  // namespace
}  // namespace orva::game::testing
