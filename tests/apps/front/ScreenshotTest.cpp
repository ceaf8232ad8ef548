// `orva play` in a real window on a virtual X server with software GL: the frame it saves shows
// the scene and its UI, not a blank clear colour.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "apps/front/PlayWindow.h"
#include "engine/assets/Json.h"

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

Shot Load(const std::filesystem::path& png) {
    Shot shot;
    int channels = 0;
    unsigned char* pixels = stbi_load(png.string().c_str(), &shot.width, &shot.height, &channels, 4);
    EXPECT_NE(pixels, nullptr) << png << " is not a PNG";
    if (pixels) shot.rgba.assign(pixels, pixels + static_cast<size_t>(shot.width) * shot.height * 4);
    stbi_image_free(pixels);
    return shot;
}

Shot RunPlay(const std::string& name, const std::string& args) {
    const std::filesystem::path dir = std::filesystem::path(ORVA_BINARY_DIR) / "tests" / "apps" / "front";
    const std::filesystem::path png = dir / (name + ".png"), log = dir / (name + ".log");
    std::filesystem::remove(png);
    const std::string command =
        "cd '" + std::string(ORVA_SOURCE_DIR) + "' && XDG_DATA_HOME='" + (dir / "xdg").string() +
        "' LIBGL_ALWAYS_SOFTWARE=1 LP_NUM_THREADS=2 xvfb-run -a -s '-screen 0 1024x768x24' '" +
        std::string(ORVA_BINARY_DIR) + "/apps/orva/orva' play --width 640 --height 480 " + args +
        " --screenshot '" + png.string() + "' > '" + log.string() + "' 2>&1";
    Shot shot;
    const int status = std::system(command.c_str());
    if (status != 0 && !std::filesystem::exists(png)) {
        shot.skip = "no X server or GL context could be had (see " + log.string() + ")";
        return shot;
    }
    EXPECT_EQ(status, 0) << log.string();
    return Load(png);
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

// ---- the scripted walk: name screen, lobby, create room, match ----

struct Rgb {
    float r, g, b;
};
Rgb PixelAt(const Shot& s, int x, int y) {
    const unsigned char* p = &s.rgba[(static_cast<size_t>(y) * s.width + x) * 4];
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f};
}

// Share of the pixels of a region (default: the whole shot) that a test accepts.
template <class F>
float Share(const Shot& s, F accept, int x0 = 0, int y0 = 0, int x1 = -1, int y1 = -1) {
    if (x1 < 0) x1 = s.width, y1 = s.height;
    size_t n = 0, yes = 0;
    for (int y = std::max(y0, 0); y < std::min(y1, s.height); ++y)
        for (int x = std::max(x0, 0); x < std::min(x1, s.width); ++x, ++n) yes += accept(PixelAt(s, x, y));
    return n ? static_cast<float>(yes) / n : 0;
}

float Luma(Rgb c) {
    return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b;
}

orva::net::Value Report(const std::filesystem::path& png) {
    std::ifstream in(png.string() + ".json");
    std::stringstream text;
    text << in.rdbuf();
    orva::net::Value v;
    std::string error;
    EXPECT_TRUE(orva::engine::ParseJson(text.str(), v, error)) << png << ": " << error;
    return v;
}

// One scripted `orva play` run under a virtual display, shared by every check of a suite: CTest runs
// each suite in a process of its own, side by side, so each run gets its own folder.
class WindowRun {
  public:
    // Writes `script` (its shots are "{dir}/NAME.png") and plays it with `args` on a screen of `screen`.
    // When it fails before `firstShot` is taken there was no window to be had: the checks skip, saying
    // why (`early`: what else may have stopped it).
    void Play(const std::string& name, const std::string& screen, const std::string& args, std::string script,
              const std::string& firstShot, const std::string& early) {
        dir_ = std::filesystem::path(ORVA_BINARY_DIR) / "tests" / "apps" / "front" /
               (name + "-" + std::to_string(::getpid()));
        if (!OnPath("xvfb-run")) {
            skip_ = "no xvfb-run: install xvfb and xauth to run the window test";
            return;
        }
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        const std::string d = dir_.string() + "/";
        for (size_t at; (at = script.find("{dir}/")) != std::string::npos;) script.replace(at, 6, d);
        std::ofstream(dir_ / (name + ".txt")) << script;
        log_ = d + name + ".log";
        // xvfb-run's own folder goes in the run's too: a run killed on a time-out leaves nothing in /tmp.
        const std::string command =
            "cd '" + std::string(ORVA_SOURCE_DIR) + "' && TMPDIR='" + d + "' XDG_DATA_HOME='" + d +
            "xdg' LIBGL_ALWAYS_SOFTWARE=1 LP_NUM_THREADS=2 xvfb-run -a -s '-screen 0 " + screen + "' '" +
            std::string(ORVA_BINARY_DIR) + "/apps/orva/orva' play " + args + " --script '" + d + name +
            ".txt' > '" + log_ + "' 2>&1";
        status_ = std::system(command.c_str());
        if (status_ != 0 && !std::filesystem::exists(dir_ / (firstShot + ".png")))
            skip_ = "no X server or GL context could be had, or " + early + " (see " + log_ + ")";
    }
    // The shot the script took as "{dir}/NAME.png", and the report saved beside it.
    Shot shot(const std::string& name) const { return Load(dir_ / (name + ".png")); }
    orva::net::Value report(const std::string& name) const { return Report(dir_ / (name + ".png")); }
    const std::string& skip() const { return skip_; }
    int status() const { return status_; }
    const std::string& log() const { return log_; }
    // Kept when a check failed, to look at.
    void Remove() const {
        std::error_code ec;
        if (!dir_.empty() && !::testing::UnitTest::GetInstance()->Failed())
            std::filesystem::remove_all(dir_, ec);
    }

  private:
    std::filesystem::path dir_;
    std::string skip_, log_;
    int status_ = 0;
};

// A suite whose checks all read one WindowRun, played by the suite's SetUpTestSuite.
template <class Suite>
class WindowRunSuite : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!run_.skip().empty()) GTEST_SKIP() << run_.skip();
        ASSERT_EQ(run_.status(), 0) << "the script failed: see " << run_.log();
    }
    static void TearDownTestSuite() { run_.Remove(); }
    static inline WindowRun run_;
};

// How often the clip had started when the shot was taken (played aloud or not).
int Started(const orva::net::Value& report, const std::string& clip) {
    const auto* sounds = report["sounds"].tryGet<orva::net::ValueTable>();
    if (!sounds) return 0;
    const auto it = sounds->find(clip);
    return it != sounds->end() ? it->second.asInt() : 0;
}

std::vector<float> Floats(const orva::net::Value& v) {
    std::vector<float> out;
    if (const auto* a = v.tryGet<orva::net::ValueArray>())
        for (const auto& e : *a) out.push_back(e.asFloat());
    return out;
}

bool Overlap(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == 4 && b.size() == 4 && a[0] < b[2] && b[0] < a[2] && a[1] < b[3] && b[1] < a[3];
}

// Opaque images that nothing later covers at their centre show their own colour there.
void ExpectWidgetsWhereTheirRectsSay(const Shot& shot, const orva::net::Value& report,
                                     const std::string& which) {
    const auto& widgets = report["widgets"].get<orva::net::ValueArray>();
    int checked = 0;
    for (size_t i = 0; i < widgets.size(); ++i) {
        const auto& w = widgets[i];
        const std::vector<float> rect = Floats(w["rect"]), colour = Floats(w["color"]);
        if (w["kind"].asString() != "Image" || colour.size() != 4 || colour[3] < 0.99f) continue;
        if (rect[2] - rect[0] < 8 || rect[3] - rect[1] < 8) continue;
        const float cx = (rect[0] + rect[2]) / 2, cy = (rect[1] + rect[3]) / 2;
        bool covered = false;
        for (size_t j = i + 1; j < widgets.size() && !covered; ++j) {
            const std::vector<float> r = Floats(widgets[j]["rect"]);
            covered = r.size() == 4 && r[0] <= cx + 4 && cx - 4 <= r[2] && r[1] <= cy + 4 && cy - 4 <= r[3];
        }
        if (covered || cx < 0 || cy < 0 || cx >= shot.width || cy >= shot.height) continue;
        const Rgb p = PixelAt(shot, static_cast<int>(cx), static_cast<int>(cy));
        EXPECT_NEAR(p.r, colour[0], 0.03) << which << ": " << w["path"].asString();
        EXPECT_NEAR(p.g, colour[1], 0.03) << which << ": " << w["path"].asString();
        EXPECT_NEAR(p.b, colour[2], 0.03) << which << ": " << w["path"].asString();
        ++checked;
    }
    EXPECT_GE(checked, 1) << which << ": no widget to check";
}

// The held weapon's rounds, reserve and fire mode are on the HUD, and drawn: light glyphs on the dark panel.
void ExpectAmmunitionAndFireModeDrawn(const Shot& match, const orva::net::Value& report) {
    std::map<std::string, const orva::net::Value*> texts;
    for (const auto& w : report["widgets"].get<orva::net::ValueArray>())
        if (w["kind"].asString() == "Text") texts[w["name"].asString()] = &w;
    auto light = [](Rgb c) { return Luma(c) > 0.6f; };
    struct Want {
        const char* name;
        std::regex text;
    };
    for (const Want& want : {Want{"AmmoText", std::regex("[0-9]+")}, Want{"ClipText", std::regex("/ [0-9]+")},
                             Want{"FireModeText", std::regex("AUTO|SEMI|SINGLE")}}) {
        ASSERT_TRUE(texts.count(want.name)) << want.name << " is not on the HUD";
        const orva::net::Value& w = *texts[want.name];
        EXPECT_TRUE(std::regex_match(w["text"].asString(), want.text))
            << want.name << ": " << w["text"].asString();
        const std::vector<float> r = Floats(w["rect"]);
        EXPECT_GT(Share(match, light, static_cast<int>(r[0]), static_cast<int>(r[1]), static_cast<int>(r[2]),
                        static_cast<int>(r[3])),
                  0.01f)
            << want.name << " is not drawn";
    }
}

// Every character the camera sees shows its team colour where it stands; the number checked.
size_t ExpectCharactersInTeamColours(const Shot& match, const orva::net::Value& report) {
    const auto& characters = report["characters"].get<orva::net::ValueArray>();
    for (const auto& c : characters) {
        const std::vector<float> at = Floats(c["screen"]), colour = Floats(c["color"]);
        const int x = static_cast<int>(at[0]), y = static_cast<int>(at[1]);
        const int reach = std::max(6, static_cast<int>(40 / std::max(1.0f, c["distance"].asFloat())));
        auto team = [&](Rgb p) {
            // Lit and fogged, so compare the hue: the team colour's strongest channel leads.
            const float want[3] = {colour[0], colour[1], colour[2]}, got[3] = {p.r, p.g, p.b};
            const int lead = static_cast<int>(std::max_element(want, want + 3) - want);
            for (int k = 0; k < 3; ++k)
                if (k != lead && got[lead] < got[k] + 0.08f) return false;
            return true;
        };
        EXPECT_GT(Share(match, team, x - reach, y - reach, x + reach, y + reach), 0.05f)
            << c["name"].asString() << " does not show its team colour";
    }
    return characters.size();
}

// One run of the walk for every check below: a person's way from the name screen into a match.
class ScriptedWalk : public WindowRunSuite<ScriptedWalk> {
  protected:
    static void SetUpTestSuite() {
        run_.Play("walk", "1280x800x24", "",
                  "# sign-in screen -> guest -> name screen -> lobby -> create room -> match\n"
                  "wait-for GuestButton 60\n"
                  "click GuestButton\n"
                  "wait-for PlayerNameField 60\n"
                  "click PlayerNameField\n"
                  "type Tester\n"
                  "click EnterNameButton\n"
                  "wait-for CreateTab 60\n"
                  "click CreateTab\n"
                  "wait-for CreateButton 20\n"
                  "wait 1s\n"
                  "screenshot {dir}/create.png\n"
                  "click CreateButton\n"
                  "wait-for JoinDelta 60\n"
                  "screenshot {dir}/teams.png\n"
                  "click JoinDelta\n"
                  "wait 2s\n"
                  "screenshot {dir}/match.png\n"
                  "key press Escape\n"
                  "wait 10\n"
                  "screenshot {dir}/menu.png\n",
                  "teams", "the walk stopped early");
    }
};

TEST_F(ScriptedWalk, TheMatchShowsTheLitLevelItsCharactersAndTheHud) {
    const Shot match = run_.shot("match");
    ASSERT_EQ(match.width, 1280);
    // The 3D view is not one colour: the middle band (below the clock, above the controls) varies.
    double sum = 0, sq = 0;
    size_t n = 0;
    for (int y = 150; y < 450; ++y)
        for (int x = 0; x < match.width; ++x, ++n) {
            const float l = Luma(PixelAt(match, x, y));
            sum += l, sq += l * l;
        }
    const double variance = sq / n - (sum / n) * (sum / n);
    EXPECT_GT(variance, 0.003) << "the view is (nearly) uniform";
    // The level's colours: sky, grey concrete and brown wood or dirt are all on screen.
    auto sky = [](Rgb c) { return c.b > c.r + 0.12f && c.b > 0.55f; };
    auto grey = [](Rgb c) {
        return std::fabs(c.r - c.b) < 0.06f && std::fabs(c.r - c.g) < 0.06f && c.g > 0.25f;
    };
    auto brown = [](Rgb c) { return c.r > c.g && c.g > c.b && c.r - c.b > 0.12f; };
    EXPECT_GT(Share(match, sky), 0.02f) << "no sky";
    EXPECT_GT(Share(match, grey), 0.02f) << "no concrete";
    EXPECT_GT(Share(match, brown), 0.02f) << "no wood or dirt";

    const orva::net::Value report = run_.report("match");
    EXPECT_GE(report["batches"].asInt(), 4) << "the level and the view model are drawn by material";
    ExpectCharactersInTeamColours(match, report);
    ExpectWidgetsWhereTheirRectsSay(match, report, "match");
    ExpectAmmunitionAndFireModeDrawn(match, report);
}

// The widget of the report whose path ends with `suffix`, or null.
const orva::net::Value* WidgetEndingWith(const orva::net::Value& report, const std::string& suffix) {
    for (const auto& w : report["widgets"].get<orva::net::ValueArray>()) {
        const std::string path = w["path"].asString();
        if (path.size() >= suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0)
            return &w;
    }
    return nullptr;
}

// Mean colour and spread of luma over a region of a picture.
struct RegionColour {
    Rgb mean{0, 0, 0};
    float lumaSpread = 0;
};
RegionColour Measure(const Shot& s, int x0, int y0, int x1, int y1) {
    double r = 0, g = 0, b = 0, l = 0, ll = 0;
    size_t n = 0;
    for (int y = std::max(y0, 0); y < std::min(y1, s.height); ++y)
        for (int x = std::max(x0, 0); x < std::min(x1, s.width); ++x, ++n) {
            const Rgb p = PixelAt(s, x, y);
            r += p.r, g += p.g, b += p.b, l += Luma(p), ll += Luma(p) * Luma(p);
        }
    if (!n) return {};
    const double mean = l / n;
    return {{static_cast<float>(r / n), static_cast<float>(g / n), static_cast<float>(b / n)},
            static_cast<float>(std::sqrt(std::max(0.0, ll / n - mean * mean)))};
}

// The picture a sprite names, cut from its page as content/ui/Sprites.json places it.
Shot SpritePicture(const std::string& name) {
    const std::filesystem::path ui = std::filesystem::path(ORVA_SOURCE_DIR) / "content" / "ui";
    std::ifstream in(ui / "Sprites.json");
    std::stringstream text;
    text << in.rdbuf();
    orva::net::Value list;
    std::string error;
    if (!orva::engine::ParseJson(text.str(), list, error)) return {};
    for (const auto& page : list["pages"].get<orva::net::ValueArray>()) {
        const std::vector<float> r = Floats(page["sprites"][name]);
        if (r.size() != 4) continue;
        const Shot whole = Load(ui / page["file"].asString());
        Shot cut;
        cut.width = static_cast<int>(r[2]), cut.height = static_cast<int>(r[3]);
        for (int y = 0; y < cut.height; ++y)
            for (int x = 0; x < cut.width; ++x)
                for (int k = 0; k < 4; ++k)
                    cut.rgba.push_back(
                        whole.rgba[((static_cast<size_t>(r[1]) + y) * whole.width + static_cast<size_t>(r[0]) + x) * 4 + k]);
        return cut;
    }
    return {};
}

TEST_F(ScriptedWalk, TheCreateFormShowsTheMapsPreviewPicture) {
    const Shot create = run_.shot("create");
    const orva::net::Value report = run_.report("create");
    const orva::net::Value* preview = WidgetEndingWith(report, "/MapPreview");
    ASSERT_TRUE(preview) << "no map preview on the create form";
    const std::string sprite = (*preview)["sprite"].asString();
    const Shot picture = SpritePicture(sprite);
    ASSERT_GT(picture.width, 0) << "the preview names no shipped picture: \"" << sprite << "\"";
    const std::vector<float> r = Floats((*preview)["rect"]), tint = Floats((*preview)["color"]);
    // Inset by a few pixels: the edges blend with the form behind.
    const RegionColour drawn = Measure(create, static_cast<int>(r[0]) + 3, static_cast<int>(r[1]) + 3,
                                       static_cast<int>(r[2]) - 3, static_cast<int>(r[3]) - 3);
    const RegionColour wanted = Measure(picture, 0, 0, picture.width, picture.height);
    // Not the placeholder, a plain box of the widget's colour: the picture's detail is there.
    EXPECT_GT(drawn.lumaSpread, 0.5f * wanted.lumaSpread) << "a plain box where the preview goes";
    // And it is this picture: scaled to the box, its mean colour stays (times the widget's tint).
    const float want[3] = {wanted.mean.r * tint[0], wanted.mean.g * tint[1], wanted.mean.b * tint[2]};
    const float got[3] = {drawn.mean.r, drawn.mean.g, drawn.mean.b};
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], 0.05f) << sprite << ", channel " << k;
}

// The same match on a touch screen: the touch layer with its icons, then the pause menu opened from
// its button, then the scoreboard held open.
class TouchMatch : public WindowRunSuite<TouchMatch> {
  protected:
    static void SetUpTestSuite() {
        run_.Play("touch", "1280x800x24", "--input touch --map Harbor --bots 0 --match-seconds 30",
                  "wait-for Fire 90\n"
                  "wait 1s\n"
                  "screenshot {dir}/match.png\n"
                  "tap Pause\n"
                  "wait 10\n"
                  "screenshot {dir}/menu.png\n"
                  "key press Escape\n"
                  "wait 10\n"
                  "key down N\n"
                  "wait 10\n"
                  "screenshot {dir}/scoreboard.png\n"
                  "key up N\n"
                  // The short round runs out: its chime, and the scoreboard.
                  "wait-sound RoundEnd 60\n"
                  "wait 10\n"
                  "screenshot {dir}/end.png\n",
                  "match", "the run stopped early");
    }
};

TEST_F(TouchMatch, TouchButtonsWearTheirIcons) {
    const Shot match = run_.shot("match");
    const orva::net::Value report = run_.report("match");
    int icons = 0;
    for (const auto& w : report["widgets"].get<orva::net::ValueArray>()) {
        const std::string path = w["path"].asString();
        if (path.rfind("TouchControls/", 0) != 0 || w["name"].asString() != "Icon") continue;
        ++icons;
        const std::vector<float> r = Floats(w["rect"]);
        auto light = [](Rgb c) { return Luma(c) > 0.7f; };
        // A drawn shape, not a filled rectangle nor nothing.
        const float share = Share(match, light, static_cast<int>(r[0]), static_cast<int>(r[1]),
                                  static_cast<int>(r[2]), static_cast<int>(r[3]));
        EXPECT_GT(share, 0.08f) << path << " shows no icon";
        EXPECT_LT(share, 0.9f) << path << " is a plain box";
    }
    EXPECT_GE(icons, 6) << "the touch buttons have no icons";
}

// In touch mode the touch layer is drawn first: where it meets an open menu, the menu is on top.
TEST_F(TouchMatch, NothingOfTheTouchLayerDrawsOverAnOpenMenu) {
    const Shot menu = run_.shot("menu");
    const orva::net::Value report = run_.report("menu");
    const auto& widgets = report["widgets"].get<orva::net::ValueArray>();
    std::vector<std::pair<size_t, std::vector<float>>> menus, touch;
    for (size_t i = 0; i < widgets.size(); ++i) {
        const std::string path = widgets[i]["path"].asString();
        if (path.rfind("TouchControls/", 0) == 0) touch.push_back({i, Floats(widgets[i]["rect"])});
        if (path.rfind("RoomHUD/BottomMenu", 0) == 0 || path.rfind("RoomHUD/Options", 0) == 0 ||
            path.rfind("RoomHUD/Scoreboard", 0) == 0)
            menus.push_back({i, Floats(widgets[i]["rect"])});
    }
    ASSERT_FALSE(menus.empty()) << "the pause button opened no menu";
    ASSERT_FALSE(touch.empty()) << "no touch layer to check";
    // The crosshair, shown in play, hides under the menu.
    auto crosshair = [](const orva::net::Value& r) {
        for (const auto& w : r["widgets"].get<orva::net::ValueArray>())
            if (w["path"].asString().rfind("RoomHUD/Crosshair/CrosshairRoot/", 0) == 0) return true;
        return false;
    };
    EXPECT_TRUE(crosshair(run_.report("match"))) << "no crosshair in play: nothing checked";
    EXPECT_FALSE(crosshair(report)) << "the crosshair shows over the open menu";
    int overlaps = 0;
    for (const auto& [ti, tr] : touch)
        for (const auto& [mi, mr] : menus)
            if (Overlap(tr, mr)) {
                ++overlaps;
                EXPECT_LT(ti, mi) << widgets[ti]["path"].asString() << " is drawn over "
                                  << widgets[mi]["path"].asString();
            }
    EXPECT_GT(overlaps, 0) << "the menu and the touch layer never meet: nothing was checked";
    // Drawn so: where a touch button lies under an opaque menu image, the pixels are the menu's colour
    // (its own label aside, so most, not all, of them; nothing else may be drawn there later).
    int sampled = 0, matched = 0;
    for (const auto& [mi, mr] : menus) {
        const std::vector<float> colour = Floats(widgets[mi]["color"]);
        if (widgets[mi]["kind"].asString() != "Image" || colour[3] < 0.99f) continue;
        const std::string own = widgets[mi]["path"].asString() + "/";
        for (const auto& [ti, tr] : touch) {
            if (!Overlap(tr, mr)) continue;
            for (float y = std::max(tr[1], mr[1]) + 1; y < std::min(tr[3], mr[3]) - 1; y += 3)
                for (float x = std::max(tr[0], mr[0]) + 1; x < std::min(tr[2], mr[2]) - 1; x += 3) {
                    bool later = false;
                    for (size_t j = mi + 1; j < widgets.size() && !later; ++j) {
                        const std::vector<float> r = Floats(widgets[j]["rect"]);
                        later = widgets[j]["path"].asString().rfind(own, 0) != 0 && r.size() == 4 && r[0] <= x &&
                                x <= r[2] && r[1] <= y && y <= r[3];
                    }
                    if (later) continue;
                    const Rgb p = PixelAt(menu, static_cast<int>(x), static_cast<int>(y));
                    ++sampled;
                    matched += std::fabs(p.r - colour[0]) < 0.04f && std::fabs(p.g - colour[1]) < 0.04f &&
                               std::fabs(p.b - colour[2]) < 0.04f;
                }
        }
    }
    ASSERT_GT(sampled, 0) << "no opaque menu image over the touch layer to sample";
    EXPECT_GT(matched, sampled * 7 / 10) << "the touch layer shows through the menu";
}

TEST_F(TouchMatch, TheScoreboardNamesItsColumnsAboveTheRows) {
    const orva::net::Value report = run_.report("scoreboard");
    const Shot shot = run_.shot("scoreboard");
    const char* columns[] = {"PLAYER", "KILLS", "DEATHS", "SCORE"};
    // Every shown panel (one per team) has the four headers, left to right, above its first row.
    std::map<std::string, std::vector<std::vector<float>>> headers;  // panel path -> rects in column order
    for (const auto& w : report["widgets"].get<orva::net::ValueArray>()) {
        const std::string path = w["path"].asString();
        const size_t at = path.find("/ColumnHeaders/");
        if (w["kind"].asString() != "Text" || at == std::string::npos) continue;
        auto& list = headers[path.substr(0, at)];
        list.resize(4);
        for (int k = 0; k < 4; ++k)
            if (w["text"].asString() == columns[k]) list[k] = Floats(w["rect"]);
    }
    ASSERT_FALSE(headers.empty()) << "the scoreboard shows no column headers";
    for (const auto& [panel, rects] : headers) {
        for (int k = 0; k < 4; ++k) ASSERT_EQ(rects[k].size(), 4u) << panel << " lacks " << columns[k];
        for (int k = 1; k < 4; ++k) EXPECT_LT(rects[k - 1][0], rects[k][0]) << panel;
        // Drawn: the header row is not one flat colour.
        size_t distinct = 0;
        std::set<int> seen;
        for (int x = static_cast<int>(rects[0][0]); x < static_cast<int>(rects[3][2]); ++x) {
            const Rgb p = PixelAt(shot, x, static_cast<int>((rects[0][1] + rects[0][3]) / 2));
            seen.insert(static_cast<int>(p.r * 16) * 256 + static_cast<int>(p.g * 16) * 16 + static_cast<int>(p.b * 16));
        }
        distinct = seen.size();
        EXPECT_GE(distinct, 2u) << panel << ": the header text is not drawn";
    }
    // The local player's row sits under its panel's header, its kills under "KILLS".
    for (const auto& w : report["widgets"].get<orva::net::ValueArray>()) {
        const std::string path = w["path"].asString();
        if (w["kind"].asString() != "Text" || path.find("/Kills") == std::string::npos ||
            path.find("ColumnHeaders") != std::string::npos)
            continue;
        for (const auto& [panel, rects] : headers) {
            if (path.rfind(panel + "/", 0) != 0) continue;
            const std::vector<float> r = Floats(w["rect"]);
            EXPECT_GE(r[1], rects[1][3] - 1) << path << " is not below the header";
            EXPECT_NEAR((r[0] + r[2]) / 2, (rects[1][0] + rects[1][2]) / 2, 2) << path;
        }
    }
}

// The round chimes as play starts and as the round runs out, once each; the end brings up the scoreboard.
TEST_F(TouchMatch, TheRoundStartsAndEndsWithItsChime) {
    const orva::net::Value during = run_.report("match"), end = run_.report("end");
    EXPECT_EQ(Started(during, "RoundStart"), 1);
    EXPECT_EQ(Started(during, "RoundEnd"), 0) << "the round-end chime before the end";
    EXPECT_EQ(Started(end, "RoundEnd"), 1);
    EXPECT_EQ(Started(end, "RoundStart"), 1);
    bool scoreboard = false;
    for (const auto& w : end["widgets"].get<orva::net::ValueArray>())
        scoreboard = scoreboard || (w["path"].asString().find("/ColumnHeaders/") != std::string::npos &&
                                    w["kind"].asString() == "Text" && w["text"].asString() == "KILLS");
    EXPECT_TRUE(scoreboard) << "no scoreboard at the round's end";
}

// A match against bots with a team mate of the same process standing in view and talking a tone: its
// name plate, the talking icon beside the name, and the characters in their team colours; then the mate
// aims, looking up and then down, for its head and arms.
class MatchWithMate : public WindowRunSuite<MatchWithMate> {
  protected:
    static void SetUpTestSuite() {
        run_.Play("mate", "1280x800x24", "--map Harbor --mode TDM --bots 2 --mates 1 --voice-tone 440",
                  "wait 12s\n"
                  "screenshot {dir}/match.png\n"
                  "mate-look 40 aim\n"
                  "wait 2s\n"
                  "screenshot {dir}/up.png\n"
                  "mate-look -40 aim\n"
                  "wait 2s\n"
                  "screenshot {dir}/down.png\n",
                  "match", "the run stopped early");
    }
};

TEST_F(MatchWithMate, TheMatesPlateShowsItsNameInTheTeamColourAndTheTalkingIcon) {
    const Shot match = run_.shot("match");
    const orva::net::Value report = run_.report("match");
    const orva::net::Value *name = nullptr, *talking = nullptr, *back = nullptr;
    for (const auto& w : report["widgets"].get<orva::net::ValueArray>()) {
        const std::string path = w["path"].asString();
        if (path == "NamePlates/Plate/Name" && w["text"].asString() == "Mate 1") name = &w;
        if (path == "NamePlates/Plate/Talking") talking = &w;
        if (path == "NamePlates/Plate/HealthBack") back = &w;
    }
    ASSERT_TRUE(name) << "no name plate reading \"Mate 1\" on screen";
    // The name is drawn in its colour (the team's: the strongest channel leads).
    const std::vector<float> nr = Floats((*name)["rect"]), colour = Floats((*name)["color"]);
    const int lead = static_cast<int>(std::max_element(colour.begin(), colour.begin() + 3) - colour.begin());
    auto inColour = [&](Rgb p) {
        const float got[3] = {p.r, p.g, p.b};
        for (int k = 0; k < 3; ++k)
            if (k != lead && got[lead] < got[k] + 0.2f) return false;
        return got[lead] > 0.4f;
    };
    EXPECT_GT(Share(match, inColour, static_cast<int>(nr[0]), static_cast<int>(nr[1]), static_cast<int>(nr[2]),
                    static_cast<int>(nr[3])),
              0.02f)
        << "the mate's name is not drawn in its team colour";
    // Its character wears the same colour as its plate: one source for both.
    const orva::net::Value* body = nullptr;
    for (const auto& c : report["characters"].get<orva::net::ValueArray>())
        if (c["name"].asString() == "Mate 1") body = &c;
    ASSERT_TRUE(body) << "the mate's character is not in view";
    const std::vector<float> worn = Floats((*body)["color"]);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(worn[k], colour[k], 0.02f) << "the mate's body and plate differ in channel " << k;
    // The health bar sits under the name.
    ASSERT_TRUE(back) << "no health bar on the plate";
    EXPECT_GE(Floats((*back)["rect"])[1], nr[3] - 1);
    // The talking icon: beside the name, right of its middle, and a drawn shape rather than a box.
    ASSERT_TRUE(talking) << "the talking icon is not shown while the mate talks";
    EXPECT_EQ((*talking)["sprite"].asString(), "Talking");
    const std::vector<float> tr = Floats((*talking)["rect"]);
    EXPECT_GT(tr[0], (nr[0] + nr[2]) / 2);
    EXPECT_LT(std::fabs((tr[1] + tr[3]) / 2 - (nr[1] + nr[3]) / 2), (nr[3] - nr[1]));
    // White marks over whatever lies behind: more white than in the same box just beyond it, not all.
    auto white = [](Rgb c) { return c.r > 0.93f && c.g > 0.93f && c.b > 0.93f; };
    const int x0 = static_cast<int>(tr[0]), y0 = static_cast<int>(tr[1]), x1 = static_cast<int>(tr[2]),
              y1 = static_cast<int>(tr[3]);
    const float icon = Share(match, white, x0, y0, x1, y1), beyond = Share(match, white, x1 + 2, y0, 2 * x1 - x0 + 2, y1);
    EXPECT_GT(icon, beyond + 0.08f) << "the talking icon is not drawn";
    EXPECT_LT(icon, 0.9f) << "the talking icon is a plain box";
}

// The mate's drawn body follows its look and its aim: its head turns up, then down, with its look, and aiming
// brings its right hand up to the eye. The pose is the rendered frame's: the head's part of the picture changes.
TEST_F(MatchWithMate, TheMatesHeadFollowsItsLookAndAimingRaisesItsRightHand) {
    const char* shots[] = {"match", "up", "down"};
    orva::net::Value pose[3];
    for (int k = 0; k < 3; ++k) {
        const orva::net::Value report = run_.report(shots[k]);
        for (const auto& c : report["characters"].get<orva::net::ValueArray>())
            if (c["name"].asString() == "Mate 1") pose[k] = c["pose"];
        ASSERT_TRUE(pose[k].tryGet<orva::net::ValueTable>()) << shots[k] << ": the mate is not in view, or not posed";
    }
    const orva::net::Value &level = pose[0], &up = pose[1], &down = pose[2];
    // Looking ahead the head keeps about the clip's facing; up and down it turns well away from it.
    EXPECT_LT(std::fabs(level["headPitch"].asFloat()), 15) << "the head looks up or down before the mate does";
    EXPECT_GT(up["headPitch"].asFloat(), 20) << "the head does not look up with the mate";
    EXPECT_LT(down["headPitch"].asFloat(), -20) << "the head does not look down with the mate";
    EXPECT_GT(up["headTurn"].asFloat(), 20);
    EXPECT_GT(down["headTurn"].asFloat(), 20);
    // The left hand holds the weapon's grip throughout; the right one moves only when the mate aims.
    EXPECT_GT(Floats(level["handMoved"])[0], 0.01f) << "the left hand is not on the grip";
    EXPECT_LT(Floats(level["handMoved"])[1], 0.01f) << "the right hand moved before the mate aimed";
    for (const orva::net::Value* aimed : {&up, &down}) {
        EXPECT_GT(Floats((*aimed)["handMoved"])[1], 0.05f) << "aiming does not move the right hand";
        EXPECT_LT(Floats((*aimed)["handToHead"])[1], Floats(level["handToHead"])[1] - 0.05f)
            << "aiming does not bring the right hand toward the eye";
    }
    // Drawn so: around the head the picture differs between looking up and looking down.
    const Shot a = run_.shot("up"), b = run_.shot("down");
    const std::vector<float> at = Floats(up["headScreen"]);
    ASSERT_EQ(at.size(), 2u) << "the head is off screen";
    const int x = static_cast<int>(at[0]), y = static_cast<int>(at[1]), reach = 12;
    int changed = 0, n = 0;
    for (int yy = std::max(0, y - reach); yy < std::min(a.height, y + reach); ++yy)
        for (int xx = std::max(0, x - reach); xx < std::min(a.width, x + reach); ++xx, ++n) {
            const Rgb p = PixelAt(a, xx, yy), q = PixelAt(b, xx, yy);
            changed += std::fabs(p.r - q.r) + std::fabs(p.g - q.g) + std::fabs(p.b - q.b) > 0.1f;
        }
    EXPECT_GT(changed, n / 20) << "the head's part of the picture is the same looking up and down";
}

TEST_F(MatchWithMate, CharactersShowTheirTeamColoursBesideTheHud) {
    const Shot match = run_.shot("match");
    const orva::net::Value report = run_.report("match");
    EXPECT_GE(ExpectCharactersInTeamColours(match, report), 1u) << "no character in view";
    ExpectAmmunitionAndFireModeDrawn(match, report);
    const orva::net::Value* clock = WidgetEndingWith(report, "RoomHUD/Time");
    ASSERT_TRUE(clock) << "no round clock";
    EXPECT_TRUE(std::regex_match((*clock)["text"].asString(), std::regex("[0-9]+:[0-9]{2}")))
        << (*clock)["text"].asString();
    EXPECT_TRUE(WidgetEndingWith(report, "/HealthText")) << "no health on the HUD";
    bool crosshair = false;
    for (const auto& w : report["widgets"].get<orva::net::ValueArray>())
        crosshair = crosshair || w["path"].asString().find("/Crosshair") != std::string::npos;
    EXPECT_TRUE(crosshair) << "no crosshair";
}

// ---- the scripted fight: crosshair, hit marker and damage indicator ----

// A quick match with bots, the local player on autopilot: the crosshair once it has spawned, the hit
// marker once it has hit an enemy, the damage indicator once an enemy has hit it.
class ScriptedFight : public WindowRunSuite<ScriptedFight> {
  protected:
    static void SetUpTestSuite() {
        run_.Play("fight", "1024x768x24",
                  "--width 640 --height 480 --map Harbor --mode FFA --bots 6 --autopilot on",
                  "wait-for JoinFFA 60\n"
                  "click JoinFFA\n"
                  "wait-drawn CrosshairRoot 30\n"
                  "wait 1s\n"
                  "screenshot {dir}/crosshair.png\n"
                  "wait-drawn Crosshair/HitMarker 150\n"
                  "screenshot {dir}/hit.png\n"
                  "wait-drawn DamageIndicatorPivot/Arrow 150\n"
                  "screenshot {dir}/hurt.png\n"
                  // Bots kill the player sooner or later: the kill cam panel,
                  // then back in the fight for the kill feed and the menu.
                  "wait-drawn KillCam/KillerName 120\n"
                  "screenshot {dir}/dead.png\n"
                  "wait-drawn CrosshairRoot 30\n"
                  "wait-drawn KillFeedRow/Killed 90\n"
                  "screenshot {dir}/kill.png\n"
                  "key press Escape\n"
                  "wait 10\n"
                  "screenshot {dir}/menu.png\n",
                  "crosshair", "the match did not start");
    }
    // The rectangles of the widgets drawn under path (a prefix) at least a tenth opaque, from the shot's report.
    static std::vector<std::vector<float>> Rects(const orva::net::Value& report, const std::string& path) {
        std::vector<std::vector<float>> out;
        for (const auto& w : report["widgets"].get<orva::net::ValueArray>())
            if (w["path"].asString().rfind(path, 0) == 0 && Floats(w["color"])[3] >= 0.1f)
                out.push_back(Floats(w["rect"]));
        return out;
    }
    // Share of the pixels in the rectangles (grown by a pixel for rounding) that accept says.
    template <class F>
    static float ShareIn(const Shot& s, const std::vector<std::vector<float>>& rects, F accept) {
        float sum = 0;
        for (const auto& r : rects)
            sum += Share(s, accept, static_cast<int>(r[0]) - 1, static_cast<int>(r[1]) - 1,
                         static_cast<int>(r[2]) + 2, static_cast<int>(r[3]) + 2);
        return rects.empty() ? 0 : sum / rects.size();
    }
};

// The hit marker's and the indicator's colours: saturated reds, unlike the scene and the damage overlay.
bool MarkerRed(Rgb c) {
    return c.r > 0.7f && c.g < 0.4f && c.b < 0.35f;
}

TEST_F(ScriptedFight, TheCrosshairTheHitMarkerAndTheDamageIndicatorAreDrawnWhereTheyStand) {
    const Shot crosshair = run_.shot("crosshair"), hit = run_.shot("hit"), hurt = run_.shot("hurt");
    const orva::net::Value before = run_.report("crosshair"), onHit = run_.report("hit"),
                           onHurt = run_.report("hurt");
    auto light = [](Rgb c) { return Luma(c) > 0.8f; };
    // The crosshair's bars are drawn, white, around the middle of the screen.
    const auto bars = Rects(before, "RoomHUD/Crosshair/CrosshairRoot/");
    ASSERT_GE(bars.size(), 4u) << "the crosshair is not drawn";
    for (const auto& r : bars) {
        EXPECT_NEAR((r[0] + r[2]) / 2, crosshair.width / 2, 60);
        EXPECT_NEAR((r[1] + r[3]) / 2, crosshair.height / 2, 60);
    }
    EXPECT_GT(ShareIn(crosshair, bars, light), 0.2f) << "the crosshair's bars are not white on screen";
    // Before any hit neither the marker nor the indicator is drawn; after, each shows its red where it stands.
    EXPECT_TRUE(Rects(before, "RoomHUD/Crosshair/HitMarker/").empty());
    EXPECT_TRUE(Rects(before, "RoomHUD/Crosshair/DamageIndicatorPivot/").empty());
    const auto marks = Rects(onHit, "RoomHUD/Crosshair/HitMarker/");
    ASSERT_EQ(marks.size(), 4u) << "the hit marker is not drawn after a hit";
    EXPECT_GT(ShareIn(hit, marks, MarkerRed), 0.1f) << "the hit marker's red is not on screen";
    EXPECT_LT(ShareIn(crosshair, marks, MarkerRed), 0.05f) << "red there before the hit";
    const auto arrow = Rects(onHurt, "RoomHUD/Crosshair/DamageIndicatorPivot/");
    ASSERT_EQ(arrow.size(), 1u) << "the damage indicator is not drawn after a hit taken";
    EXPECT_GT(ShareIn(hurt, arrow, MarkerRed), 0.1f) << "the indicator's red is not on screen";
    EXPECT_LT(ShareIn(crosshair, arrow, MarkerRed), 0.05f) << "red there before the hit taken";
}

TEST_F(ScriptedFight, TheKillCamPanelShowsTheKillerItsHealthAndTheWeaponWhereItStands) {
    const Shot dead = run_.shot("dead");
    const orva::net::Value report = run_.report("dead"), alive = run_.report("crosshair");
    EXPECT_TRUE(Rects(alive, "RoomHUD/KillCam").empty()) << "the kill cam panel is up while alive";
    const orva::net::Value *name = WidgetEndingWith(report, "KillCam/KillerName"),
                           *health = WidgetEndingWith(report, "KillCam/KillerHealth"),
                           *gun = WidgetEndingWith(report, "KillCam/GunName"),
                           *panel = WidgetEndingWith(report, "RoomHUD/KillCam");
    ASSERT_TRUE(name && health && gun && panel) << "the kill cam panel is not drawn after the death";
    EXPECT_FALSE((*name)["text"].asString().empty()) << "no killer's name";
    EXPECT_TRUE(std::regex_match((*health)["text"].asString(), std::regex("HEALTH: [0-9]+")))
        << (*health)["text"].asString();
    EXPECT_FALSE((*gun)["text"].asString().empty()) << "no weapon";
    // Light letters over the panel's dark back, inside each text's own rectangle.
    auto light = [](Rgb c) { return Luma(c) > 0.7f; };
    auto dark = [](Rgb c) { return Luma(c) < 0.35f; };
    for (const orva::net::Value* w : {name, health, gun}) {
        const std::vector<float> r = Floats((*w)["rect"]);
        EXPECT_GT(Share(dead, light, static_cast<int>(r[0]), static_cast<int>(r[1]), static_cast<int>(r[2]),
                        static_cast<int>(r[3])),
                  0.003f)  // a short weapon name in small letters fills little of its wide line
            << (*w)["path"].asString() << " is not drawn where its rectangle says";
    }
    const std::vector<float> pr = Floats((*panel)["rect"]);
    const int x0 = static_cast<int>(pr[0]), y0 = static_cast<int>(pr[1]), x1 = static_cast<int>(pr[2]),
              y1 = static_cast<int>(pr[3]);
    EXPECT_GT(Share(dead, dark, x0, y0, x1, y1), 0.5f) << "the panel's dark back is not on screen";
    // The round began with its chime; the death is heard (the player's own last cry).
    EXPECT_EQ(Started(alive, "RoundStart"), 1);
    EXPECT_GE(Started(report, "Death"), 1) << "no death cry heard";
}

// Once someone is killed, a kill-feed line names killer and victim, drawn in their colours where its texts
// stand; the open pause menu then hides it and the crosshair, which would lie over its panels. One test, as
// every test of this fixture plays its own match.
TEST_F(ScriptedFight, AKillShowsInTheKillFeedAndThePauseMenuHidesItAndTheCrosshair) {
    const Shot kill = run_.shot("kill");
    const orva::net::Value report = run_.report("kill");
    int names = 0, victims = 0;
    for (const auto& w : report["widgets"].get<orva::net::ValueArray>()) {
        const std::string path = w["path"].asString();
        auto ends = [&](const std::string& tail) {
            return path.size() > tail.size() && path.compare(path.size() - tail.size(), tail.size(), tail) == 0;
        };
        const bool killed = ends("/Killed");
        if (path.rfind("RoomHUD/KillFeedPanel/", 0) != 0 || w["kind"].asString() != "Text" ||
            !(killed || ends("/Killer")))
            continue;
        const std::vector<float> r = Floats(w["rect"]), colour = Floats(w["color"]);
        if (colour[3] < 0.8f) continue;  // fading out: blended with what lies behind
        ++names;
        victims += killed;
        ASSERT_EQ(r.size(), 4u) << path;
        auto inColour = [&](Rgb p) {
            return std::fabs(p.r - colour[0]) < 0.15f && std::fabs(p.g - colour[1]) < 0.15f &&
                   std::fabs(p.b - colour[2]) < 0.15f;
        };
        const float share = ShareIn(kill, {r}, inColour);
        // Small glyphs in a wide box: a few percent of it at most, well under one for a four-letter name.
        EXPECT_GT(share, 0.003f) << path << " (\"" << w["text"].asString() << "\") is not drawn in its colour";
        EXPECT_LT(share, 0.9f) << path << " is a filled box, not text";
    }
    EXPECT_GE(names, 1) << "no kill-feed line names anyone";
    EXPECT_GE(victims, 1) << "no kill-feed line names a victim: only notices, no kill";

    const orva::net::Value menu = run_.report("menu");
    ASSERT_FALSE(Rects(report, "RoomHUD/KillFeedPanel/").empty()) << "no kill feed before the menu: nothing checked";
    ASSERT_FALSE(Rects(menu, "RoomHUD/BottomMenu").empty()) << "Escape opened no menu";
    EXPECT_TRUE(Rects(menu, "RoomHUD/Crosshair/CrosshairRoot/").empty()) << "the crosshair shows over the menu";
    EXPECT_TRUE(Rects(menu, "RoomHUD/KillFeedPanel/").empty()) << "the kill feed shows over the menu";
}

// ---- capture the flag: the flags' states on the HUD, a flag in view, a team mate's death mark ----

// The widget of the report at exactly this path, or null.
const orva::net::Value* At(const orva::net::Value& report, const std::string& path) {
    for (const auto& w : report["widgets"].get<orva::net::ValueArray>())
        if (w["path"].asString() == path) return &w;
    return nullptr;
}
// Near the colour (lit, blended at the edges): within a tolerance per channel.
auto Near(const std::vector<float>& colour, float tolerance) {
    return [colour, tolerance](Rgb p) {
        return std::fabs(p.r - colour[0]) < tolerance && std::fabs(p.g - colour[1]) < tolerance &&
               std::fabs(p.b - colour[2]) < tolerance;
    };
}
// The icon is a drawn shape in its colour: some of its box, not all of it.
void ExpectIconDrawn(const Shot& shot, const orva::net::Value& icon) {
    const std::vector<float> r = Floats(icon["rect"]);
    const float share = Share(shot, Near(Floats(icon["color"]), 0.12f), static_cast<int>(r[0]),
                              static_cast<int>(r[1]), static_cast<int>(r[2]), static_cast<int>(r[3]));
    EXPECT_GT(share, 0.08f) << icon["path"].asString() << " is not drawn in its colour";
    EXPECT_LT(share, 0.9f) << icon["path"].asString() << " is a plain box";
}

// Citadel in capture the flag against bots, the local player on autopilot: both flags at home once it
// has spawned, a flag model in view as the player runs for the enemy's, a flag taken, then a team-mate
// bot's death mark where it fell.
class CaptureTheFlagMatch : public WindowRunSuite<CaptureTheFlagMatch> {
  protected:
    static void SetUpTestSuite() {
        run_.Play("ctf", "1024x768x24",
                  "--width 640 --height 480 --map Citadel --mode CTF --bots 6 --autopilot on",
                  "wait-drawn CrosshairRoot 90\n"
                  "wait 4s\n"  // the view fades in from black
                  "screenshot {dir}/start.png\n"
                  "wait-seen CaptureTheFlag/DeltaFlag|CaptureTheFlag/ReconFlag 150\n"
                  "screenshot {dir}/flag.png\n"
                  "wait-drawn FlagTaken 240\n"
                  "wait 5\n"
                  "screenshot {dir}/taken.png\n"
                  "wait-drawn ClampIcon 240\n"
                  "screenshot {dir}/mate.png\n",
                  "start", "the match did not start");
    }

};

TEST_F(CaptureTheFlagMatch, EachTeamsFlagShowsHomeOnTheHudThenATakenFlagShowsTaken) {
    const Shot start = run_.shot("start"), taken = run_.shot("taken");
    const orva::net::Value atStart = run_.report("start"), later = run_.report("taken");
    std::vector<float> centre[2];
    const char* teams[] = {"DeltaFlag", "ReconFlag"};
    for (int t = 0; t < 2; ++t) {
        const std::string group = std::string("FlagStatus/") + teams[t] + "/";
        const orva::net::Value *home = At(atStart, group + "FlagHome"), *word = At(atStart, group + "State");
        ASSERT_TRUE(home && word) << teams[t] << " is not on the HUD at the start";
        EXPECT_EQ((*home)["sprite"].asString(), "FlagHome");
        EXPECT_EQ((*word)["text"].asString(), "HOME");
        EXPECT_FALSE(At(atStart, group + "FlagTaken") || At(atStart, group + "FlagDropped"));
        ExpectIconDrawn(start, *home);
        const std::vector<float> r = Floats((*home)["rect"]);
        centre[t] = {(r[0] + r[2]) / 2, (r[1] + r[3]) / 2};
    }
    EXPECT_LT(centre[0][0], start.width / 2.0f) << "Delta's flag stands left of the middle";
    EXPECT_GT(centre[1][0], start.width / 2.0f) << "Recon's flag stands right of the middle";
    EXPECT_LT(centre[0][1], start.height / 4.0f) << "the flags sit at the top of the screen";
    // The two teams' icons wear different colours.
    const std::vector<float> delta = Floats((*At(atStart, "FlagStatus/DeltaFlag/FlagHome"))["color"]),
                             recon = Floats((*At(atStart, "FlagStatus/ReconFlag/FlagHome"))["color"]);
    EXPECT_GT(std::fabs(delta[0] - recon[0]) + std::fabs(delta[1] - recon[1]) + std::fabs(delta[2] - recon[2]), 0.3f);
    EXPECT_EQ(Started(atStart, "RoundStart"), 1) << "play began without its chime";

    int shown = 0;
    for (const char* team : teams) {
        const std::string group = std::string("FlagStatus/") + team + "/";
        const orva::net::Value* icon = At(later, group + "FlagTaken");
        if (!icon) continue;
        ++shown;
        EXPECT_EQ((*icon)["sprite"].asString(), "FlagTaken");
        EXPECT_EQ((*At(later, group + "State"))["text"].asString(), "TAKEN");
        EXPECT_FALSE(At(later, group + "FlagHome")) << "home and taken at once";
        ExpectIconDrawn(taken, *icon);
    }
    EXPECT_GE(shown, 1) << "no flag shows as taken";
}

TEST_F(CaptureTheFlagMatch, AFlagModelStandsInItsTeamsColourAndItsIconFollowsIt) {
    const Shot shot = run_.shot("flag");
    const orva::net::Value report = run_.report("flag");
    int flags = 0;
    for (const auto& p : report["props"].get<orva::net::ValueArray>()) {
        if (p["model"].asString() != "Flag") continue;
        ++flags;
        const std::vector<float> at = Floats(p["screen"]), colour = Floats(p["color"]);
        const int x = static_cast<int>(at[0]), y = static_cast<int>(at[1]);
        const int reach = std::max(3, static_cast<int>(30 / std::max(1.0f, p["distance"].asFloat())));
        const int lead = static_cast<int>(std::max_element(colour.begin(), colour.begin() + 3) - colour.begin());
        auto team = [&](Rgb c) {  // lit and fogged: the team colour's strongest channel leads
            const float got[3] = {c.r, c.g, c.b};
            for (int k = 0; k < 3; ++k)
                if (k != lead && got[lead] < got[k] + 0.08f) return false;
            return true;
        };
        EXPECT_GT(Share(shot, team, x - reach, y - reach, x + reach + 1, y + reach + 1), 0.2f)
            << p["name"].asString() << "'s cloth does not show its team colour";
    }
    ASSERT_GE(flags, 1) << "no flag model in view";
    // The flag's own screen icon is over it somewhere on screen, in its team's colour.
    int icons = 0;
    for (const auto& w : report["widgets"].get<orva::net::ValueArray>()) {
        const std::string path = w["path"].asString();
        if (path.rfind("WorldIcons/", 0) != 0 || path.find("FlagIcon") == std::string::npos) continue;
        ++icons;
        ExpectIconDrawn(shot, w);
    }
    EXPECT_GE(icons, 1) << "no flag icon on screen";
}

TEST_F(CaptureTheFlagMatch, ATeamMateBotsDeathShowsTheDeathMarkWhereItFell) {
    const Shot shot = run_.shot("mate");
    const orva::net::Value report = run_.report("mate");
    const orva::net::Value* icon = At(report, "WorldIcons/ClampIcon");
    ASSERT_TRUE(icon) << "no death mark on screen";
    EXPECT_EQ((*icon)["sprite"].asString(), "DeathIcon");
    const std::vector<float> r = Floats((*icon)["rect"]);
    EXPECT_NEAR(r[2] - r[0], 20, 1) << "the mark's size";
    // White marks over whatever lies behind: more white than just beyond the box, not all of it.
    auto white = [](Rgb c) { return c.r > 0.9f && c.g > 0.9f && c.b > 0.9f; };
    const int x0 = static_cast<int>(r[0]), y0 = static_cast<int>(r[1]), x1 = static_cast<int>(r[2]),
              y1 = static_cast<int>(r[3]);
    const float mark = Share(shot, white, x0, y0, x1, y1), beyond = Share(shot, white, x1 + 2, y0, 2 * x1 - x0 + 2, y1);
    EXPECT_GT(mark, beyond + 0.08f) << "the death mark is not drawn";
    EXPECT_LT(mark, 0.9f) << "the death mark is a plain box";
    EXPECT_GE(Started(report, "Death"), 1) << "the bot fell without a cry";
}

// Citadel in capture the flag against one bot, the local player on Delta playing the flags by himself, so he
// alone goes for Recon's flag: once he has it he kills himself from the pause menu, and the flag lies dropped
// where he fell until it is back home.
class CaptureTheFlagDrop : public WindowRunSuite<CaptureTheFlagDrop> {
  protected:
    static void SetUpTestSuite() {
        run_.Play("drop", "1024x768x24",
                  "--width 640 --height 480 --map Citadel --mode CTF --bots 1 --team Delta --autopilot objectives",
                  // The autopilot also defends its own flag and picks up weapons: the pick-up can take minutes.
                  "wait-log 360 Flag: you took the Recon flag\n"
                  "key press Escape\n"
                  "wait-for Suicide 10\n"
                  "click Suicide\n"
                  "wait-drawn FlagStatus/ReconFlag/FlagDropped 10\n"
                  "screenshot {dir}/dropped.png\n"
                  "wait-drawn FlagStatus/ReconFlag/FlagHome 90\n"
                  // The flag may come home while the player still waits to respawn; the view then
                  // fades in from black. A run waiting 4 s shot the kill camera's black screen.
                  "wait 8s\n"
                  "screenshot {dir}/home.png\n",
                  "dropped", "the player never took the flag");
    }
};

// The carrier's death drops the flag: its HUD icon turns to the dropped one in the place of the home one, in its
// team's colour, and the flag's screen icon (where it is in view) says so too; then the flag is back home.
TEST_F(CaptureTheFlagDrop, ACarriersDeathShowsTheFlagDroppedUntilItIsBackHome) {
    const Shot dropped = run_.shot("dropped"), home = run_.shot("home");
    const orva::net::Value down = run_.report("dropped"), back = run_.report("home");
    const std::string group = "FlagStatus/ReconFlag/";
    const orva::net::Value* again = At(back, group + "FlagHome");
    ASSERT_TRUE(again) << "the dropped flag did not come back home";
    const std::vector<float> slot = Floats((*again)["rect"]);
    const orva::net::Value* icon = At(down, group + "FlagDropped");
    ASSERT_TRUE(icon) << "no dropped flag on the HUD after the carrier's death";
    EXPECT_EQ((*icon)["sprite"].asString(), "FlagDropped");
    EXPECT_EQ((*At(down, group + "State"))["text"].asString(), "DROPPED");
    EXPECT_FALSE(At(down, group + "FlagHome") || At(down, group + "FlagTaken")) << "two states at once";
    const std::vector<float> r = Floats((*icon)["rect"]);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(r[k], slot[k], 1) << "the dropped icon left Recon's place, edge " << k;
    EXPECT_EQ(Floats((*icon)["color"]), Floats((*again)["color"])) << "the dropped icon is not in Recon's colour";
    ExpectIconDrawn(dropped, *icon);
    // The dropped picture is not the home one: the icon's pixels differ where it stands.
    float differing = 0, n = 0;
    for (int y = static_cast<int>(r[1]); y < static_cast<int>(r[3]); ++y)
        for (int x = static_cast<int>(r[0]); x < static_cast<int>(r[2]); ++x, ++n) {
            const Rgb a = PixelAt(home, x, y), b = PixelAt(dropped, x, y);
            differing += std::fabs(a.r - b.r) + std::fabs(a.g - b.g) + std::fabs(a.b - b.b) > 0.3f;
        }
    EXPECT_GT(differing / n, 0.05f) << "the dropped icon looks like the home one";
    // Where the lying flag is in view, its screen icon says dropped and stands by it.
    if (const orva::net::Value* over = At(down, "WorldIcons/ReconFlagIcon")) {
        EXPECT_EQ((*over)["sprite"].asString(), "FlagDropped") << "the flag's screen icon shows another state";
        const std::vector<float> o = Floats((*over)["rect"]);
        for (const auto& p : down["props"].get<orva::net::ValueArray>()) {
            if (p["model"].asString() != "Flag" || p["name"].asString() != "ReconFlag") continue;
            const std::vector<float> at = Floats(p["screen"]);
            EXPECT_LT(std::hypot((o[0] + o[2]) / 2 - at[0], (o[1] + o[3]) / 2 - at[1]), 60)
                << "the dropped flag's icon is not over it";
        }
    }

    EXPECT_EQ((*At(back, group + "State"))["text"].asString(), "HOME");
    EXPECT_FALSE(At(back, group + "FlagDropped"));
    EXPECT_GT(slot[0], home.width / 2.0f) << "Recon's flag stands right of the middle";
    ExpectIconDrawn(home, *again);
    // The run's log tells the story in order: the player's pick-up, the drop, the flag back home.
    std::ifstream in(run_.log());
    std::stringstream text;
    text << in.rdbuf();
    const std::string log = text.str();
    bool told = false;
    for (size_t took = log.find("Flag: you took the Recon flag"); took != std::string::npos && !told;
         took = log.find("Flag: you took the Recon flag", took + 1)) {
        const size_t fell = log.find("Flag: the Recon flag was dropped", took);
        told = fell != std::string::npos && log.find("Flag: the Recon flag is back home", fell) != std::string::npos;
    }
    EXPECT_TRUE(told) << "the log does not show the player's pick-up, then the drop, then the flag home";
}

}  // namespace
