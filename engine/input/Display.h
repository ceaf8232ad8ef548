// Display.h -- screen size, quality levels, anisotropic filtering and target frame rate of a world.
#pragma once

#include <string>
#include <vector>

namespace orva::engine {

class World;

enum class AnisotropicFiltering { Disable = 0, Enable = 1, ForceEnable = 2 };

// One per world; the front end sets the screen size, the game reads and changes the rest.
class Display {
  public:
    static Display& Of(World& world);
    static Display& Current();

    int screenWidth() const { return width_; }
    int screenHeight() const { return height_; }
    float dpi() const { return dpi_; }
    // Sizes below 1 pixel are refused.
    void SetResolution(int width, int height);
    void setDpi(float dpi) { dpi_ = dpi; }
    // Bumped on every size change; canvases compare against their copy.
    int resolutionVersion() const { return resolutionVersion_; }

    // ---- quality levels ----
    const std::vector<std::string>& qualityNames() const { return qualityNames_; }
    void setQualityNames(std::vector<std::string> names);
    int qualityLevel() const { return qualityLevel_; }
    // Clamped to the known levels; applyExpensiveChanges is recorded for the renderer.
    void SetQualityLevel(int level, bool applyExpensiveChanges = true);
    bool lastQualityChangeExpensive() const { return lastExpensive_; }

    AnisotropicFiltering anisotropicFiltering() const { return aniso_; }
    void setAnisotropicFiltering(AnisotropicFiltering a) { aniso_ = a; }

    // -1 or 0: as fast as the platform allows.
    int targetFrameRate() const { return targetFrameRate_; }
    void setTargetFrameRate(int fps) { targetFrameRate_ = fps; }

  private:
    int width_ = 1280, height_ = 720;
    float dpi_ = 160;
    int resolutionVersion_ = 1;
    std::vector<std::string> qualityNames_{"Very Low", "Low", "Medium", "High", "Very High", "Ultra"};
    int qualityLevel_ = 3;
    bool lastExpensive_ = false;
    AnisotropicFiltering aniso_ = AnisotropicFiltering::Enable;
    int targetFrameRate_ = -1;
};

}  // namespace orva::engine
