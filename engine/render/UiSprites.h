// UiSprites.h -- the images a UI Image may name as its sprite: pages of pictures under content/ui (the
// icon atlas, the map previews), each sprite a rectangle of one page, listed in content/ui/Sprites.json.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Vector2.h"

namespace orva::engine {

class World;

struct UiSprite {
    int page = 0;      // index into pages()
    Vector2 uv0, uv1;  // lower-left and upper-right texture coordinates (v up)
};

class UiSprites {
  public:
    // The world's sprites, read from its content on first use.
    static UiSprites& Of(World& world);

    struct Page {
        std::filesystem::path file;  // a PNG
        int width = 0, height = 0;
    };
    // Reads a sprite list; a bad list or entry is logged and left out. Pages beyond kMaxPages are refused.
    void Load(World& world, const std::filesystem::path& list);
    const UiSprite* Find(std::string_view name) const;
    const std::vector<Page>& pages() const { return pages_; }

    static constexpr size_t kMaxPages = 4;

  private:
    bool loaded_ = false;
    std::vector<Page> pages_;
    std::map<std::string, UiSprite, std::less<>> sprites_;
};

}  // namespace orva::engine
