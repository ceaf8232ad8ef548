// SurfaceMaterials.h -- how level surfaces look by their surface tag ("Wood", "Concrete", ...), read
// from content/render/Surfaces.json: a colour, a texture and how many metres one repeat covers.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "engine/core/Color.h"

namespace orva::engine {

struct SurfaceMaterial {
    std::string name;
    Color color = Color::white();
    std::string texture;  // relative to the content folder
    float tileMetres = 2;
};

class SurfaceMaterials {
  public:
    // The table of a content folder, read once per process; a missing or malformed file logs and
    // leaves the table empty (surfaces then keep their flat colours).
    static const SurfaceMaterials& For(const std::filesystem::path& contentRoot);
    // Parses the file's text; entries with a bad field are skipped, each with a logged error.
    static SurfaceMaterials Parse(std::string_view json, const std::string& source);

    const SurfaceMaterial* Find(std::string_view tag) const;
    size_t size() const { return byTag_.size(); }

  private:
    std::map<std::string, SurfaceMaterial, std::less<>> byTag_;
};

}  // namespace orva::engine
