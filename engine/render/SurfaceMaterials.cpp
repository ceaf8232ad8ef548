/*
 * Loads the table of surface materials for a content folder and looks them up by tag. For reads
 * the file on first use and gives its text to Parse, which checks each entry by itself, so one bad
 * entry does not cost the others. The result is cached even when reading failed, so later changes
 * to the file are not picked up while the process runs.
 */
#include "engine/render/SurfaceMaterials.h"

#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>

#include "engine/assets/Assets.h"
#include "engine/assets/Json.h"
#include "engine/core/Log.h"

namespace orva::engine {
namespace {

bool SafeRelativePath(const std::string& path) {
    // "textures/Wood.png": folders and a file name, each a safe asset name.
    std::stringstream parts(path);
    std::string part;
    int count = 0;
    while (std::getline(parts, part, '/')) {
        if (!IsSafeAssetName(part) || part == "." || part == "..") return false;
        ++count;
    }
    // An empty path has no parts, and the count test stops before back() is called on it. getline
    // reports no empty part after a final slash, so "textures/" needs its own test.
    return count > 0 && path.back() != '/';
}

}  // namespace

SurfaceMaterials SurfaceMaterials::Parse(std::string_view json, const std::string& source) {
    SurfaceMaterials out;
    net::Value root;
    std::string error;
    if (!ParseJson(json, root, error) || !root.is<net::ValueTable>()) {
        Log::Error("Surface materials not read: " + source + ": " +
                   (error.empty() ? "not an object" : error));
        return out;
    }
    for (const auto& [tag, entry] : root.get<net::ValueTable>()) {
        SurfaceMaterial m;
        m.name = tag;
        const net::Value& colour = entry["color"];
        if (const auto* rgb = colour.tryGet<net::ValueArray>();
            rgb && (rgb->size() == 3 || rgb->size() == 4)) {
            m.color = {(*rgb)[0].asFloat(1), (*rgb)[1].asFloat(1), (*rgb)[2].asFloat(1),
                       rgb->size() == 4 ? (*rgb)[3].asFloat(1) : 1.0f};
        } else if (!colour.isNull()) {
            Log::Error("Surface material skipped, bad colour: " + tag);
            continue;
        }
        m.texture = entry["texture"].asString();
        if (!m.texture.empty() && !SafeRelativePath(m.texture)) {
            Log::Error("Surface material skipped, texture path refused: " + tag);
            continue;
        }
        m.tileMetres = entry["tileMetres"].asFloat(2);
        // Written as a negated range so that NaN is refused too.
        if (!(m.tileMetres > 0.01f && m.tileMetres < 1000)) {
            Log::Error("Surface material skipped, bad tileMetres: " + tag);
            continue;
        }
        out.byTag_[tag] = m;
    }
    return out;
}

const SurfaceMaterials& SurfaceMaterials::For(const std::filesystem::path& contentRoot) {
    static std::mutex lock;
    static std::map<std::string, std::unique_ptr<SurfaceMaterials>> cache;
    const std::filesystem::path file = contentRoot / "render" / "Surfaces.json";
    // Held while the file is read, so two threads asking at once do not both load it.
    std::lock_guard<std::mutex> guard(lock);
    auto& slot = cache[file.string()];
    if (!slot) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        if (!in) Log::Error("Surface materials not read: " + file.string());
        // Entries are never removed from the cache, so the returned reference stays good for later
        // calls.
        slot = std::make_unique<SurfaceMaterials>(in ? Parse(text.str(), file.string()) : SurfaceMaterials{});
    }
    return *slot;
}

const SurfaceMaterial* SurfaceMaterials::Find(std::string_view tag) const {
    // The map's transparent comparison takes a string_view without building a string.
    auto it = byTag_.find(tag);
    return it == byTag_.end() ? nullptr : &it->second;
}

}  // namespace orva::engine
