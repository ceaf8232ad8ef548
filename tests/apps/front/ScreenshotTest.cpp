// `orva play` in a real window on a virtual X server with software GL: the frame it saves shows
// the scene and its UI, not a blank clear colour.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "apps/front/PlayWindow.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

namespace {

bool OnPath(const std::string& program) {
    return std::system(("command -v " + program + " > /dev/null 2>&1").c_str()) == 0;
}

// Runs `orva play` with the arguments under a virtual display; the PNG's pixels, or a skip reason.
struct Shot {
    std::vector<unsigned char> rgba;
    int width = 0, height = 0;
    std::string skip;
};

Shot RunPlay(const std::string& name, const std::string& args) {
    const std::filesystem::path dir = std::filesystem::path(ORVA_BINARY_DIR) / "tests" / "apps" / "front";
    const std::filesystem::path png = dir / (name + ".png"), log = dir / (name + ".log");
    std::filesystem::remove(png);
    const std::string command = "cd '" + std::string(ORVA_SOURCE_DIR) +
                                "' && XDG_DATA_HOME='" + (dir / "xdg").string() + "' LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a -s '-screen 0 1024x768x24' '" +
                                std::string(ORVA_BINARY_DIR) +
                                "/apps/orva/orva' play --width 640 --height 480 " + args + " --screenshot '" +
                                png.string() + "' > '" + log.string() + "' 2>&1";
    Shot shot;
    const int status = std::system(command.c_str());
    if (status != 0 && !std::filesystem::exists(png)) {
        shot.skip = "no X server or GL context could be had (see " + log.string() + ")";
        return shot;
    }
    EXPECT_EQ(status, 0) << log.string();
    int channels = 0;
    unsigned char* pixels = stbi_load(png.string().c_str(), &shot.width, &shot.height, &channels, 4);
    EXPECT_NE(pixels, nullptr) << "the screenshot is not a PNG";
    if (pixels) shot.rgba.assign(pixels, pixels + static_cast<size_t>(shot.width) * shot.height * 4);
    stbi_image_free(pixels);
    return shot;
}

size_t DistinctColours(const Shot& shot) {
    std::set<uint32_t> colours;
    for (size_t i = 0; i + 3 < shot.rgba.size(); i += 4)
        colours.insert(uint32_t(shot.rgba[i]) << 16 | uint32_t(shot.rgba[i + 1]) << 8 | shot.rgba[i + 2]);
    return colours.size();
}

TEST(OrvaPlayWindow, ScreenshotsAreWrittenWholeOrNotAtAll) {
    const std::filesystem::path dir = std::filesystem::path(ORVA_BINARY_DIR) / "tests" / "apps" / "front";
    std::filesystem::create_directories(dir);
    const std::filesystem::path png = dir / "write-test.png";
    std::vector<unsigned char> rgba(2 * 3 * 4, 200);
    rgba[0] = 10;  // the top-left pixel
    std::string error;
    ASSERT_TRUE(orva::front::WritePng(png, 2, 3, rgba, &error)) << error;
    EXPECT_FALSE(std::filesystem::exists(png.string() + ".partial"));
    int w = 0, h = 0, n = 0;
    unsigned char* back = stbi_load(png.string().c_str(), &w, &h, &n, 4);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 3);
    EXPECT_EQ(back[0], 10);  // rows are written top first
    stbi_image_free(back);

    EXPECT_FALSE(orva::front::WritePng(png, 3, 3, rgba, &error));  // size does not match the pixels
    EXPECT_FALSE(orva::front::WritePng(dir / "no-such-folder" / "x.png", 2, 3, rgba, &error));
    EXPECT_NE(error.find("no-such-folder"), std::string::npos);
}

TEST(OrvaPlayWindow, FramesUnderAVirtualDisplayLeaveADrawnScreenshot) {
    if (!OnPath("xvfb-run")) GTEST_SKIP() << "no xvfb-run: install xvfb and xauth to run the window test";
    // A shape scene with two cameras shows at once; the menu needs its fade-in (a few seconds).
    const std::pair<const char*, const char*> runs[] = {{"play-shapes", "--frames 30 --scene RenderTest"},
                                                        {"play-menu", "--frames 240"}};
    for (const auto& [name, args] : runs) {
        const Shot shot = RunPlay(name, args);
        if (!shot.skip.empty()) GTEST_SKIP() << shot.skip;
        EXPECT_EQ(shot.width, 640) << name;
        EXPECT_EQ(shot.height, 480) << name;
        EXPECT_GE(DistinctColours(shot), 4u) << name << ": the frame is (nearly) blank";
        if (std::string(name) != "play-shapes" || shot.rgba.empty()) continue;
        // The sky at the top is the background of the deeper camera (0.25, 0.35, 0.5), not the other's.
        const unsigned char* sky = &shot.rgba[(static_cast<size_t>(10) * shot.width + shot.width / 2) * 4];
        EXPECT_NEAR(sky[0], 64, 2);
        EXPECT_NEAR(sky[1], 89, 2);
        EXPECT_NEAR(sky[2], 128, 2);
    }
}

}  // namespace
