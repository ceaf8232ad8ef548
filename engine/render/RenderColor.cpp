/*
 * Registers RenderColor with reflection, naming its Component base and its color field.
 */
#include "engine/render/RenderColor.h"

#include "engine/reflect/Registry.h"

namespace orva::engine {

void RenderColor::Bind() {
    reflect::Register<RenderColor>("RenderColor").base<Component>().field("color", &RenderColor::color);
}

}  // namespace orva::engine
