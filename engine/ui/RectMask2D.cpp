/*
 * Registers the mask with reflection; the component holds no data of its own.
 */
#include "engine/ui/RectMask2D.h"

#include "engine/reflect/Registry.h"

namespace orva::engine::ui {

void RectMask2D::Bind() {
    reflect::Register<RectMask2D>("RectMask2D").base<Component>();
}

}  // namespace orva::engine::ui
