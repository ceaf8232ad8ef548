#include "engine/ui/UiTypes.h"

#include "engine/input/KeyCode.h"
#include "engine/reflect/Registry.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/InputField.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"

namespace orva::engine::ui {

namespace {

void RegisterEnums() {
    using reflect::Register;
    Register<RenderMode>("RenderMode")
        .values({{"ScreenSpaceOverlay", 0}, {"ScreenSpaceCamera", 1}, {"WorldSpace", 2}});
    Register<ScaleMode>("ScaleMode").values({{"ConstantPixelSize", 0}, {"ScaleWithScreenSize", 1}});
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

struct UiTypeRegistrar {
    static void RegisterLayoutTypes() {
        using reflect::Register;
        Register<RectTransform>("RectTransform")
            .base<Transform>()
            .field("anchorMin", &RectTransform::anchorMin_)
            .field("anchorMax", &RectTransform::anchorMax_)
            .field("pivot", &RectTransform::pivot_)
            .field("sizeDelta", &RectTransform::sizeDelta_)
            .field("anchoredPosition", &RectTransform::anchoredPosition_);
        Register<Canvas>("Canvas")
            .base<Component>()
            .field("renderMode", &Canvas::renderMode)
            .field("sortingOrder", &Canvas::sortingOrder)
            .field("scaleMode", &Canvas::scaleMode)
            .field("referenceResolution", &Canvas::referenceResolution)
            .field("matchWidthOrHeight", &Canvas::matchWidthOrHeight)
            .field("constantScaleFactor", &Canvas::constantScaleFactor)
            .field("touchOnly", &Canvas::touchOnly);
        Register<CanvasGroup>("CanvasGroup")
            .base<Component>()
            .field("alpha", &CanvasGroup::alpha)
            .field("interactable", &CanvasGroup::interactable)
            .field("blocksRaycasts", &CanvasGroup::blocksRaycasts)
            .field("ignoreParentGroups", &CanvasGroup::ignoreParentGroups);
        Register<LayoutElement>("LayoutElement")
            .base<Component>()
            .field("preferredWidth", &LayoutElement::preferredWidth)
            .field("preferredHeight", &LayoutElement::preferredHeight)
            .field("ignoreLayout", &LayoutElement::ignoreLayout);
        Register<LayoutGroup>("LayoutGroup")
            .base<Component>()
            .field("padding", &LayoutGroup::padding)
            .field("childAlignment", &LayoutGroup::childAlignment);
        Register<HorizontalOrVerticalLayoutGroup>("HorizontalOrVerticalLayoutGroup")
            .base<LayoutGroup>()
            .field("spacing", &HorizontalOrVerticalLayoutGroup::spacing)
            .field("childControlWidth", &HorizontalOrVerticalLayoutGroup::childControlWidth)
            .field("childControlHeight", &HorizontalOrVerticalLayoutGroup::childControlHeight);
        Register<VerticalLayoutGroup>("VerticalLayoutGroup").base<HorizontalOrVerticalLayoutGroup>();
        Register<HorizontalLayoutGroup>("HorizontalLayoutGroup").base<HorizontalOrVerticalLayoutGroup>();
        Register<GridLayoutGroup>("GridLayoutGroup")
            .base<LayoutGroup>()
            .field("cellSize", &GridLayoutGroup::cellSize)
            .field("spacing", &GridLayoutGroup::spacing)
            .field("constraint", &GridLayoutGroup::constraint)
            .field("constraintCount", &GridLayoutGroup::constraintCount);
        Register<ContentSizeFitter>("ContentSizeFitter")
            .base<Component>()
            .field("horizontalFit", &ContentSizeFitter::horizontalFit)
            .field("verticalFit", &ContentSizeFitter::verticalFit);
        Register<RectMask2D>("RectMask2D").base<Component>();
        Register<ScrollRect>("ScrollRect")
            .base<Component>()
            .field("content", &ScrollRect::content)
            .field("viewport", &ScrollRect::viewport)
            .field("horizontal", &ScrollRect::horizontal)
            .field("vertical", &ScrollRect::vertical)
            .field("scrollSensitivity", &ScrollRect::scrollSensitivity)
            .field("onValueChanged", &ScrollRect::onValueChanged);
    }

    static void RegisterGraphics() {
        using reflect::Register;
        Register<Graphic>("Graphic")
            .base<Component>()
            .field("color", &Graphic::color)
            .field("raycastTarget", &Graphic::raycastTarget);
        Register<Image>("Image")
            .base<Graphic>()
            .field("sprite", &Image::sprite)
            .field("type", &Image::type)
            .field("fillMethod", &Image::fillMethod)
            .field("fillAmount", &Image::fillAmount_)
            .field("fillOrigin", &Image::fillOrigin)
            .field("fillClockwise", &Image::fillClockwise)
            .field("preserveAspect", &Image::preserveAspect);
        Register<Text>("Text")
            .base<Graphic>()
            .field("text", &Text::text_)
            .field("fontSize", &Text::fontSize)
            .field("alignment", &Text::alignment)
            .field("supportRichText", &Text::supportRichText)
            .field("font", &Text::font)
            .field("horizontalOverflow", &Text::horizontalOverflow)
            .field("verticalOverflow", &Text::verticalOverflow)
            .field("resizeTextForBestFit", &Text::resizeTextForBestFit)
            .field("resizeTextMinSize", &Text::resizeTextMinSize)
            .field("resizeTextMaxSize", &Text::resizeTextMaxSize);
    }

    static void RegisterSelectables() {
        using reflect::Register;
        Register<Selectable>("Selectable")
            .base<Component>()
            .field("interactable", &Selectable::interactable)
            .field("targetGraphic", &Selectable::targetGraphic)
            .field("transition", &Selectable::transition)
            .field("colors", &Selectable::colors)
            .method("Select", &Selectable::Select);
        Register<Button>("Button")
            .base<Selectable>()
            .field("onClick", &Button::onClick)
            .method("Press", &Button::Press);
        Register<ToggleGroup>("ToggleGroup")
            .base<Component>()
            .field("allowSwitchOff", &ToggleGroup::allowSwitchOff);
        Register<Toggle>("Toggle")
            .base<Selectable>()
            .field("isOn", &Toggle::isOn_)
            .field("group", &Toggle::group_)
            .field("graphic", &Toggle::graphic)
            .field("onValueChanged", &Toggle::onValueChanged)
            .method("SetIsOn", &Toggle::setIsOn);
        Register<Slider>("Slider")
            .base<Selectable>()
            .field("minValue", &Slider::minValue)
            .field("maxValue", &Slider::maxValue)
            .field("wholeNumbers", &Slider::wholeNumbers)
            .field("value", &Slider::value_)
            .field("direction", &Slider::direction)
            .field("fillRect", &Slider::fillRect)
            .field("handleRect", &Slider::handleRect)
            .field("valueText", &Slider::valueText)
            .field("valueTextScale", &Slider::valueTextScale)
            .field("valueTextDecimals", &Slider::valueTextDecimals)
            .field("valueTextSuffix", &Slider::valueTextSuffix)
            .field("onValueChanged", &Slider::onValueChanged)
            .method("SetValue", &Slider::setValue);
        Register<Dropdown>("Dropdown")
            .base<Selectable>()
            .field("options", &Dropdown::options)
            .field("value", &Dropdown::value_)
            .field("captionText", &Dropdown::captionText)
            .field("itemHeight", &Dropdown::itemHeight)
            .field("onValueChanged", &Dropdown::onValueChanged)
            .method("SetValue", &Dropdown::setValue)
            .method("Show", &Dropdown::Show)
            .method("Hide", &Dropdown::Hide);
        Register<DropdownItem>("DropdownItem").base<Component>().field("index", &DropdownItem::index);
        Register<InputField>("InputField")
            .base<Selectable>()
            .field("text", &InputField::text_)
            .field("characterLimit", &InputField::characterLimit)
            .field("contentType", &InputField::contentType)
            .field("lineType", &InputField::lineType)
            .field("readOnly", &InputField::readOnly)
            .field("textComponent", &InputField::textComponent)
            .field("placeholder", &InputField::placeholder)
            .field("onValueChanged", &InputField::onValueChanged)
            .field("onEndEdit", &InputField::onEndEdit)
            .field("onSubmit", &InputField::onSubmit)
            .method("SetText", &InputField::setText)
            .method("ActivateInputField", &InputField::ActivateInputField)
            .method("DeactivateInputField", &InputField::DeactivateInputField);
    }
};

void RegisterUiTypes() {
    static const bool once = [] {
        RegisterInputTypes();
        RegisterEnums();
        RegisterRecords();
        UiTypeRegistrar::RegisterLayoutTypes();
        UiTypeRegistrar::RegisterGraphics();
        UiTypeRegistrar::RegisterSelectables();
        return true;
    }();
    (void)once;
}

}  // namespace orva::engine::ui
