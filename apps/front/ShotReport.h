// ShotReport.h -- what a screenshot shows, as JSON beside it, so a test can check pixels against it:
// each drawn widget's screen rectangle in drawing order, and the characters the camera sees with
// their team colours, where they stand on the screen and how their look and hand goals bend them, and how
// often each sound has started so far.
#pragma once

#include <string>

namespace orva::engine {
class GameObject;
class World;
struct DrawList;
}  // namespace orva::engine

namespace orva::front {

// Rectangles are [left, top, right, bottom] in pixels from the top-left corner.
std::string DescribeFrame(engine::World& world, const engine::DrawList& view, int width, int height);

// A model under the object shows its tinted parts (a flag's cloth) in the drawn view, unhidden.
bool ModelSeenUnder(const engine::DrawList& view, const engine::GameObject& under, int width, int height);

}  // namespace orva::front
