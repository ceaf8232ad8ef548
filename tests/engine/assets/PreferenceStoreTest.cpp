/*
 * Checks that a preference store keeps its values on disk, one file per profile name, and comes
 * through interrupted writes and damaged files. Most tests write with one store object and read
 * back with a second one opened on the same directory and profile, so the values must have passed
 * through the file. The fixture gives each test its own directory and a World whose log goes to a
 * capture sink; store errors reach that sink while the World is current. The last test covers the
 * per-user data directory, which depends on environment variables, so it saves and restores them.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>

#include "engine/assets/PreferenceStore.h"
#include "engine/core/World.h"
#include "tests/support/TempDir.h"

namespace orva::engine {
namespace {

namespace fs = std::filesystem;

// Members are built in declaration order, so root must stay above dir, whose initialiser reads it.
struct PreferenceStoreTest : ::testing::Test {
    orva::test::TempDir root{"orva-prefs"};
    fs::path dir = root / "store";  // not there yet: opening makes it
    std::shared_ptr<CaptureSink> capture = std::make_shared<CaptureSink>();
    World w{[] {
        WorldOptions o;
        o.logToStderr = false;
        return o;
    }()};
    void SetUp() override { w.log().AddSink(capture); }
    // A file that cannot be opened gives an empty string, not an error.
    std::string Slurp(const fs::path& p) {
        std::ifstream in(p);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(PreferenceStoreTest, ValuesPersistPerProfileAndReadsOfAnotherKindGiveTheFallback) {
    {
        // The inner block destroys p before the second store opens, so nothing can be shared in
        // memory.
        PreferenceStore p;
        ASSERT_TRUE(p.Open(dir, "deviceA"));
        p.SetInt("orva.settings.quality", 3);
        p.SetFloat("orva.settings.volume", 0.25f);
        p.SetString("orva.game.username", "Ann \"the\" Best");
        p.SetInt("gone", 1);
        p.DeleteKey("gone");
    }
    PreferenceStore again;
    ASSERT_TRUE(again.Open(dir, "deviceA"));
    EXPECT_EQ(again.GetInt("orva.settings.quality"), 3);
    EXPECT_FLOAT_EQ(again.GetFloat("orva.settings.volume"), 0.25f);
    EXPECT_EQ(again.GetString("orva.game.username"), "Ann \"the\" Best");
    EXPECT_FALSE(again.HasKey("gone"));
    EXPECT_EQ(again.GetInt("orva.settings.volume", -1), -1);  // a float is not an int
    EXPECT_EQ(again.GetString("orva.settings.quality", "none"), "none");

    PreferenceStore other;
    ASSERT_TRUE(other.Open(dir, "deviceB"));
    EXPECT_FALSE(other.HasKey("orva.settings.quality"));
    EXPECT_NE(other.path(), again.path());

    // Profile names cannot leave the directory.
    PreferenceStore sneaky;
    // Open's result is not checked; what counts is that the separators and dots in the name add no
    // directory level.
    sneaky.Open(dir, "../../etc/x");
    EXPECT_EQ(sneaky.path().parent_path(), dir);
}

TEST_F(PreferenceStoreTest, ACrashBetweenWriteAndRenameLeavesTheOldFileIntact) {
    PreferenceStore p;
    ASSERT_TRUE(p.Open(dir, "device"));
    p.SetInt("coins", 100);
    // p is still open here, so SetInt itself must have written the file.
    std::string before = Slurp(p.path());

    // The switch belongs to p alone; afterCrash below writes and renames as usual.
    p.SimulateCrashBeforeRename(true);
    p.SetInt("coins", 999);  // written to the temporary file only
    EXPECT_EQ(Slurp(p.path()), before);

    PreferenceStore afterCrash;
    ASSERT_TRUE(afterCrash.Open(dir, "device"));
    EXPECT_EQ(afterCrash.GetInt("coins"), 100);
    afterCrash.SetInt("coins", 5);  // the stale temporary file does not get in the way
    PreferenceStore last;
    last.Open(dir, "device");
    EXPECT_EQ(last.GetInt("coins"), 5);
}

TEST_F(PreferenceStoreTest, ACorruptFileIsReportedKeptAsideAndReplacedByAnEmptyStore) {
    // Three kinds of damage: two closing braces short, a root that is an array, and a string where
    // an int belongs.
    const char* damaged[] = {"{\"version\": 1, \"entries\": {\"a\": {\"int\": 1}", "[]",
                             "{\"version\": 1, \"entries\": {\"a\": {\"int\": \"x\"}}}"};
    for (const char* text : damaged) {
        // Needed every round, because the loop ends by removing the whole directory.
        fs::create_directories(dir);
        fs::path file = dir / "device.prefs.json";
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // Open reads it.
        std::ofstream(file) << text;
        // Makes w current, so the error lands in the log that capture listens to.
        World::Scope scope(w);
        PreferenceStore p;
        EXPECT_FALSE(p.Open(dir, "device")) << text;
        EXPECT_FALSE(p.HasKey("a"));
        EXPECT_TRUE(fs::exists(dir / "device.prefs.json.corrupt"));
        PreferenceStore reopened;
        EXPECT_TRUE(reopened.Open(dir, "device")) << "the replacement is a valid empty store";
        fs::remove_all(dir);
    }
    // One error for each damaged file; reopening the replacement adds none.
    EXPECT_EQ(capture->Count(LogLevel::Error), 3u);

    // Hostile nesting is refused without exhausting the stack.
    PreferenceStore p;
    std::string error;
    EXPECT_FALSE(p.LoadText(std::string(200000, '[') + std::string(200000, ']'), error));
    EXPECT_THAT(error, ::testing::HasSubstr("nested"));
    // Brackets inside a string are plain text: three unclosed ones load and come back unchanged.
    EXPECT_TRUE(p.LoadText("{\"version\": 1, \"entries\": {\"k\": {\"string\": \"[[[\"}}}", error)) << error;
    EXPECT_EQ(p.GetString("k"), "[[[");
}

TEST_F(PreferenceStoreTest, EachWorldHasItsOwnStore) {
    World other([] {
        WorldOptions o;
        o.logToStderr = false;
        return o;
    }());
    PreferenceStore::Of(w).SetInt("k", 1);
    EXPECT_FALSE(PreferenceStore::Of(other).HasKey("k"));
    World::Scope scope(w);
    EXPECT_EQ(PreferenceStore::Current().GetInt("k"), 1);
}

// Restores one environment variable when the test ends.
struct EnvGuard {
    std::string name;
    // Empty means the variable was not set at all, which differs from being set to an empty
    // string.
    std::optional<std::string> saved;
    explicit EnvGuard(std::string n) : name(std::move(n)) {
        if (const char* v = std::getenv(name.c_str())) saved = v;
    }
    // A variable that was absent is removed again, not left behind as an empty one.
    ~EnvGuard() { saved ? ::setenv(name.c_str(), saved->c_str(), 1) : ::unsetenv(name.c_str()); }
};

TEST(UserDataDirectoryTest, FollowsXdgDataHomeThenHomeAndIgnoresRelativeValues) {
    EnvGuard xdg("XDG_DATA_HOME"), home("HOME");
    struct Case {
        const char* xdg;
        const char* home;
        const char* expected;
    } cases[] = {
        {"/data/me", "/home/me", "/data/me/orva"},
        {"relative/dir", "/home/me", "/home/me/.local/share/orva"},
        {nullptr, "/home/me", "/home/me/.local/share/orva"},
        {nullptr, nullptr, ""},
    };
    // Each case sets or clears both variables, since the values of the case before are still in
    // the environment.
    for (const Case& c : cases) {
        c.xdg ? ::setenv("XDG_DATA_HOME", c.xdg, 1) : ::unsetenv("XDG_DATA_HOME");
        c.home ? ::setenv("HOME", c.home, 1) : ::unsetenv("HOME");
        EXPECT_EQ(UserDataDirectory("orva").string(), c.expected) << (c.xdg ? c.xdg : "-");
    }
    ::setenv("XDG_DATA_HOME", "/d", 1);
    EXPECT_EQ(UserDataDirectory("../x").string(), "/d/x") << "the product name never climbs out";
}

}  // namespace
}  // namespace orva::engine
