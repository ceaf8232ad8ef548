// ShotReport.h -- what a screenshot shows, as JSON beside it, so a test can check pixels against it:
// each drawn widget's screen rectangle in drawing order, and the characters the camera sees with
// their team colours and where they stand on the screen.
#pragma once

#include <string>

namespace orva::engine {
class World;
struct DrawList;
}  // namespace orva::engine

namespace orva::front {

// Rectangles are [left, top, right, bottom] in pixels from the top-left corner.
std::string DescribeFrame(engine::World& world, const engine::DrawList& view, int width, int height);

}  // namespace orva::front
