/*
 * Enters the widget library into the reflection registry, so that scene data can name its types,
 * fields and methods. RegisterUiTypes is the entry point: enums and plain records are described
 * here, while each widget class describes itself in its own static Bind. A new widget has to be
 * added to the list by hand, since nothing here finds classes by itself.
 */
#include "engine/ui/UiTypes.h"

#include "engine/reflect/Registry.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/ContentSizeFitter.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/DropdownItem.h"
#include "engine/ui/GridLayoutGroup.h"
#include "engine/ui/HorizontalLayoutGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/LayoutElement.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/ToggleGroup.h"
#include "engine/ui/VerticalLayoutGroup.h"

namespace orva::engine::ui {

namespace {

// Gives each enum a table of names and numbers. The names are plain strings, so renaming an
// enumerator in C++ leaves the name in the table as it was, and a new enumerator calls for an
// entry here as well.
void RegisterEnums() {
    using reflect::Register;
    Register<RenderMode>("RenderMode")
        .values({{"ScreenSpaceOverlay", 0}, {"ScreenSpaceCamera", 1}, {"WorldSpace", 2}});
    Register<ScaleMode>("ScaleMode").values({{"ConstantPixelSize", 0}, {"ScaleWithScreenSize", 1}});
    // Numbered row by row, three to a row: row * 3 + column, both counted from 0, so MiddleRight
    // is 1 * 3 + 2 = 5.
    Register<TextAnchor>("TextAnchor")
        .values({{"UpperLeft", 0},
                 {"UpperCenter", 1},
                 {"UpperRight", 2},
                 {"MiddleLeft", 3},
                 {"MiddleCenter", 4},
                 {"MiddleRight", 5},
                 {"LowerLeft", 6},
                 {"LowerCenter", 7},
                 {"LowerRight", 8}});
    Register<HorizontalWrapMode>("HorizontalWrapMode").values({{"Wrap", 0}, {"Overflow", 1}});
    Register<VerticalWrapMode>("VerticalWrapMode").values({{"Truncate", 0}, {"Overflow", 1}});
    Register<ImageType>("ImageType").values({{"Simple", 0}, {"Sliced", 1}, {"Tiled", 2}, {"Filled", 3}});
    // The numbers are positions in the list, not angles: Radial90 is 2 and Radial360 is 4.
    Register<FillMethod>("FillMethod")
        .values({{"Horizontal", 0}, {"Vertical", 1}, {"Radial90", 2}, {"Radial180", 3}, {"Radial360", 4}});
    Register<SliderDirection>("SliderDirection")
        .values({{"LeftToRight", 0}, {"RightToLeft", 1}, {"BottomToTop", 2}, {"TopToBottom", 3}});
    Register<ContentType>("ContentType")
        .values({{"Standard", 0},
                 {"Autocorrected", 1},
                 {"IntegerNumber", 2},
                 {"DecimalNumber", 3},
                 {"Alphanumeric", 4},
                 {"Name", 5},
                 {"EmailAddress", 6},
                 {"Password", 7},
                 {"Pin", 8}});
    Register<LineType>("LineType")
        .values({{"SingleLine", 0}, {"MultiLineSubmit", 1}, {"MultiLineNewline", 2}});
    Register<GridConstraint>("GridConstraint")
        .values({{"Flexible", 0}, {"FixedColumnCount", 1}, {"FixedRowCount", 2}});
    Register<SelectionTransition>("SelectionTransition").values({{"None", 0}, {"ColorTint", 1}});
    Register<FitMode>("FitMode").values({{"Unconstrained", 0}, {"PreferredSize", 1}});
}

void RegisterRecords() {
    using reflect::Register;
    // The element type of a UiEvent in scene data: the event's TypeTraits read and write a list of
    // these records, so a field left out here would not travel with the event.
    Register<PersistentCall>("PersistentCall")
        .field("target", &PersistentCall::target)
        .field("component", &PersistentCall::component)
        .field("method", &PersistentCall::method)
        .field("argument", &PersistentCall::argument)
        .field("dynamic", &PersistentCall::dynamic);
    Register<DropdownOption>("DropdownOption")
        .field("text", &DropdownOption::text)
        .field("image", &DropdownOption::image);
    Register<ColorBlock>("ColorBlock")
        .field("normalColor", &ColorBlock::normalColor)
        .field("highlightedColor", &ColorBlock::highlightedColor)
        .field("pressedColor", &ColorBlock::pressedColor)
        .field("selectedColor", &ColorBlock::selectedColor)
        .field("disabledColor", &ColorBlock::disabledColor)
        .field("colorMultiplier", &ColorBlock::colorMultiplier)
        .field("fadeDuration", &ColorBlock::fadeDuration);
    Register<Padding>("Padding")
        .field("left", &Padding::left)
        .field("right", &Padding::right)
        .field("top", &Padding::top)
        .field("bottom", &Padding::bottom);
}

}  // namespace

// The work sits in the initialiser of a function-local static, which C++ runs once even when
// several threads arrive together; later calls return at once. No Bind may call this function, as
// entering the initialiser again from within itself is undefined behaviour.
void RegisterUiTypes() {
    static const bool once = [] {
        RegisterEnums();
        RegisterRecords();
        // A base is bound before the types that name it, as with HorizontalOrVerticalLayoutGroup
        // before VerticalLayoutGroup and Selectable before Toggle. Keep to that order when adding
        // a widget.
        RectTransform::Bind();
        Canvas::Bind();
        CanvasGroup::Bind();
        LayoutElement::Bind();
        LayoutGroup::Bind();
        HorizontalOrVerticalLayoutGroup::Bind();
        VerticalLayoutGroup::Bind();
        HorizontalLayoutGroup::Bind();
        GridLayoutGroup::Bind();
        ContentSizeFitter::Bind();
        RectMask2D::Bind();
        ScrollRect::Bind();
        Graphic::Bind();
        Image::Bind();
        Text::Bind();
        Selectable::Bind();
        Button::Bind();
        ToggleGroup::Bind();
        Toggle::Bind();
        Slider::Bind();
        Dropdown::Bind();
        DropdownItem::Bind();
        InputField::Bind();
        return true;
    }();
    (void)once;
}

}  // namespace orva::engine::ui
