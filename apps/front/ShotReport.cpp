/*
 * Gathers what one drawn frame shows and writes it as JSON. DescribeFrame walks the active root
 * canvases for widgets, then the world's model renderers for characters and props, and adds batch
 * and sound counts. A model is listed only when its chosen point projects into the view and a ray
 * from the eye meets its object first; ModelSeenUnder puts the same question to one object's
 * subtree. The projection works from the DrawList's camera and the given width and height, so
 * these must belong to the same picture.
 */
#include "apps/front/ShotReport.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "engine/assets/Json.h"
#include "engine/audio/Audio.h"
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

// Keeps three decimals: 0.12345 becomes 123.45, then 123, then 0.123. The division is done in
// float before widening, so the double holds the float nearest to 0.123.
net::Value Rounded(float f) {
    return net::Value(static_cast<double>(std::round(f * 1000) / 1000));
}

net::Value Floats(std::initializer_list<float> v) {
    net::ValueArray a;
    for (float f : v) a.push_back(Rounded(f));
    return net::Value(a);
}

// Climbs to the top and puts each ancestor's name in front, so a Label in a Panel in a Menu gives
// "Menu/Panel/Label". Siblings that share a name get the same path.
std::string PathOf(const engine::Transform* t) {
    std::string path = t->gameObject()->name();
    for (const engine::Transform* p = t->parent(); p; p = p->parent())
        path = p->gameObject()->name() + "/" + path;
    return path;
}

// Appends an object's own graphics before it descends, so a parent comes ahead of its children in
// the list. An inactive object ends the walk for its whole branch, while a disabled or transparent
// graphic drops only itself and its children are still visited. The canvasOrder passed down is the
// root canvas's, whatever lies in between.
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
        // The corner named c hides the colour c inside this loop only; the colour is read again
        // below.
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
        // Corners count up from the bottom edge and the report counts down from the top, so top
        // and bottom are flipped: at height 720, a widget from 650 to 700 is reported from 20 to
        // 70.
        w["rect"] = Floats({left, height - top, right, height - bottom});
        w["color"] = Floats({c.r, c.g, c.b, c.a});
        if (text) w["text"] = text->plainText();
        if (const auto* image = dynamic_cast<const engine::ui::Image*>(g); image && !image->sprite.empty())
            w["sprite"] = image->sprite;
        out.push_back(net::Value(std::move(w)));
    }
    for (const engine::Transform* child : t->children()) Widgets(child, height, canvasOrder, out);
}

// Where a world point falls on the screen (pixels from the top-left), hidden or not; none off screen.
std::optional<engine::Vector2> OnScreen(const engine::DrawList& view, engine::Vector3 point, int width,
                                        int height) {
    if (!view.hasCamera) return std::nullopt;
    const float aspect = height > 0 ? static_cast<float>(width) / height : 1.0f;
    // The field of view is the full vertical angle in degrees, and pi/360 both halves it and turns
    // it into radians: 60 degrees gives tan 30, about 0.577.
    const float tanHalf = std::tan(view.fieldOfView * 3.14159265f / 360.0f);
    // Undoing the eye's rotation leaves z as the depth along the view, with x to the right and y
    // up.
    const engine::Vector3 local = engine::Quaternion::Inverse(view.eyeRotation) * (point - view.eye);
    // This has to come before the divisions by z: a point behind the eye would otherwise be
    // mirrored into the picture.
    if (local.z <= view.nearPlane) return std::nullopt;
    const float sx = local.x / (local.z * tanHalf * aspect), sy = local.y / (local.z * tanHalf);
    if (std::fabs(sx) > 1 || std::fabs(sy) > 1) return std::nullopt;
    // Maps -1..1 to pixels and turns y over: sx 0.5 and sy 0.5 at 1280x720 land on (960, 180).
    return engine::Vector2{(sx + 1) * 0.5f * width, (1 - sy) * 0.5f * height};
}

// Where a point of a model's object shows on screen (pixels from the top-left), when a ray from the eye to
// it meets that object before anything else.
std::optional<engine::Vector2> SeenAt(const engine::DrawList& view, const engine::Transform* root,
                                      engine::Vector3 point, int width, int height) {
    const auto at = OnScreen(view, point, width, height);
    if (!at) return std::nullopt;
    const auto hit = engine::PickView(view, view.eye, (point - view.eye).normalized(), false);
    // A ray that hits nothing counts as not seen. The hit may be on another part of the same
    // object, since only membership under root is asked for.
    if (!hit || !hit->object->transform()->IsChildOf(root)) return std::nullopt;
    return at;
}

// The middle of a model's tinted parts (a uniform, a flag's cloth) in the world; none without any.
std::optional<engine::Vector3> TintedCentre(engine::ModelRenderer& r, const engine::Model& m) {
    // A plain average over the vertices, so densely meshed parts pull the centre towards them. It
    // reads the model's stored positions and not the drawn pose.
    engine::Vector3 sum;
    size_t n = 0;
    for (const engine::ModelPrimitive& p : m.primitives) {
        // The index is checked at both ends before it is used, so a primitive without a valid
        // material is passed over. The name must begin with "Team"; rfind with position 0 tests
        // just the start.
        if (p.material < 0 || static_cast<size_t>(p.material) >= m.materials.size() ||
            m.materials[static_cast<size_t>(p.material)].name.rfind("Team", 0) != 0)
            continue;
        for (const engine::RenderVertex& v : p.vertices) sum = sum + v.position, ++n;
    }
    if (!n) return std::nullopt;
    // The average is in model space; Placement carries it into the world.
    return r.Placement().MultiplyPoint(sum * (1.0f / static_cast<float>(n)));
}

// How the look and hand goals bent a character's drawn pose away from what its clip holds: the head's turn
// and where it faces (pitch in degrees, up positive), where the head shows on screen, and per hand (left,
// right) how far the goal moved it and how far it is from the head, in metres in the world. Nothing for a
// body without goals.
std::optional<net::Value> PoseOf(const engine::DrawList& view, engine::ModelRenderer& r, const engine::Model& m,
                                 int width, int height) {
    const std::vector<engine::Matrix4>& clip = r.clipPose();
    const std::vector<engine::Matrix4>& drawn = r.Posed();
    const int head = m.FindNode("head"), hands[2] = {m.FindNode("hand_l"), m.FindNode("hand_r")};
    // One node index reads both poses, so they must be equally long, and a model that lacks the
    // head or either hand gets no pose entry.
    if (clip.size() != drawn.size() || head < 0 || hands[0] < 0 || hands[1] < 0) return std::nullopt;
    const engine::Matrix4 place = r.Placement();
    auto at = [&](const std::vector<engine::Matrix4>& pose, int node) {
        // A node's origin pushed through its pose matrix gives its place in the model, then
        // Placement gives the world point.
        return place.MultiplyPoint(pose[static_cast<size_t>(node)].MultiplyPoint({0, 0, 0}));
    };
    auto facing = [&](const std::vector<engine::Matrix4>& pose) {
        // The head's own +z is taken as its facing. MultiplyVector leaves translation out, as a
        // direction needs.
        return place.MultiplyVector(pose[static_cast<size_t>(head)].MultiplyVector({0, 0, 1})).normalized();
    };
    const engine::Vector3 was = facing(clip), now = facing(drawn);
    // Rounding can push the dot product of two unit vectors just past 1, where acos gives NaN; the
    // clamp prevents that. 57.29578 turns radians into degrees.
    const float turn = std::acos(std::clamp(engine::Vector3::Dot(was, now), -1.0f, 1.0f)) * 57.29578f;
    // The y of a unit vector is the sine of its pitch, so 0.5 reads as 30 degrees up.
    const float pitch = std::asin(std::clamp(now.y, -1.0f, 1.0f)) * 57.29578f;
    net::ValueTable pose;
    pose["headTurn"] = Rounded(turn);
    pose["headPitch"] = Rounded(pitch);
    // Tests only the screen bounds, so a head behind a wall still gets headScreen; off screen the
    // key is absent.
    if (const auto screen = OnScreen(view, at(drawn, head), width, height))
        pose["headScreen"] = Floats({screen->x, screen->y});
    pose["handMoved"] = Floats({(at(drawn, hands[0]) - at(clip, hands[0])).magnitude(),
                                (at(drawn, hands[1]) - at(clip, hands[1])).magnitude()});
    pose["handToHead"] = Floats({(at(drawn, hands[0]) - at(drawn, head)).magnitude(),
                                 (at(drawn, hands[1]) - at(drawn, head)).magnitude()});
    return net::Value(std::move(pose));
}

// Characters are seen at their chest; other models with tinted parts (props: the flags) at those parts.
void Models(engine::World& world, const engine::DrawList& view, int width, int height,
            net::ValueArray& characters, net::ValueArray& props) {
    if (!view.hasCamera) return;
    const engine::Vector3 eye = view.eye;
    for (engine::ModelRenderer* r : world.FindObjectsOfType<engine::ModelRenderer>()) {
        const engine::Model* m = r->isActiveAndEnabled() ? r->Resolve() : nullptr;
        // Renderers with attachTo set get no entry of their own.
        if (!m || !r->attachTo.empty()) continue;
        // Having a chest node is what makes a model a character here; it decides the point looked
        // at, the object named and the list it goes to.
        const bool character = m->FindNode("chest") >= 0;
        std::optional<engine::Vector3> point;
        if (character)
            point = r->Placement().MultiplyPoint(
                r->Posed()[static_cast<size_t>(m->FindNode("chest"))].MultiplyPoint({0, 0, 0}));
        else
            point = TintedCentre(*r, *m);
        if (!point) continue;
        // A character is named by the top of its hierarchy and a prop by its direct parent, or by
        // itself when it has none. The same root decides which ray hits count as seeing it.
        const engine::Transform* root = character ? r->transform()->root() : r->transform()->parent();
        if (!root) root = r->transform();
        const auto at = SeenAt(view, root, *point, width, height);
        if (!at) continue;
        net::ValueTable c;
        c["name"] = root->gameObject()->name();
        if (!character) c["model"] = m->name;
        c["distance"] = net::Value(static_cast<double>((*point - eye).magnitude()));
        c["screen"] = Floats({at->x, at->y});
        c["color"] = Floats({r->color.r, r->color.g, r->color.b, r->color.a});
        if (character)
            if (auto pose = PoseOf(view, *r, *m, width, height)) c["pose"] = std::move(*pose);
        (character ? characters : props).push_back(net::Value(std::move(c)));
    }
}

}  // namespace

std::string DescribeFrame(engine::World& world, const engine::DrawList& view, int width, int height) {
    net::ValueArray widgets, characters, props;
    for (const engine::ui::Canvas* canvas : engine::ui::ActiveRootCanvases(world))
        Widgets(canvas->transform(), height, canvas->sortingOrder, widgets);
    // Without a camera both lists stay empty, yet their keys are still written.
    Models(world, view, width, height, characters, props);
    net::ValueTable report;
    report["width"] = net::Value(static_cast<int32_t>(width));
    report["height"] = net::Value(static_cast<int32_t>(height));
    report["widgets"] = net::Value(std::move(widgets));
    report["characters"] = net::Value(std::move(characters));
    report["props"] = net::Value(std::move(props));
    report["batches"] = net::Value(static_cast<int32_t>(view.batches.size()));
    net::ValueTable sounds;  // every clip started so far, whether or not a sound device plays it
    for (const auto& [clip, count] : engine::Audio::Of(world).playCounts())
        sounds[clip] = net::Value(static_cast<int32_t>(count));
    report["sounds"] = net::Value(std::move(sounds));
    return engine::WriteJson(net::Value(std::move(report)), true);
}

}  // namespace orva::front

namespace orva::front {

// Stops at the first tinted model seen. The ray may hit anything below the given object, not just
// the model whose centre was aimed at, and a model without tinted parts can't count.
bool ModelSeenUnder(const engine::DrawList& view, const engine::GameObject& under, int width, int height) {
    for (engine::ModelRenderer* r : under.GetComponentsInChildren<engine::ModelRenderer>()) {
        const engine::Model* m = r->isActiveAndEnabled() ? r->Resolve() : nullptr;
        const auto point = m ? TintedCentre(*r, *m) : std::nullopt;
        if (point && SeenAt(view, under.transform(), *point, width, height)) return true;
    }
    return false;
}

}  // namespace orva::front
