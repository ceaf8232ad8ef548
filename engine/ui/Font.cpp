/*
 * Loads the typeface through FreeType, measures text with it and packs glyph bitmaps into one
 * atlas. GlyphOf caches metrics per code point, size and weight, and Rasterised takes that cached
 * entry and adds the bitmap the first time it is needed. When a glyph does not fit, the atlas is
 * only marked full and BeginFrame empties it later, so coordinates handed out earlier in the frame
 * stay valid. One face serves every size, so SetSize has to come before glyphs are loaded or
 * metrics read.
 */
#include "engine/ui/Font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdlib>

#include "engine/core/Log.h"

namespace orva::engine::ui {
namespace {

constexpr int kAtlasSize = 1024;
constexpr int kPadding = 1;  // between packed glyphs, so filtering never bleeds a neighbour in

// Applied before cache keys are built, so sizes 0 and 1 share an entry, as do 256 and 300.
int ClampSize(int size) {
    return std::clamp(size, 1, 256);
}

// Order matters, since the constructor stops at the first folder whose regular face loads. An
// unset or empty variable adds no folder.
std::vector<std::filesystem::path> FontFolders() {
    std::vector<std::filesystem::path> dirs;
    if (const char* env = std::getenv("ORVA_FONT_DIR"); env && *env) dirs.emplace_back(env);
    dirs.emplace_back("/usr/share/fonts/truetype/dejavu");
    dirs.emplace_back("/usr/local/share/fonts/truetype/dejavu");
    dirs.emplace_back("/usr/share/fonts/TTF");
    dirs.emplace_back("/usr/share/fonts/dejavu");
    return dirs;
}

}  // namespace

// Owns the FreeType face. A size of 0 means none has been set; callers pass clamped sizes of at
// least 1, so the first SetSize always reaches FreeType.
struct Font::Face {
    FT_Face face = nullptr;
    int size = 0;
    ~Face() {
        if (face) FT_Done_Face(face);
    }
    void SetSize(int pixels) {
        if (size == pixels) return;
        FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixels));
        size = pixels;
    }
};

namespace {
// Started on first use and not retried after a failure. The library is never shut down, so faces
// held by the static Font can still be released at process exit.
FT_Library Library() {
    static FT_Library library = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l) != 0) return static_cast<FT_Library>(nullptr);
        return l;
    }();
    return library;
}
}  // namespace

// Needs i < s.size(). Each path moves i forward by at least one, so loops over a string always
// end.
char32_t NextCodepoint(std::string_view s, size_t& i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b0 = byte(i);
    int extra = b0 < 0x80 ? 0 : (b0 >> 5) == 6 ? 1 : (b0 >> 4) == 14 ? 2 : (b0 >> 3) == 30 ? 3 : -1;
    // Rejects a bad lead byte or a sequence cut off by the end of the text. E2 82 alone gives 0 +
    // 2 >= 2, so one byte is skipped; for a single-byte character the added 1 keeps the test
    // false.
    if (extra < 0 || i + extra >= s.size() + (extra == 0 ? 1 : 0)) {
        ++i;
        return 0xFFFD;
    }
    // The shifted mask keeps the lead byte's payload bits. For E2 82 AC it leaves 2, then the loop
    // makes 0x82 and finally 0x20AC.
    char32_t cp = extra == 0 ? b0 : (b0 & (0x3F >> extra));
    for (int k = 1; k <= extra; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            // Only the lead byte is skipped, so a valid character right after a broken sequence is
            // still decoded.
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    i += static_cast<size_t>(extra) + 1;
    return cp > 0x10FFFF ? 0xFFFD : cp;
}

Font& Font::Shared() {
    static Font font;
    return font;
}

Font::Font() {
    // Comes before any early return, so solid shapes have their covered block even when no face
    // loads.
    ResetAtlas();
    FT_Library library = Library();
    if (!library) {
        Log::Error("Font: FreeType did not start; text is measured by estimate and not drawn");
        return;
    }
    for (const auto& dir : FontFolders()) {
        const auto regular = dir / "DejaVuSans.ttf", bold = dir / "DejaVuSans-Bold.ttf";
        auto face = std::make_unique<Face>();
        if (FT_New_Face(library, regular.c_str(), 0, &face->face) != 0) {
            // Keeps the destructor from releasing a face that was not opened.
            face->face = nullptr;
            continue;
        }
        regular_ = std::move(face);
        path_ = regular;
        auto boldFace = std::make_unique<Face>();
        // A missing bold file is not an error; GlyphOf and Rasterised then imitate bold from the
        // regular face.
        if (FT_New_Face(library, bold.c_str(), 0, &boldFace->face) == 0) bold_ = std::move(boldFace);
        return;
    }
    Log::Error(
        "Font: DejaVuSans.ttf not found (install fonts-dejavu-core or set ORVA_FONT_DIR); text is "
        "measured by estimate and not drawn");
}

Font::~Font() = default;

void Font::ResetAtlas() {
    atlas_.width = atlas_.height = kAtlasSize;
    atlas_.pixels.assign(static_cast<size_t>(kAtlasSize) * kAtlasSize, 0);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) atlas_.pixels[static_cast<size_t>(y) * kAtlasSize + x] = 255;
    atlas_.solidU = atlas_.solidV = 1.0f / kAtlasSize;  // the middle of the covered block
    ++atlas_.version;
    // The first shelf starts to the right of the solid block, at x = 3, so glyphs cannot overwrite
    // it.
    shelfX_ = 2 + kPadding, shelfY_ = 0, shelfHeight_ = 2;
    // Metrics stay cached; only the bitmaps are forgotten, and Rasterised draws them again on
    // demand.
    for (auto& [key, glyph] : glyphs_) glyph.inAtlas = false;
    atlasFull_ = false;
}

void Font::BeginFrame() {
    if (atlasFull_) ResetAtlas();
}

// Fills shelves from left to right and opens a new one below when a row is full. At shelfX_ 1000 a
// glyph 30 wide needs 1031 of 1024, so with a shelf 20 high at y = 0 it goes to x = 0, y = 21. On
// failure x and y are untouched.
bool Font::Pack(int w, int h, int& x, int& y) {
    if (w + kPadding > kAtlasSize || h + kPadding > kAtlasSize) return false;
    if (shelfX_ + w + kPadding > kAtlasSize) {
        shelfY_ += shelfHeight_ + kPadding;
        shelfX_ = 0, shelfHeight_ = 0;
    }
    if (shelfY_ + h + kPadding > kAtlasSize) return false;
    x = shelfX_, y = shelfY_;
    shelfX_ += w + kPadding;
    shelfHeight_ = std::max(shelfHeight_, h);
    return true;
}

const Glyph& Font::GlyphOf(char32_t codepoint, int pixelSize, bool bold) {
    pixelSize = ClampSize(pixelSize);
    Face* face = bold && bold_ ? bold_.get() : regular_.get();
    const bool fakeBold = bold && !bold_;
    const Key key{codepoint, pixelSize, bold};
    if (auto it = glyphs_.find(key); it != glyphs_.end()) return it->second;
    Glyph g;
    if (!face) {
        g.advance = pixelSize * (bold ? 0.64f : 0.6f);  // an even-width estimate when no face exists
    } else {
        face->SetSize(pixelSize);
        FT_UInt index = FT_Get_Char_Index(face->face, codepoint);
        if (index == 0) index = FT_Get_Char_Index(face->face, 0xFFFD);
        // FreeType gives advances in 1/64 pixel, so 640 means 10 pixels. Imitated bold is one
        // pixel wider, matching the extra column in Rasterised. If loading fails, the advance of 0
        // is cached.
        if (FT_Load_Glyph(face->face, index, FT_LOAD_DEFAULT) == 0)
            g.advance = static_cast<float>(face->face->glyph->advance.x) / 64.0f + (fakeBold ? 1 : 0);
    }
    // References to map elements survive later insertions, so callers may hold one glyph while
    // asking for another.
    return glyphs_.emplace(key, g).first->second;
}

const Glyph& Font::Rasterised(char32_t codepoint, int pixelSize, bool bold) {
    pixelSize = ClampSize(pixelSize);
    Glyph& g = const_cast<Glyph&>(GlyphOf(codepoint, pixelSize, bold));
    // Once the atlas is full, new glyphs are not tried again until BeginFrame, even ones small
    // enough to fit.
    if (g.inAtlas || atlasFull_) return g;
    Face* face = bold && bold_ ? bold_.get() : regular_.get();
    if (!face) return g;
    face->SetSize(pixelSize);
    FT_UInt index = FT_Get_Char_Index(face->face, codepoint);
    if (index == 0) index = FT_Get_Char_Index(face->face, 0xFFFD);
    if (FT_Load_Glyph(face->face, index, FT_LOAD_RENDER) != 0) return g;
    const FT_GlyphSlot slot = face->face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    const int extra = bold && !bold_ ? 1 : 0;  // a second copy one pixel over stands in for bold
    const int w = static_cast<int>(bitmap.width) + extra, h = static_cast<int>(bitmap.rows);
    g.width = w, g.height = h, g.left = slot->bitmap_left, g.top = slot->bitmap_top;
    int x = 0, y = 0;
    // Blank glyphs such as a space take no room but are still marked as in the atlas, so they are
    // not rendered again.
    if (w > 0 && h > 0) {
        if (!Pack(w, h, x, y)) {
            atlasFull_ = true;  // emptied before the next frame
            return g;
        }
        for (int row = 0; row < h; ++row) {
            const unsigned char* src = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
            uint8_t* dst = &atlas_.pixels[static_cast<size_t>(y + row) * kAtlasSize + x];
            for (int col = 0; col < static_cast<int>(bitmap.width); ++col) {
                // Taking the larger value merges the two copies: a row of 0, 200, 50 becomes 0,
                // 200, 200, 50 in imitated bold.
                dst[col] = std::max(dst[col], src[col]);
                if (extra) dst[col + 1] = std::max(dst[col + 1], src[col]);
            }
        }
        ++atlas_.version;
    }
    g.u0 = static_cast<float>(x) / kAtlasSize, g.v0 = static_cast<float>(y) / kAtlasSize;
    g.u1 = static_cast<float>(x + w) / kAtlasSize, g.v1 = static_cast<float>(y + h) / kAtlasSize;
    g.inAtlas = true;
    return g;
}

float Font::LineHeight(int pixelSize) {
    pixelSize = ClampSize(pixelSize);
    auto it = lineMetrics_.find(pixelSize);
    if (it == lineMetrics_.end()) {
        // The estimate used without a face: size 20 gives a line height of 24 and an ascent of 19.
        std::pair<float, float> m{pixelSize * 1.2f, pixelSize * 0.95f};
        if (regular_) {
            regular_->SetSize(pixelSize);
            const FT_Size_Metrics& sm = regular_->face->size->metrics;
            m = {static_cast<float>(sm.height) / 64.0f, static_cast<float>(sm.ascender) / 64.0f};
        }
        it = lineMetrics_.emplace(pixelSize, m).first;
    }
    return it->second.first;
}

float Font::Ascent(int pixelSize) {
    // Called to fill the cache, so the lookup below finds an entry instead of inserting zeros.
    LineHeight(pixelSize);
    return lineMetrics_[ClampSize(pixelSize)].second;
}

float Font::Measure(std::string_view utf8, int pixelSize, bool bold) {
    float width = 0;
    for (size_t i = 0; i < utf8.size();) width += GlyphOf(NextCodepoint(utf8, i), pixelSize, bold).advance;
    return width;
}

}  // namespace orva::engine::ui
