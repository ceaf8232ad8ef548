// UiGeometry.h -- textured, coloured triangles in screen pixels for a world's canvases: images (with
// fill) and texts (glyphs of the UI font as engine/ui lays them out), honouring groups, active state
// and masks.
#pragma once

#include <string_view>
#include <vector>

#include "engine/core/Color.h"
#include "engine/core/Vector2.h"
#include "engine/ui/Image.h"

namespace orva::engine {

class World;
namespace ui {
class Image;
class Text;
}  // namespace ui

struct UiVertex {
    Vector2 position;  // screen pixels, origin lower-left
    Vector2 uv;        // into the font atlas (ui::Font::Shared().atlas()); shapes use its solid texel
    Color color;
    float page = 0;  // 0: the font atlas (coverage); n: UiSprites page n - 1 (colour, tinted)
};

// Appends every root canvas of the world in drawing order (lowest sorting order first; within a
// canvas, parents before children in sibling order). Nothing fully transparent is emitted.
void BuildUiGeometry(World& world, std::vector<UiVertex>& out);
void AppendImage(const ui::Image& image, std::vector<UiVertex>& out);
void AppendText(const ui::Text& text, std::vector<UiVertex>& out);

// Width in pixels the UI font gives a line of plain text at a font size.
float TextLineWidth(std::string_view line, float fontSize);

}  // namespace orva::engine
