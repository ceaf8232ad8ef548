#include "engine/render/UiGeometry.h"

#include <stb/stb_easy_font.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Mathf.h"
#include "engine/core/World.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Text.h"

namespace orva::engine {
namespace {

using Polygon = std::vector<Vector2>;

// Screen rectangles (axis-aligned) that the enabled RectMask2Ds above a graphic leave visible.
struct Clip {
    float minX = -1e30f, minY = -1e30f, maxX = 1e30f, maxY = 1e30f;
    bool Empty() const { return minX >= maxX || minY >= maxY; }
};

Clip ClipOf(const ui::Graphic& g) {
    Clip clip;
    for (const Transform* t = g.transform(); t; t = t->parent()) {
        const auto* mask = t->gameObject()->GetComponent<ui::RectMask2D>();
        const auto* rt = dynamic_cast<const ui::RectTransform*>(t);
        if (!mask || !mask->enabled() || !rt) continue;
        Vector2 c[4];
        rt->GetWorldCorners(c);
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
    for (size_t i = 0; i < in.size(); ++i) {
        const Vector2 a = in[i], b = in[(i + 1) % in.size()];
        const bool ia = inside(a), ib = inside(b);
        if (ia) out.push_back(a);
        if (ia != ib) {
            const float va = axis ? a.y : a.x, vb = axis ? b.y : b.x;
            const float t = (bound - va) / (vb - va);
            out.push_back({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t});
        }
    }
    return out;
}

void Fan(const Vector2* p, size_t n, Color color, std::vector<UiVertex>& out) {
    for (size_t i = 1; i + 1 < n; ++i) {
        out.push_back({p[0], color});
        out.push_back({p[i], color});
        out.push_back({p[i + 1], color});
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
    if (x1 < clip.minX || x0 > clip.maxX || y1 < clip.minY || y0 > clip.maxY) return;
    if (x0 >= clip.minX && x1 <= clip.maxX && y0 >= clip.minY && y1 <= clip.maxY)
        return Fan(p, n, color, out);
    Polygon poly(p, p + n);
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
    return {c[0], c[3] - c[0], c[1] - c[0]};
}

// Exit point of a ray from c (inside or on the unit square) through its boundary.
Vector2 SquareExit(Vector2 c, float angleDeg) {
    const Vector2 d{std::cos(angleDeg * Mathf::Deg2Rad), std::sin(angleDeg * Mathf::Deg2Rad)};
    float t = 1e30f;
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
    for (Vector2 corner : {Vector2{0, 0}, Vector2{1, 0}, Vector2{1, 1}, Vector2{0, 1}}) {
        const Vector2 v = corner - c;
        if (v.x * v.x + v.y * v.y < 1e-10f) continue;
        const float angle = std::atan2(v.y, v.x) * Mathf::Rad2Deg;
        const float along = std::fmod((angle - startDeg) * dir + 720.0f, 360.0f);
        if (along > 0 && along < std::fabs(sweepDeg)) stops.push_back({along, corner});
    }
    std::sort(stops.begin(), stops.end(), [](const Stop& a, const Stop& b) { return a.along < b.along; });
    Polygon poly{c};
    for (const Stop& s : stops) poly.push_back(s.p);
    return poly;
}

Polygon FilledShape(const ui::Image& image) {
    const float f = image.fillAmount();
    const int origin = std::clamp(image.fillOrigin, 0, 3);
    const float turn = image.fillClockwise ? -1.0f : 1.0f;
    switch (image.fillMethod) {
        case ui::FillMethod::Horizontal:
            return origin == 1 ? Polygon{{1 - f, 0}, {1 - f, 1}, {1, 1}, {1, 0}}
                               : Polygon{{0, 0}, {0, 1}, {f, 1}, {f, 0}};
        case ui::FillMethod::Vertical:
            return origin == 1 ? Polygon{{0, 1 - f}, {0, 1}, {1, 1}, {1, 1 - f}}
                               : Polygon{{0, 0}, {0, f}, {1, f}, {1, 0}};
        case ui::FillMethod::Radial90: {
            static constexpr Vector2 kCorner[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
            static constexpr float kBase[4] = {0, -90, 180, 90};
            const float start = image.fillClockwise ? kBase[origin] + 90 : kBase[origin];
            return RadialPie(kCorner[origin], start, turn * 90 * f);
        }
        case ui::FillMethod::Radial180: {
            static constexpr Vector2 kSide[4] = {{0.5f, 0}, {0, 0.5f}, {0.5f, 1}, {1, 0.5f}};
            static constexpr float kBase[4] = {0, -90, 180, 90};
            const float start = image.fillClockwise ? kBase[origin] + 180 : kBase[origin];
            return RadialPie(kSide[origin], start, turn * 180 * f);
        }
        case ui::FillMethod::Radial360: {
            static constexpr float kStart[4] = {-90, 0, 90, 180};
            return RadialPie({0.5f, 0.5f}, kStart[origin], turn * 360 * f);
        }
    }
    return {};
}

// ---- text ----

constexpr float kFontUnitsPerSize = 0.1f;  // stroke-font units per pixel of font size
constexpr float kLineUnits = 12;           // stroke-font line advance

// The stroke font knows printable ASCII only: every other byte, or UTF-8 sequence, becomes one '?'.
std::string Printable(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        const auto ch = static_cast<unsigned char>(s[i]);
        if (ch >= 32 && ch < 127) {
            out.push_back(static_cast<char>(ch));
        } else if (ch >= 0xC0) {
            out.push_back('?');
            while (i + 1 < s.size() && (static_cast<unsigned char>(s[i + 1]) & 0xC0) == 0x80) ++i;
        } else {
            out.push_back('?');
        }
    }
    return out;
}

struct Segment {
    std::string text;  // printable
    Color color;
    float size;
    bool bold;
    float width;
};
struct Line {
    std::vector<Segment> segments;
    float width = 0, height = 0;
};

std::vector<Line> LayOut(const ui::Text& text, Color base, float scale) {
    std::vector<Line> lines(1);
    const std::string& plain = text.plainText();
    auto addPiece = [&](std::string_view piece, const ui::TextRun& run) {
        const float size = static_cast<float>(run.size.value_or(text.fontSize)) * scale;
        Color c = run.color.value_or(base);
        if (run.color) c.a *= base.a;  // tags set the hue; groups and tints still fade it
        Segment seg{Printable(piece), c, size, run.bold, 0};
        seg.width = TextLineWidth(seg.text, size) + (run.bold ? size * kFontUnitsPerSize : 0);
        Line& line = lines.back();
        line.width += seg.width;
        line.height = std::max(line.height, size * kFontUnitsPerSize * kLineUnits);
        line.segments.push_back(std::move(seg));
    };
    for (const ui::TextRun& run : text.runs()) {
        std::string_view rest = std::string_view(plain).substr(std::min(run.start, plain.size()), run.length);
        for (size_t nl; (nl = rest.find('\n')) != std::string_view::npos; rest.remove_prefix(nl + 1)) {
            addPiece(rest.substr(0, nl), run);
            lines.emplace_back();
        }
        addPiece(rest, run);
    }
    const float fallback = static_cast<float>(text.fontSize) * scale * kFontUnitsPerSize * kLineUnits;
    for (Line& l : lines)
        if (l.height <= 0) l.height = fallback;
    return lines;
}

float SegmentWidth(const Segment& s) {
    return TextLineWidth(s.text, s.size) + (s.bold ? s.size * kFontUnitsPerSize : 0);
}

// Breaks lines wider than maxWidth between words (a word wider than the box keeps a line of its own);
// spaces that end a line are dropped.
std::vector<Line> Wrap(const std::vector<Line>& lines, float maxWidth) {
    std::vector<Line> out;
    for (const Line& line : lines) {
        if (line.width <= maxWidth || maxWidth <= 0) {
            out.push_back(line);
            continue;
        }
        Line current;
        const Segment* source = nullptr;  // the segment the current line's last piece came from
        auto finish = [&] {
            while (!current.segments.empty()) {
                Segment& last = current.segments.back();
                last.text.erase(last.text.find_last_not_of(' ') + 1);
                if (!last.text.empty()) break;
                current.segments.pop_back();
            }
            current.width = 0;
            for (Segment& seg : current.segments) current.width += seg.width = SegmentWidth(seg);
            if (current.height <= 0) current.height = line.height;
            out.push_back(std::move(current));
            current = Line{};
            source = nullptr;
        };
        for (const Segment& seg : line.segments) {
            for (size_t i = 0; i < seg.text.size();) {
                size_t end = seg.text.find(' ', i);
                end = end == std::string::npos ? seg.text.size() : seg.text.find_first_not_of(' ', end);
                if (end == std::string::npos) end = seg.text.size();
                const std::string_view token = std::string_view(seg.text).substr(i, end - i);
                const float tokenWidth = TextLineWidth(token, seg.size);
                const size_t ink = token.find_last_not_of(' ');
                const float inkWidth = TextLineWidth(token.substr(0, ink + 1), seg.size);
                if (current.width > 0 && current.width + inkWidth > maxWidth) finish();
                if (source == &seg) {
                    current.segments.back().text += token;
                } else {
                    Segment piece = seg;
                    piece.text = std::string(token);
                    current.segments.push_back(std::move(piece));
                    source = &seg;
                }
                current.width += tokenWidth;
                current.height = std::max(current.height, seg.size * kFontUnitsPerSize * kLineUnits);
                i = end;
            }
        }
        finish();
    }
    return out;
}

void EmitGlyphs(const Segment& seg, float x, float topY, const Clip& clip, std::vector<UiVertex>& out) {
    if (seg.text.empty() || seg.color.a <= 0) return;
    struct GlyphVertex {
        float x, y, z;
        unsigned char rgba[4];
    };
    // Reused across calls: the font writes up to a few dozen strokes per glyph.
    static thread_local std::vector<GlyphVertex> quads;
    static thread_local std::string buffer;
    buffer = seg.text;
    quads.resize(std::max(quads.size(), seg.text.size() * 80 + 8));
    const int count = stb_easy_font_print(0, 0, buffer.data(), nullptr, quads.data(),
                                          static_cast<int>(quads.size() * sizeof(GlyphVertex)));
    const float k = seg.size * kFontUnitsPerSize;
    const int passes = seg.bold ? 2 : 1;  // bold strokes twice, a little apart
    for (int pass = 0; pass < passes; ++pass) {
        const float dx = x + pass * k;
        for (int q = 0; q < count; ++q) {
            Vector2 corners[4];
            for (int v = 0; v < 4; ++v) {
                const GlyphVertex& g = quads[q * 4 + v];
                corners[v] = {dx + g.x * k, topY - g.y * k};  // the font grows downwards
            }
            Emit(corners, 4, seg.color, clip, out);
        }
    }
}

void CollectCanvas(const Transform* t, std::vector<UiVertex>& out) {
    const GameObject* go = t->gameObject();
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
    std::string printable = Printable(line);
    return static_cast<float>(stb_easy_font_width(printable.data())) * fontSize * kFontUnitsPerSize;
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
    Emit(screen.data(), screen.size(), image.displayColor(), ClipOf(image), out);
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
    const float left = std::min(c[0].x, c[2].x), right = std::max(c[0].x, c[2].x);
    const float bottom = std::min(c[0].y, c[2].y), top = std::max(c[0].y, c[2].y);
    const std::vector<Line> lines = Wrap(LayOut(text, base, scale), right - left);
    float total = 0;
    for (const Line& l : lines) total += l.height;
    const int anchor = static_cast<int>(text.alignment);
    const int row = anchor / 3, column = anchor % 3;  // row 0 upper; column 0 left
    float y = row == 0 ? top : row == 1 ? (top + bottom + total) / 2 : bottom + total;
    const Clip clip = ClipOf(text);
    for (const Line& line : lines) {
        float x = column == 0 ? left : column == 1 ? (left + right - line.width) / 2 : right - line.width;
        for (const Segment& seg : line.segments) {
            // Smaller runs sit on the line's baseline rather than hanging from its top.
            const float drop = line.height - seg.size * kFontUnitsPerSize * kLineUnits;
            EmitGlyphs(seg, x, y - drop, clip, out);
            x += seg.width;
        }
        y -= line.height;
    }
}

void BuildUiGeometry(World& world, std::vector<UiVertex>& out) {
    for (const ui::Canvas* canvas : ui::ActiveRootCanvases(world)) CollectCanvas(canvas->transform(), out);
}

}  // namespace orva::engine
