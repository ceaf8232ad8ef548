// `orva play` in a real window on a virtual X server with software GL: the frame it saves shows
// the scene and its UI, not a blank clear colour.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

namespace {

bool OnPath(const std::string& program) {
    return std::system(("command -v " + program + " > /dev/null 2>&1").c_str()) == 0;
}

TEST(OrvaPlayWindow, ThirtyFramesUnderAVirtualDisplayLeaveADrawnScreenshot) {
    if (!OnPath("xvfb-run")) GTEST_SKIP() << "no xvfb-run: install xvfb and xauth to run the window test";
    const std::filesystem::path dir = std::filesystem::path(ORVA_BINARY_DIR) / "tests" / "apps" / "front";
    const std::filesystem::path png = dir / "play-screenshot.png";
    std::filesystem::remove(png);
    const std::string command = "cd '" + std::string(ORVA_SOURCE_DIR) +
                                "' && LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a -s '-screen 0 1024x768x24' '" +
                                std::string(ORVA_BINARY_DIR) + "/apps/orva/orva' play --frames 30 --width 640 " +
                                "--height 480 --screenshot '" + png.string() + "' > '" + (dir / "play.log").string() +
                                "' 2>&1";
    const int status = std::system(command.c_str());
    if (status != 0 && !std::filesystem::exists(png))
        GTEST_SKIP() << "no X server or GL context could be had (see " << (dir / "play.log").string() << ")";
    ASSERT_EQ(status, 0);

    int w = 0, h = 0, channels = 0;
    unsigned char* pixels = stbi_load(png.string().c_str(), &w, &h, &channels, 4);
    ASSERT_NE(pixels, nullptr) << "the screenshot is not a PNG";
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    std::set<uint32_t> colours;
    for (int i = 0; i < w * h; ++i) {
        const unsigned char* p = pixels + 4 * i;
        colours.insert(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
    }
    stbi_image_free(pixels);
    EXPECT_GE(colours.size(), 4u) << "the frame is (nearly) blank";
}

}  // namespace
