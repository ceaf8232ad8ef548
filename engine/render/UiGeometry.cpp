/*
 * Builds one triangle list for the whole UI, images and text alike, in the order it is to be
 * painted. BuildUiGeometry visits the active root canvases, and CollectCanvas appends an object's
 * own graphics before those of its children, so children land on top. An image starts as a polygon
 * in unit coordinates, is placed on screen by Frame, clipped and split into triangles by Emit, and
 * given sprite coordinates by MapSprite. Text is laid out first, then added as one clipped quad
 * per glyph. Both take their visible area from ClipOf.
 */
#include "engine/render/UiGeometry.h"

#include "engine/render/UiSprites.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Mathf.h"
#include "engine/core/World.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Font.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextLayout.h"

namespace orva::engine {
namespace {

using Polygon = std::vector<Vector2>;

// Screen rectangles (axis-aligned) that the enabled RectMask2Ds above a graphic leave visible.
struct Clip {
    // Limits far beyond any screen, so a graphic without masks is not cut.
    float minX = -1e30f, minY = -1e30f, maxX = 1e30f, maxY = 1e30f;
    bool Empty() const { return minX >= maxX || minY >= maxY; }
};

Clip ClipOf(const ui::Graphic& g) {
    Clip clip;
    // Starts at the graphic's own object, so a mask there clips it as well. Nested masks
    // intersect: x ranges 0 to 100 and 60 to 200 leave 60 to 100, and ranges that do not meet end
    // up Empty.
    for (const Transform* t = g.transform(); t; t = t->parent()) {
        const auto* mask = t->gameObject()->GetComponent<ui::RectMask2D>();
        const auto* rt = dynamic_cast<const ui::RectTransform*>(t);
        if (!mask || !mask->enabled() || !rt) continue;
        Vector2 c[4];
        rt->GetWorldCorners(c);
        // A rotated mask clips to the upright box around its corners.
        const float x0 = std::min({c[0].x, c[1].x, c[2].x, c[3].x}),
                    x1 = std::max({c[0].x, c[1].x, c[2].x, c[3].x});
        const float y0 = std::min({c[0].y, c[1].y, c[2].y, c[3].y}),
                    y1 = std::max({c[0].y, c[1].y, c[2].y, c[3].y});
        clip = {std::max(clip.minX, x0), std::max(clip.minY, y0), std::min(clip.maxX, x1),
                std::min(clip.maxY, y1)};
    }
    return clip;
}

// Keeps the part of a convex polygon on the inner side of one clip edge.
Polygon ClipEdge(const Polygon& in, int axis, float bound, bool keepBelow) {
    Polygon out;
    auto inside = [&](Vector2 p) {
        return keepBelow ? (axis ? p.y : p.x) <= bound : (axis ? p.y : p.x) >= bound;
    };
    // Walks the edges from a to b, keeping a when it is inside and adding the crossing point when
    // the two ends lie on different sides. An empty polygon skips the loop, so the modulo never
    // sees zero.
    for (size_t i = 0; i < in.size(); ++i) {
        const Vector2 a = in[i], b = in[(i + 1) % in.size()];
        const bool ia = inside(a), ib = inside(b);
        if (ia) out.push_back(a);
        if (ia != ib) {
            const float va = axis ? a.y : a.x, vb = axis ? b.y : b.x;
            // The ends lie on different sides, so vb - va is not zero. For bound 10 and an edge
            // from 4 to 16, t is 6 / 12 = 0.5.
            const float t = (bound - va) / (vb - va);
            out.push_back({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t});
        }
    }
    return out;
}

// Solid shapes sample the covered texel of the font atlas, so one texture serves text and shapes.
void Fan(const Vector2* p, size_t n, Color color, std::vector<UiVertex>& out) {
    const ui::FontAtlas& atlas = ui::Font::Shared().atlas();
    const Vector2 solid{atlas.solidU, atlas.solidV};
    // Every triangle shares the first point, so n corners give n - 2 triangles. Writing i + 1 < n
    // avoids unsigned underflow for an empty polygon.
    for (size_t i = 1; i + 1 < n; ++i) {
        out.push_back({p[0], solid, color});
        out.push_back({p[i], solid, color});
        out.push_back({p[i + 1], solid, color});
    }
}

// A convex polygon as triangles, cut to the clip; most shapes lie wholly inside and skip the cutting.
void Emit(const Vector2* p, size_t n, Color color, const Clip& clip, std::vector<UiVertex>& out) {
    if (color.a <= 0 || clip.Empty() || n < 3) return;
    float x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
    for (size_t i = 1; i < n; ++i) {
        x0 = std::min(x0, p[i].x), x1 = std::max(x1, p[i].x);
        y0 = std::min(y0, p[i].y), y1 = std::max(y1, p[i].y);
    }
    // The bounding box settles the two cheap cases first: wholly outside adds nothing, wholly
    // inside needs no cutting.
    if (x1 < clip.minX || x0 > clip.maxX || y1 < clip.minY || y0 > clip.maxY) return;
    if (x0 >= clip.minX && x1 <= clip.maxX && y0 >= clip.minY && y1 <= clip.maxY)
        return Fan(p, n, color, out);
    Polygon poly(p, p + n);
    // Each cut works on the result of the one before. If nothing is left, Fan adds nothing.
    poly = ClipEdge(poly, 0, clip.minX, false);
    poly = ClipEdge(poly, 0, clip.maxX, true);
    poly = ClipEdge(poly, 1, clip.minY, false);
    poly = ClipEdge(poly, 1, clip.maxY, true);
    Fan(poly.data(), poly.size(), color, out);
}

// A point of the image's rectangle from unit coordinates (s right, t up), rotation honoured.
struct Frame {
    Vector2 origin, right, up;
    Vector2 At(float s, float t) const { return origin + right * s + up * t; }
};

Frame FrameOf(const ui::RectTransform& rt) {
    Vector2 c[4];  // ll, ul, ur, lr
    rt.GetWorldCorners(c);
    // The edges keep their full length, so At(1, 1) is the corner opposite the origin.
    return {c[0], c[3] - c[0], c[1] - c[0]};
}

// Exit point of a ray from c (inside or on the unit square) through its boundary.
Vector2 SquareExit(Vector2 c, float angleDeg) {
    const Vector2 d{std::cos(angleDeg * Mathf::Deg2Rad), std::sin(angleDeg * Mathf::Deg2Rad)};
    float t = 1e30f;
    // Each test gives the distance to a wall the ray heads for, and the nearest one wins. The
    // threshold matters for a centre on a wall: at 180 degrees the sine may be a hair off zero,
    // and dividing by it would give distance 0 and return the centre itself.
    if (d.x > 1e-6f) t = std::min(t, (1 - c.x) / d.x);
    if (d.x < -1e-6f) t = std::min(t, -c.x / d.x);
    if (d.y > 1e-6f) t = std::min(t, (1 - c.y) / d.y);
    if (d.y < -1e-6f) t = std::min(t, -c.y / d.y);
    return c + d * t;
}

// The filled part of a radial image as a polygon in unit coordinates: a pie from centre c sweeping
// `sweepDeg` from `startDeg` (negative: clockwise), cut by the square.
Polygon RadialPie(Vector2 c, float startDeg, float sweepDeg) {
    struct Stop {
        float along;
        Vector2 p;
    };
    std::vector<Stop> stops{{0, SquareExit(c, startDeg)},
                            {std::fabs(sweepDeg), SquareExit(c, startDeg + sweepDeg)}};
    const float dir = sweepDeg < 0 ? -1.0f : 1.0f;
    // Corners of the square within the sweep become points of the outline. A clockwise quarter
    // from 90 degrees about the middle runs (0.5, 1), (1, 1), (1, 0.5).
    for (Vector2 corner : {Vector2{0, 0}, Vector2{1, 0}, Vector2{1, 1}, Vector2{0, 1}}) {
        const Vector2 v = corner - c;
        // A pie centred on a corner has no direction to that corner.
        if (v.x * v.x + v.y * v.y < 1e-10f) continue;
        const float angle = std::atan2(v.y, v.x) * Mathf::Rad2Deg;
        // Degrees from the start, counted in the direction of the sweep. Adding 720 keeps the
        // value positive for fmod: clockwise from 90, a corner at 45 gives 45 + 720, which wraps
        // to 45.
        const float along = std::fmod((angle - startDeg) * dir + 720.0f, 360.0f);
        // Strictly between the ends, which are already in the list.
        if (along > 0 && along < std::fabs(sweepDeg)) stops.push_back({along, corner});
    }
    std::sort(stops.begin(), stops.end(), [](const Stop& a, const Stop& b) { return a.along < b.along; });
    // The centre goes first because Fan draws its triangles from the first point.
    Polygon poly{c};
    for (const Stop& s : stops) poly.push_back(s.p);
    return poly;
}

Polygon FilledShape(const ui::Image& image) {
    const float f = image.fillAmount();
    // Keeps the table lookups below in range.
    const int origin = std::clamp(image.fillOrigin, 0, 3);
    const float turn = image.fillClockwise ? -1.0f : 1.0f;
    switch (image.fillMethod) {
        case ui::FillMethod::Horizontal:
            // Origin 1 fills from the right: at 0.25 the strip runs from 0.75 to 1. Other origins
            // fill from the left.
            return origin == 1 ? Polygon{{1 - f, 0}, {1 - f, 1}, {1, 1}, {1, 0}}
                               : Polygon{{0, 0}, {0, 1}, {f, 1}, {f, 0}};
        case ui::FillMethod::Vertical:
            return origin == 1 ? Polygon{{0, 1 - f}, {0, 1}, {1, 1}, {1, 1 - f}}
                               : Polygon{{0, 0}, {0, f}, {1, f}, {1, 0}};
        case ui::FillMethod::Radial90: {
            static constexpr Vector2 kCorner[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
            // Where a counter-clockwise sweep begins for each corner. Clockwise starts at the
            // other end of the same quarter: corner (0, 0) covers 0 to 90, so it starts at 90 and
            // runs down.
            static constexpr float kBase[4] = {0, -90, 180, 90};
            const float start = image.fillClockwise ? kBase[origin] + 90 : kBase[origin];
            return RadialPie(kCorner[origin], start, turn * 90 * f);
        }
        case ui::FillMethod::Radial180: {
            // Midpoints of the bottom, left, top and right sides; the half turn from each covers
            // the whole square.
            static constexpr Vector2 kSide[4] = {{0.5f, 0}, {0, 0.5f}, {0.5f, 1}, {1, 0.5f}};
            static constexpr float kBase[4] = {0, -90, 180, 90};
            const float start = image.fillClockwise ? kBase[origin] + 180 : kBase[origin];
            return RadialPie(kSide[origin], start, turn * 180 * f);
        }
        case ui::FillMethod::Radial360: {
            // Origins go bottom, right, top, left here, unlike the order of sides for Radial180.
            // Both directions start at the same angle.
            static constexpr float kStart[4] = {-90, 0, 90, 180};
            return RadialPie({0.5f, 0.5f}, kStart[origin], turn * 360 * f);
        }
    }
    return {};
}

// Turns the solid triangles from `first` on into the sprite's picture: each corner's place in the
// image's rectangle picks the same place of the sprite (clipped corners included).
void MapSprite(const Frame& f, const UiSprite& sprite, std::vector<UiVertex>& out, size_t first) {
    // The signed area of the rectangle. Near zero it is collapsed and cannot be inverted, so the
    // vertices keep their solid texel.
    const float det = f.right.x * f.up.y - f.right.y * f.up.x;
    if (std::fabs(det) < 1e-6f) return;
    for (size_t i = first; i < out.size(); ++i) {
        const Vector2 d = out[i].position - f.origin;
        // Solves d = right * s + up * t. With right (200, 0), up (0, 100) and d (50, 25), both s
        // and t are 0.25.
        const float s = (d.x * f.up.y - d.y * f.up.x) / det, t = (f.right.x * d.y - f.right.y * d.x) / det;
        out[i].uv = {sprite.uv0.x + (sprite.uv1.x - sprite.uv0.x) * s, sprite.uv0.y + (sprite.uv1.y - sprite.uv0.y) * t};
        // Sprite pages are stored one higher, so the first page is written as 1.
        out[i].page = static_cast<float>(sprite.page + 1);
    }
}

// ---- text ----

// One glyph's textured quad, cut to the clip (texture coordinates follow the cut).
void EmitGlyph(float x0, float y0, float x1, float y1, const ui::Glyph& g, Color color, const Clip& clip,
               std::vector<UiVertex>& out) {
    float u0 = g.u0, u1 = g.u1, vTop = g.v0, vBottom = g.v1;  // y1 is the top edge (v0)
    const float cx0 = std::max(x0, clip.minX), cx1 = std::min(x1, clip.maxX);
    const float cy0 = std::max(y0, clip.minY), cy1 = std::min(y1, clip.maxY);
    // Also catches an empty clip and a quad without width or height, so the divisions below never
    // meet zero.
    if (cx0 >= cx1 || cy0 >= cy1) return;
    const float du = (u1 - u0) / (x1 - x0), dv = (vBottom - vTop) / (y1 - y0);
    // The cut moves the coordinates in proportion: a glyph from x 10 to 20 with u 0.2 to 0.4,
    // clipped at 15, starts at u 0.3.
    const float a0 = u0 + (cx0 - x0) * du, a1 = u0 + (cx1 - x0) * du;
    const float b0 = vBottom - (cy0 - y0) * dv, b1 = vBottom - (cy1 - y0) * dv;
    const UiVertex ll{{cx0, cy0}, {a0, b0}, color}, ul{{cx0, cy1}, {a0, b1}, color};
    const UiVertex ur{{cx1, cy1}, {a1, b1}, color}, lr{{cx1, cy0}, {a1, b0}, color};
    out.insert(out.end(), {ll, ul, ur, ll, ur, lr});
}

void CollectCanvas(const Transform* t, std::vector<UiVertex>& out) {
    const GameObject* go = t->gameObject();
    // An inactive object ends the walk for its whole branch.
    if (!go->activeInHierarchy()) return;
    for (const ui::Graphic* g : go->GetComponents<ui::Graphic>()) {
        if (!g->isActiveAndEnabled()) continue;
        if (const auto* image = dynamic_cast<const ui::Image*>(g)) AppendImage(*image, out);
        if (const auto* text = dynamic_cast<const ui::Text*>(g)) AppendText(*text, out);
    }
    for (const Transform* child : t->children()) CollectCanvas(child, out);
}

}  // namespace

float TextLineWidth(std::string_view line, float fontSize) {
    return ui::MeasureTextWidth(line, fontSize);
}

void AppendImage(const ui::Image& image, std::vector<UiVertex>& out) {
    const ui::RectTransform* rt = image.rectTransform();
    if (!rt) return;
    const Frame frame = FrameOf(*rt);
    Polygon unit =
        image.type == ui::ImageType::Filled ? FilledShape(image) : Polygon{{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    if (image.type == ui::ImageType::Filled && image.fillAmount() <= 0) return;
    Polygon screen;
    for (Vector2 p : unit) screen.push_back(frame.At(p.x, p.y));
    // Marks where this image's vertices begin, so MapSprite leaves earlier ones alone.
    const size_t first = out.size();
    Emit(screen.data(), screen.size(), image.displayColor(), ClipOf(image), out);
    if (image.sprite.empty() || first == out.size()) return;
    const UiSprite* sprite = UiSprites::Of(image.world()).Find(image.sprite);
    // A name that is not found leaves the image as a plain coloured shape.
    if (sprite) MapSprite(frame, *sprite, out, first);
}

void AppendText(const ui::Text& text, std::vector<UiVertex>& out) {
    const ui::RectTransform* rt = text.rectTransform();
    if (!rt || text.plainText().empty()) return;
    const Color base = text.displayColor();
    if (base.a <= 0) return;
    const ui::Canvas* canvas = text.canvas();
    const float scale = canvas && canvas->rootCanvas() ? canvas->rootCanvas()->scaleFactor() : 1.0f;
    Vector2 c[4];
    rt->GetWorldCorners(c);
    // Opposite corners give the extent, so text is set upright even in a rotated rectangle.
    const float left = std::min(c[0].x, c[2].x), right = std::max(c[0].x, c[2].x);
    const float bottom = std::min(c[0].y, c[2].y), top = std::max(c[0].y, c[2].y);
    const ui::TextLayout layout = ui::LayOutText(text, right - left, top - bottom, scale, base);
    const Clip clip = ClipOf(text);
    ui::Font& font = ui::Font::Shared();
    for (const ui::PlacedGlyph& p : layout.glyphs) {
        // Glyphs carry their own colour, so one can be invisible although the text as a whole is
        // not.
        if (p.color.a <= 0) continue;
        const ui::Glyph& g = font.Rasterised(p.codepoint, p.pixelSize, p.bold);
        if (!g.inAtlas || g.width <= 0 || g.height <= 0) continue;
        // Pixel-aligned, so the atlas is sampled texel for texel.
        const float x0 = std::round(left + p.x) + static_cast<float>(g.left);
        // The baseline is measured down from the top while screen y goes up. With top 500,
        // baseline 20 and g.top 12, the glyph's upper edge is at 492.
        const float y1 = std::round(top - p.baseline) + static_cast<float>(g.top);
        EmitGlyph(x0, y1 - static_cast<float>(g.height), x0 + static_cast<float>(g.width), y1, g, p.color,
                  clip, out);
    }
}

void BuildUiGeometry(World& world, std::vector<UiVertex>& out) {
    // Comes before the canvases are walked, because AppendText requests glyphs from this same
    // shared font.
    ui::Font::Shared().BeginFrame();
    for (const ui::Canvas* canvas : ui::ActiveRootCanvases(world)) CollectCanvas(canvas->transform(), out);
}

}  // namespace orva::engine
