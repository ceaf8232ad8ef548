/*
 * Checks how the vg_GameData asset is looked up, parsed and cached, once against the content
 * directory of the source tree and otherwise against small JSON files in a temporary directory.
 * Each test opens a fresh world, points its content root at a directory and then goes through the
 * static calls of vg_GameData, so the root must be set before the first lookup. Problems in the
 * data are logged rather than thrown, and a capture sink in the same world lets the tests count
 * them.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include "engine/assets/Assets.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "game/core/CoreTypes.h"
#include "game/core/vg_GameData.h"
#include "game/player/PlayerTypes.h"
#include "tests/game/core/GameProbes.h"
#include "tests/support/TempDir.h"

namespace orva::game::testing {
namespace {

// The member order matters: the scope refers to the world, so the world must be built before it
// and destroyed after it.
struct ContentWorld {
    engine::World w{QuietWorld()};
    engine::World::Scope scope{w};
    std::shared_ptr<engine::CaptureSink> log = std::make_shared<engine::CaptureSink>();

    explicit ContentWorld(const std::filesystem::path& root) {
        // The sink is attached before the content root is set, so whatever loading logs from then
        // on is captured.
        w.log().AddSink(log);
        engine::Assets::Of(w).SetContentRoot(root);
    }
    size_t errors() const { return log->Count(engine::LogLevel::Error); }
};

std::filesystem::path ShippedContent() {
    return std::filesystem::path(ORVA_SOURCE_DIR) / "content";
}

TEST(ShippedGameData, LoadsCleanlyAsARealConfiguration) {
    ContentWorld cw(ShippedContent());
    vg_GameData* d = vg_GameData::Instance();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(cw.errors(), 0u);
    // Fails once for each entry the sink holds, without looking at its level, which is stricter
    // than the error count above and also prints the text.
    for (const auto& e : cw.log->entries()) ADD_FAILURE() << e.message;

    ASSERT_GE(d->AllWeapons.size(), 8u);
    std::set<GunType> types;
    std::set<std::string> names;
    // The comma keeps both inserts in the loop body. Sets drop duplicates, so comparing their
    // sizes with the enum and the weapon list proves that every type occurs and that no name
    // repeats.
    for (const auto& g : d->AllWeapons) types.insert(g.Type), names.insert(g.Name);
    EXPECT_EQ(types.size(), EnumEntries<GunType>().size()) << "every gun type is used";
    EXPECT_EQ(names.size(), d->AllWeapons.size()) << "weapon names are unique";
    // An unknown name gives -1. Asking for more than 0 also rules out index 0, the entry GetWeapon
    // falls back to for a bad index.
    EXPECT_GT(d->GetWeaponID("Molotov"), 0);  // fire areas look it up by this name

    ASSERT_GE(d->AllScenes.size(), 2u);
    const auto& build = engine::Assets::Of(cw.w).buildList();
    ASSERT_FALSE(build.empty());
    EXPECT_EQ(build[0], "Login");
    for (const auto& s : d->AllScenes)
        EXPECT_NE(std::find(build.begin(), build.end(), s.RealSceneName), build.end()) << s.RealSceneName;

    // Disabled entries are left out and repeated ones collapse, so equal sizes mean that each mode
    // has at least one enabled entry.
    std::set<GameMode> modes;
    for (const auto& m : d->m_GameModesAvailables)
        if (m.isEnabled) modes.insert(m.m_GameMode);
    EXPECT_EQ(modes.size(), EnumEntries<GameMode>().size());

    EXPECT_TRUE(d->Player1 && d->Player2 && d->BotTeam1 && d->BotTeam2);
    ASSERT_EQ(d->GameTeam.size(), 1u);
    // With a start position of 0, rfind can match only at the beginning, so this is a prefix test:
    // the entry holds a digest, not a plain password.
    EXPECT_EQ(d->GameTeam[0].Password.rfind("$argon2id$", 0), 0u);
    EXPECT_EQ(d->CheckPlayerName(d->GameTeam[0].UserName), 1);
}

// The directory must be declared before root, because root is initialised from its path.
struct TempContent {
    orva::test::TempDir dir{"orva-gamedata"};
    std::filesystem::path root = dir.path();
    TempContent() { std::filesystem::create_directories(root / "data"); }
    void Write(const std::string& file, const std::string& text) const {
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete on disk before a load reads it.
        std::ofstream(root / "data" / file) << text;
    }
};

// Both lookups run in one world, first with no file and then with a file of the wrong type. Each
// gives null rather than an object full of defaults, so callers have to check the result.
TEST(GameDataLoading, MissingOrForeignResourceYieldsNoneAndIsRetried) {
    TempContent tmp;
    ContentWorld cw(tmp.root);
    EXPECT_EQ(vg_GameData::Instance(), nullptr);
    tmp.Write("GameData.json", R"({"type": "GameTeamInfo", "fields": {}})");  // another type
    EXPECT_EQ(vg_GameData::Instance(), nullptr);
    EXPECT_GE(cw.errors(), 1u);
}

TEST(GameDataLoading, BadFieldsAreReportedAndTheRestLoads) {
    TempContent tmp;
    // Three values do not fit their fields: "many" for a number, "Laser" for a gun type and 1.5
    // for Damage, hence at least three errors. Each bad field keeps its default, and the weapon
    // around it stays in the list, so later weapon indexes do not shift.
    tmp.Write("GameData.json", R"({"type": "vg_GameData", "fields": {
        "GameVersion": "2.1", "MaxChangeTeamTimes": "many",
        "AllWeapons": [{"Name": "A", "Type": "Laser"}, {"Name": "B", "Type": "Sniper", "Damage": 1.5}]}})");
    ContentWorld cw(tmp.root);
    vg_GameData* d = vg_GameData::Instance();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->GameVersion, "2.1");
    EXPECT_EQ(d->MaxChangeTeamTimes, 3);  // kept its default
    ASSERT_EQ(d->AllWeapons.size(), 2u);
    EXPECT_EQ(d->AllWeapons[0].Type, GunType::Machinegun);
    EXPECT_EQ(d->AllWeapons[1].Type, GunType::Sniper);
    EXPECT_EQ(d->AllWeapons[1].Damage, 0);
    EXPECT_GE(cw.errors(), 3u);
}

TEST(GameDataLoading, AsyncLoadCachesOnALaterFrameAndUnloadClearsTheFlag) {
    TempContent tmp;
    tmp.Write("GameData.json", R"({"type": "vg_GameData", "fields": {"GameVersion": "async"}})");
    ContentWorld cw(tmp.root);
    auto* host = cw.w.CreateGameObject("Lobby")->AddComponent<NoTicks>();
    // The task runs up to its first wait inside StartTask, which is why the caching flag is
    // already set before any frame has passed.
    host->StartTask(vg_GameData::AsyncLoadData());
    EXPECT_TRUE(vg_GameData::isCaching());
    EXPECT_FALSE(vg_GameData::isDataCached());
    EXPECT_EQ(vg_GameData::Instance(), nullptr);  // no second, synchronous load while caching
    // The loop is bounded, so a load that never finishes fails the assertion below instead of
    // hanging the test.
    for (int i = 0; i < 5 && !vg_GameData::isDataCached(); ++i) cw.w.Frame(1.0f / 60);
    ASSERT_TRUE(vg_GameData::isDataCached());
    EXPECT_FALSE(vg_GameData::isCaching());
    ASSERT_NE(vg_GameData::Instance(), nullptr);
    EXPECT_EQ(vg_GameData::Instance()->GameVersion, "async");

    host->StartTask(vg_GameData::AsyncLoadData());  // already cached: only sets the flag again
    EXPECT_TRUE(vg_GameData::isDataCached());

    engine::Resources::UnloadAsset("GameData");
    EXPECT_FALSE(vg_GameData::isDataCached());
    ASSERT_NE(vg_GameData::Instance(), nullptr);  // reloaded on demand
}

}  // namespace
}  // namespace orva::game::testing
