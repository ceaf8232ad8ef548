// RenderColor.h -- the colour of the shapes drawn for the colliders on its object.
#pragma once

#include "engine/core/Color.h"
#include "engine/core/Component.h"

namespace orva::engine {

// Colour of the shapes drawn for the colliders on its object (otherwise picked from tag and layer);
// it also makes the object's trigger volumes visible.
class RenderColor : public Component {
  public:
    static void Bind();
    Color color = Color::white();
};

}  // namespace orva::engine
