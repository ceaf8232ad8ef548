/*
 * Registers the vertical layout group under its base, adding no fields of its own.
 */
#include "engine/ui/VerticalLayoutGroup.h"

#include "engine/reflect/Registry.h"

namespace orva::engine::ui {

void VerticalLayoutGroup::Bind() {
    reflect::Register<VerticalLayoutGroup>("VerticalLayoutGroup").base<HorizontalOrVerticalLayoutGroup>();
}

}  // namespace orva::engine::ui
