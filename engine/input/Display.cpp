/*
 * Holds one world's screen size and quality level for others to poll; no callback is made, so
 * watchers detect a size change by comparing resolutionVersion_.
 */
#include "engine/input/Display.h"

#include "engine/core/World.h"

namespace orva::engine {

Display& Display::Of(World& world) {
    return world.Static<Display>();
}

Display& Display::Current() {
    return WorldStatic<Display>::Get();
}

void Display::SetResolution(int width, int height) {
    if (width < 1 || height < 1) {
        Log::Error("Screen size refused: " + std::to_string(width) + "x" + std::to_string(height));
        return;
    }
    // Setting the same size again leaves the version alone.
    if (width == width_ && height == height_) return;
    width_ = width, height_ = height;
    ++resolutionVersion_;
}

void Display::setQualityNames(std::vector<std::string> names) {
    qualityNames_ = std::move(names);
    // Keeps at least one name so the clamps have a level 0 to land on; cutting six names to two
    // turns level 3 into 1.
    if (qualityNames_.empty()) qualityNames_.push_back("Default");
    if (qualityLevel_ >= static_cast<int>(qualityNames_.size()))
        qualityLevel_ = static_cast<int>(qualityNames_.size()) - 1;
}

void Display::SetQualityLevel(int level, bool applyExpensiveChanges) {
    int last = static_cast<int>(qualityNames_.size()) - 1;
    qualityLevel_ = level < 0 ? 0 : (level > last ? last : level);
    lastExpensive_ = applyExpensiveChanges;
}

}  // namespace orva::engine
