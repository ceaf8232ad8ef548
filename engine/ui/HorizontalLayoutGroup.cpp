/*
 * Registers the row layout with reflection; its base class does all the arranging.
 */
#include "engine/ui/HorizontalLayoutGroup.h"

#include "engine/reflect/Registry.h"

namespace orva::engine::ui {

void HorizontalLayoutGroup::Bind() {
    reflect::Register<HorizontalLayoutGroup>("HorizontalLayoutGroup").base<HorizontalOrVerticalLayoutGroup>();
}

}  // namespace orva::engine::ui
