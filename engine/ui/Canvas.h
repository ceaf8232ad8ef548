// Canvas.h -- the root of a widget tree, scaled from a reference resolution.
#pragma once

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Vector2.h"
#include "engine/ui/RectTransform.h"

namespace orva::engine::ui {

enum class RenderMode { ScreenSpaceOverlay, ScreenSpaceCamera, WorldSpace };
enum class ScaleMode { ConstantPixelSize, ScaleWithScreenSize };

// On an object with a RectTransform. A root canvas covers the screen: its rectangle is the screen
// size divided by the scale factor and its world space is screen pixels (origin lower-left).
class Canvas : public Component {
  public:
    static void Bind();
    RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
    int sortingOrder = 0;  // higher draws on top and is hit first
    ScaleMode scaleMode = ScaleMode::ScaleWithScreenSize;
    Vector2 referenceResolution{800, 600};
    float matchWidthOrHeight = 0;  // 0 matches width, 1 height, in between blends (logarithmically)
    float constantScaleFactor = 1;
    bool touchOnly = false;  // drawn and hit only while the world plays with touches (on-screen controls)

    RectTransform* rectTransform() const;
    bool isRootCanvas() const;
    Canvas* rootCanvas() const;
    float scaleFactor() const { return scaleFactor_; }
    // Fits the root rectangle to a screen of that size (done every UI step; cheap when unchanged).
    void FitToScreen(int width, int height);

    void OnEnable() override;
    void OnDisable() override;

  private:
    float scaleFactor_ = 1;
};

// Enabled root canvases of a world, by sorting order then age; touch-only ones only on a touch screen.
std::vector<Canvas*> ActiveRootCanvases(World& world);

// Creates an object with a RectTransform (a widget object) under parent (nullptr: a root).
GameObject* CreateUiObject(World& world, std::string name, Transform* parent = nullptr);

}  // namespace orva::engine::ui
