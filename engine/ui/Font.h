// Font.h -- the UI's typeface (DejaVu Sans through FreeType): glyph metrics for measuring text, and
// glyph bitmaps packed into one coverage atlas that a renderer uploads as a texture.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace orva::engine::ui {

// One glyph at one pixel size. Offsets are in pixels from the pen on the baseline, y up.
struct Glyph {
    float advance = 0;
    int width = 0, height = 0;  // of the bitmap
    int left = 0, top = 0;      // bitmap's left edge and top edge from the pen
    // Atlas texture coordinates (0..1, v down) of the bitmap; meaningful once rasterised.
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
    bool inAtlas = false;
};

// Single-channel coverage, row 0 at the top. A 2x2 block at the origin is fully covered, so solid
// shapes can share the text's texture.
struct FontAtlas {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
    uint64_t version = 0;  // bumped on every change, so a renderer knows when to upload
    float solidU = 0, solidV = 0;
};

class Font {
  public:
    // The process's font: DejaVu Sans (regular and bold) from the system font folders, or from
    // $ORVA_FONT_DIR. When no face can be loaded, metrics fall back to a fixed-width estimate and
    // nothing is rasterised; the reason is logged once.
    static Font& Shared();

    bool loaded() const { return regular_ != nullptr; }
    const std::filesystem::path& path() const { return path_; }

    // Metrics of a code point at a pixel size (clamped to 1..256); unknown code points get the
    // face's replacement glyph.
    const Glyph& GlyphOf(char32_t codepoint, int pixelSize, bool bold);
    // The same glyph with its bitmap in the atlas; inAtlas is false when the atlas is full this frame.
    const Glyph& Rasterised(char32_t codepoint, int pixelSize, bool bold);
    // Distance between baselines, and the part of it above the baseline.
    float LineHeight(int pixelSize);
    float Ascent(int pixelSize);
    // Width of a line of plain UTF-8 text.
    float Measure(std::string_view utf8, int pixelSize, bool bold);

    const FontAtlas& atlas() const { return atlas_; }
    // Empties an atlas that filled up during the last frame; call before building a frame's text.
    void BeginFrame();

    ~Font();

  private:
    Font();
    struct Face;
    struct Key {
        char32_t codepoint;
        int size;
        bool bold;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const {
            return (static_cast<size_t>(k.codepoint) * 1315423911u) ^ (static_cast<size_t>(k.size) << 1) ^
                   k.bold;
        }
    };
    void ResetAtlas();
    bool Pack(int w, int h, int& x, int& y);

    std::unique_ptr<Face> regular_, bold_;
    std::filesystem::path path_;
    std::unordered_map<Key, Glyph, KeyHash> glyphs_;
    std::unordered_map<int, std::pair<float, float>> lineMetrics_;  // size -> line height, ascent
    FontAtlas atlas_;
    int shelfX_ = 0, shelfY_ = 0, shelfHeight_ = 0;
    bool atlasFull_ = false;
};

// Decodes one code point from UTF-8 at text[i] and moves i past it; a malformed byte is U+FFFD.
char32_t NextCodepoint(std::string_view text, size_t& i);

}  // namespace orva::engine::ui
