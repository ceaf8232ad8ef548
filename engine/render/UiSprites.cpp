/*
 * Turns a JSON list of picture pages into a name-to-rectangle table kept with the world. Of loads
 * the list on the first request and hands back the same object afterwards. Load rebuilds pages_
 * and sprites_ together, because a sprite refers to its page by index into pages_, and Find only
 * reads the table.
 */
#include "engine/render/UiSprites.h"

#include "engine/assets/Assets.h"
#include "engine/assets/Json.h"
#include "engine/core/World.h"

namespace orva::engine {
namespace {

// Page files sit beside the list: a name, never a path.
bool IsPlainFileName(const std::string& name) {
    return !name.empty() && name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
           name.front() != '.';
}

}  // namespace

UiSprites& UiSprites::Of(World& world) {
    UiSprites& s = world.Static<UiSprites>();
    if (!s.loaded_) s.Load(world, Assets::Of(world).contentRoot() / "ui" / "Sprites.json");
    return s;
}

void UiSprites::Load(World& world, const std::filesystem::path& list) {
    // Set before anything can fail, so a missing or broken list is tried once and not read again
    // on each call of Of.
    loaded_ = true;
    pages_.clear();
    sprites_.clear();
    std::error_code ec;
    if (!std::filesystem::exists(list, ec)) return;  // content without pictures: plain rectangles
    net::Value v;
    std::string error;
    if (!ReadJsonFile(list, v, error)) {
        world.log().Error("sprites: " + error);
        return;
    }
    const auto* pages = v["pages"].tryGet<net::ValueArray>();
    if (!pages) {
        world.log().Error("sprites: \"pages\" must be an array");
        return;
    }
    for (const net::Value& p : *pages) {
        const std::string file = p["file"].asString();
        const int w = p["width"].asInt(0), h = p["height"].asInt(0);
        if (!IsPlainFileName(file) || w <= 0 || h <= 0 || w > 4096 || h > 4096) {
            world.log().Error("sprites: bad page " + file);
            continue;
        }
        // Tested before push_back, so pages_ never grows past kMaxPages; the break drops this page
        // and every later one with their sprites.
        if (pages_.size() == kMaxPages) {
            world.log().Error("sprites: more than " + std::to_string(kMaxPages) + " pages, " + file + " left out");
            break;
        }
        pages_.push_back({list.parent_path() / file, w, h});
        // A rejected page takes no index, so this counts accepted pages, not positions in the JSON
        // array.
        const int page = static_cast<int>(pages_.size()) - 1;
        const auto* entries = p["sprites"].tryGet<net::ValueTable>();
        if (!entries) continue;
        for (const auto& [name, r] : *entries) {
            const auto* rect = r.tryGet<net::ValueArray>();
            if (!rect || rect->size() != 4) continue;
            // On a 256 by 128 page, the rectangle 64, 32, 64, 32 ends as uv0 (0.25, 0.5) and uv1
            // (0.5, 0.25).
            const float x = (*rect)[0].asFloat(), y = (*rect)[1].asFloat();
            const float rw = (*rect)[2].asFloat(), rh = (*rect)[3].asFloat();
            if (x < 0 || y < 0 || rw <= 0 || rh <= 0 || x + rw > w || y + rh > h) {
                world.log().Error("sprites: " + name + " lies outside its page");
                continue;
            }
            // Rectangles are given from the picture's top-left; texture rows are uploaded top first.
            sprites_[name] = {page, {x / w, (y + rh) / h}, {(x + rw) / w, y / h}};
        }
    }
}

const UiSprite* UiSprites::Find(std::string_view name) const {
    auto it = sprites_.find(name);
    return it == sprites_.end() ? nullptr : &it->second;
}

}  // namespace orva::engine
