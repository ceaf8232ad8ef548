// DrawList.h -- what a renderer draws for the UI this frame: every visible graphic in draw order with
// its screen corners, colour, clip rectangle and the widget itself (text runs, image fill).
#pragma once

#include <optional>
#include <vector>

#include "engine/core/Color.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"

namespace orva::engine {
class World;
}

namespace orva::engine::ui {

class Graphic;
class Image;
class Text;

struct UiDrawItem {
    const Graphic* graphic = nullptr;
    const Image* image = nullptr;  // one of these two, or neither for a plain graphic
    const Text* text = nullptr;
    Vector2 corners[4];          // screen pixels: lower-left, upper-left, upper-right, lower-right
    Color color;                 // colour x renderer tint x canvas-group alpha
    std::optional<Rect> clip{};  // screen rectangle of the enclosing masks, when there are any
    int canvasSortingOrder = 0;
};

// Screen-space canvases by sorting order, each depth-first (later siblings on top). Fully
// transparent graphics and ones clipped away entirely are left out.
std::vector<UiDrawItem> CollectDrawList(World& world);

}  // namespace orva::engine::ui
