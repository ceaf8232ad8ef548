#include "engine/ui/DropdownItem.h"

#include "engine/reflect/Registry.h"

namespace orva::engine::ui {

void DropdownItem::OnPointerClick(PointerEventData& e) {
    Dropdown* d = owner.get();
    if (e.button != 0 || !d) return;
    int chosen = index;
    d->Hide();  // destroys this item: touch nothing of it afterwards
    if (chosen >= 0) d->setValue(chosen);
}

void DropdownItem::Bind() {
    reflect::Register<DropdownItem>("DropdownItem").base<Component>().field("index", &DropdownItem::index);
}

}  // namespace orva::engine::ui
