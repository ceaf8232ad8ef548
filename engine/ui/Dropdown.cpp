/*
 * Shows the selected option in a caption and builds the open list from plain widget objects under
 * the outermost canvas. Show creates a blocker, a list and one DropdownItem per option; a clicked
 * item calls Hide and then setValue, which ends in Set. The handles list_ and blocker_ tie the two
 * halves together, and list_ alone decides whether the dropdown counts as expanded.
 */
#include "engine/ui/Dropdown.h"

#include <algorithm>

#include "engine/core/World.h"
#include "engine/reflect/Registry.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/DropdownItem.h"
#include "engine/ui/Image.h"

namespace orva::engine::ui {

void Dropdown::Set(int v, bool notify) {
    int last = static_cast<int>(options.size()) - 1;
    // Without options last is -1; the inner max keeps the upper bound at 0, since std::clamp needs
    // ordered bounds, and the value becomes 0.
    v = std::clamp(v, 0, std::max(0, last));
    // An unchanged value still refreshes the caption, as the option texts may have changed, but
    // fires no event.
    if (v == value_) {
        RefreshShownValue();
        return;
    }
    value_ = v;
    RefreshShownValue();
    // Invoked last, so listeners find the new value and caption in place.
    if (notify) onValueChanged.Invoke(value_);
}

void Dropdown::AddOptions(const std::vector<std::string>& texts) {
    for (auto& t : texts) options.push_back({t, ""});
    RefreshShownValue();
}

void Dropdown::ClearOptions() {
    options.clear();
    value_ = 0;
    RefreshShownValue();
}

void Dropdown::RefreshShownValue() {
    if (auto* t = captionText.get())
        t->setText(value_ >= 0 && value_ < static_cast<int>(options.size()) ? options[value_].text : "");
}

void Dropdown::OnPointerClick(PointerEventData& e) {
    if (e.button != 0 || !IsInteractable()) return;
    if (isExpanded())
        Hide();
    else
        Show();
}

std::vector<GameObject*> Dropdown::items() const {
    std::vector<GameObject*> out;
    if (!list_) return out;
    for (Transform* c : list_->transform()->children()) out.push_back(c->gameObject());
    return out;
}

void Dropdown::Show() {
    if (isExpanded() || options.empty()) return;
    RectTransform* self = rectTransform();
    Canvas* canvas = nullptr;
    // Runs to the top without stopping, so the outermost enabled canvas is kept and the list is
    // not confined to a nested one.
    for (Transform* t = transform(); t; t = t->parent())
        if (auto* c = t->gameObject()->GetComponent<Canvas>(); c && c->enabled()) canvas = c;
    if (!self || !canvas || !canvas->rectTransform()) {
        world().log().Error("Dropdown " + name() + " needs a canvas above it to open");
        return;
    }
    RectTransform* root = canvas->rectTransform();
    World& w = world();

    // A full-screen blocker under the list closes it on a click anywhere else.
    GameObject* blocker = CreateUiObject(w, "Blocker", root);
    auto* brt = static_cast<RectTransform*>(blocker->transform());
    brt->StretchToParent();
    // The clear colour gives the blocker zero alpha, so CollectDrawList leaves it out.
    blocker->AddComponent<Image>()->color = Color::clear();
    // Its index stays at the default -1, which makes a click close the list without choosing.
    auto* bi = blocker->AddComponent<DropdownItem>();
    bi->owner = this;
    blocker_ = blocker;

    Vector2 corners[4];
    self->GetWorldCorners(corners);
    float scale = canvas->scaleFactor();
    // Corners are screen pixels while sizes are canvas units: a 320 pixel wide control at scale 2
    // needs a width of 160.
    float width = Vector2::Distance(corners[0], corners[3]) / scale;
    GameObject* list = CreateUiObject(w, "Dropdown List", root);
    auto* lrt = static_cast<RectTransform*>(list->transform());
    // With the pivot at its upper-left, placing the list at the control's lower-left corner makes
    // it hang below.
    lrt->setPivot({0, 1});
    lrt->setSizeDelta({width, itemHeight * static_cast<float>(options.size())});
    lrt->setPosition({corners[0].x, corners[0].y, 0});
    list->AddComponent<Image>();
    list_ = list;

    // Texts are copied here, so options added while the list is open do not appear in it until it
    // is reopened.
    for (size_t i = 0; i < options.size(); ++i) {
        GameObject* item = CreateUiObject(w, "Item " + std::to_string(i) + ": " + options[i].text, lrt);
        auto* irt = static_cast<RectTransform*>(item->transform());
        irt->setAnchors({0, 1}, {1, 1});
        irt->setPivot({0.5f, 1});
        irt->setSizeDelta({0, itemHeight});
        // Measured down from the top edge: at a height of 30, item 2 sits at -60.
        irt->setAnchoredPosition({0, -itemHeight * static_cast<float>(i)});
        item->AddComponent<Image>();
        auto* di = item->AddComponent<DropdownItem>();
        di->owner = this;
        di->index = static_cast<int>(i);
        GameObject* label = CreateUiObject(w, "Item Label", irt);
        static_cast<RectTransform*>(label->transform())->StretchToParent();
        label->AddComponent<Text>()->setText(options[i].text);
    }
}

// Harmless to repeat, as OnDisable and OnDestroy both call it: emptied handles leave nothing to
// destroy.
void Dropdown::Hide() {
    if (auto* l = list_.get()) world().DestroyImmediate(l);
    if (auto* b = blocker_.get()) world().DestroyImmediate(b);
    list_.reset();
    blocker_.reset();
}

void Dropdown::Bind() {
    reflect::Register<Dropdown>("Dropdown")
        .base<Selectable>()
        .field("options", &Dropdown::options)
        .field("value", &Dropdown::value_)
        .field("captionText", &Dropdown::captionText)
        .field("itemHeight", &Dropdown::itemHeight)
        .field("onValueChanged", &Dropdown::onValueChanged)
        .method("SetValue", &Dropdown::setValue)
        .method("Show", &Dropdown::Show)
        .method("Hide", &Dropdown::Hide);
}

}  // namespace orva::engine::ui
