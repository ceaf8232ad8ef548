// `orva play` flows a player meets, run in a real window on a virtual X server: straight into a match
// with --map, and the name and settings kept in the user's data folder from one start to the next.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

bool OnPath(const std::string& program) {
    return std::system(("command -v " + program + " > /dev/null 2>&1").c_str()) == 0;
}

std::string Slurp(const fs::path& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct PlayFlowTest : ::testing::Test {
    fs::path dir = fs::path(ORVA_BINARY_DIR) / "tests" / "apps" / "front" /
                   ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::path dataHome = dir / "xdg";
    fs::path prefs = dataHome / "orva" / "player.prefs.json";
    void SetUp() override {
        if (!OnPath("xvfb-run")) GTEST_SKIP() << "no xvfb-run: install xvfb and xauth to run the window test";
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    // The program's output; status is its exit status (-1 when the shell could not run it).
    std::string Play(const std::string& args, int* status = nullptr) {
        const fs::path log = dir / "play.log";
        const std::string command =
            "cd '" + std::string(ORVA_SOURCE_DIR) + "' && XDG_DATA_HOME='" + dataHome.string() +
            "' LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a -s '-screen 0 1024x768x24' '" +
            std::string(ORVA_BINARY_DIR) + "/apps/orva/orva' play --width 640 --height 480 " + args + " > '" +
            log.string() + "' 2>&1";
        const int rc = std::system(command.c_str());
        if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
        return Slurp(log);
    }
};

TEST_F(PlayFlowTest, MapFlagGoesStraightIntoATeamAndTheNameSurvivesARestart) {
    int status = 0;
    std::string log = Play("--map Citadel --mode TDM --bots 3 --frames 420", &status);
    if (log.find("cannot open a window") != std::string::npos ||
        log.find("no window system") != std::string::npos)
        GTEST_SKIP() << "no X server or GL context: " << log;
    EXPECT_EQ(status, 0) << log;
    EXPECT_NE(log.find("Quick match: room created on Citadel"), std::string::npos) << log;
    EXPECT_NE(log.find("scene loaded: Citadel"), std::string::npos) << log;
    EXPECT_NE(log.find("Quick match: joined a team"), std::string::npos) << log;
    ASSERT_TRUE(fs::exists(prefs)) << log;

    // A name the player chose earlier is offered again and kept, not replaced by a new guest name.
    std::string text = Slurp(prefs);
    const size_t at = text.find("Guest ");
    ASSERT_NE(at, std::string::npos) << text;
    text.replace(at, text.find('"', at) - at, "Pilot Persisted");
    std::ofstream(prefs) << text;
    log = Play("--scene Harbor --frames 420", &status);
    EXPECT_EQ(status, 0) << log;
    EXPECT_NE(log.find("scene loaded: Harbor"), std::string::npos)
        << "a map named as the scene starts a match\n"
        << log;
    EXPECT_EQ(log.find("scene loaded: MainMenu", log.find("scene loaded: Harbor")), std::string::npos)
        << "bounced back to the menu\n"
        << log;
    EXPECT_NE(Slurp(prefs).find("Pilot Persisted"), std::string::npos) << Slurp(prefs);
}

}  // namespace
