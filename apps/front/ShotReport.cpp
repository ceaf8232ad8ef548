#include "apps/front/ShotReport.h"

#include <algorithm>
#include <cmath>

#include "engine/assets/Json.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/render/DrawList.h"
#include "engine/render/Model.h"
#include "engine/render/ModelRenderer.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace orva::front {
namespace {

net::Value Floats(std::initializer_list<float> v) {
    net::ValueArray a;
    for (float f : v) a.push_back(net::Value(static_cast<double>(std::round(f * 1000) / 1000)));
    return net::Value(a);
}

std::string PathOf(const engine::Transform* t) {
    std::string path = t->gameObject()->name();
    for (const engine::Transform* p = t->parent(); p; p = p->parent())
        path = p->gameObject()->name() + "/" + path;
    return path;
}

void Widgets(const engine::Transform* t, int height, int canvasOrder, net::ValueArray& out) {
    const engine::GameObject* go = t->gameObject();
    if (!go->activeInHierarchy()) return;
    for (const engine::ui::Graphic* g : go->GetComponents<engine::ui::Graphic>()) {
        const auto* rt = g->rectTransform();
        if (!g->isActiveAndEnabled() || !rt) continue;
        const engine::Color c = g->displayColor();
        if (c.a <= 0) continue;
        const auto* text = dynamic_cast<const engine::ui::Text*>(g);
        if (text && text->plainText().empty()) continue;
        engine::Vector2 corner[4];
        rt->GetWorldCorners(corner);
        // All four corners: a rotated widget's diagonal alone does not bound it.
        float left = corner[0].x, right = corner[0].x, bottom = corner[0].y, top = corner[0].y;
        for (const engine::Vector2& c : corner) {
            left = std::min(left, c.x), right = std::max(right, c.x);
            bottom = std::min(bottom, c.y), top = std::max(top, c.y);
        }
        net::ValueTable w;
        w["name"] = go->name();
        w["path"] = PathOf(t);
        w["kind"] = std::string(text                                        ? "Text"
                                : dynamic_cast<const engine::ui::Image*>(g) ? "Image"
                                                                            : "Graphic");
        w["canvasOrder"] = net::Value(static_cast<int32_t>(canvasOrder));
        w["rect"] = Floats({left, height - top, right, height - bottom});
        w["color"] = Floats({c.r, c.g, c.b, c.a});
        if (text) w["text"] = text->plainText();
        if (const auto* image = dynamic_cast<const engine::ui::Image*>(g); image && !image->sprite.empty())
            w["sprite"] = image->sprite;
        out.push_back(net::Value(std::move(w)));
    }
    for (const engine::Transform* child : t->children()) Widgets(child, height, canvasOrder, out);
}

// A character is seen when a ray from the eye to its chest meets it before anything else.
void Characters(engine::World& world, const engine::DrawList& view, int width, int height,
                net::ValueArray& out) {
    if (!view.hasCamera) return;
    const float aspect = height > 0 ? static_cast<float>(width) / height : 1.0f;
    const float tanHalf = std::tan(view.fieldOfView * 3.14159265f / 360.0f);
    for (engine::ModelRenderer* r : world.FindObjectsOfType<engine::ModelRenderer>()) {
        const engine::Model* m = r->isActiveAndEnabled() ? r->Resolve() : nullptr;
        if (!m || !r->attachTo.empty() || m->FindNode("chest") < 0) continue;
        const engine::Matrix4 placement = r->Placement();
        const engine::Vector3 chest = placement.MultiplyPoint(
            r->Posed()[static_cast<size_t>(m->FindNode("chest"))].MultiplyPoint({0, 0, 0}));
        const engine::Vector3 local = engine::Quaternion::Inverse(view.eyeRotation) * (chest - view.eye);
        if (local.z <= view.nearPlane) continue;
        const float sx = local.x / (local.z * tanHalf * aspect), sy = local.y / (local.z * tanHalf);
        if (std::fabs(sx) > 1 || std::fabs(sy) > 1) continue;
        const engine::Vector3 dir = (chest - view.eye).normalized();
        const auto hit = engine::PickView(view, view.eye, dir, false);
        const engine::Transform* root = r->transform()->root();
        if (!hit || !hit->object->transform()->IsChildOf(root)) continue;
        net::ValueTable c;
        c["name"] = root->gameObject()->name();
        c["distance"] = net::Value(static_cast<double>((chest - view.eye).magnitude()));
        c["screen"] = Floats({(sx + 1) * 0.5f * width, (1 - sy) * 0.5f * height});
        c["color"] = Floats({r->color.r, r->color.g, r->color.b, r->color.a});
        out.push_back(net::Value(std::move(c)));
    }
}

}  // namespace

std::string DescribeFrame(engine::World& world, const engine::DrawList& view, int width, int height) {
    net::ValueArray widgets, characters;
    for (const engine::ui::Canvas* canvas : engine::ui::ActiveRootCanvases(world))
        Widgets(canvas->transform(), height, canvas->sortingOrder, widgets);
    Characters(world, view, width, height, characters);
    net::ValueTable report;
    report["width"] = net::Value(static_cast<int32_t>(width));
    report["height"] = net::Value(static_cast<int32_t>(height));
    report["widgets"] = net::Value(std::move(widgets));
    report["characters"] = net::Value(std::move(characters));
    report["batches"] = net::Value(static_cast<int32_t>(view.batches.size()));
    return engine::WriteJson(net::Value(std::move(report)), true);
}

}  // namespace orva::front
