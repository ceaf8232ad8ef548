/*
 * Parses the region file into a default endpoint plus a map of per-region overrides, and builds
 * the connector that opens a transport for a region name. Load reads the text and passes it to
 * Parse, which validates into local copies and commits them at the end. A look-up falls back to
 * the default when a region has no entry of its own.
 */
#include "game/lobby/RegionConfig.h"

#include <fstream>
#include <sstream>

#include "engine/assets/Json.h"
#include "engine/core/World.h"
#include "game/core/Enums.h"

namespace orva::game {

namespace {

bool KnownRegion(const std::string& name) {
    // The enumerator "none" is a placeholder, so it is refused as a region name.
    for (const EnumEntry& e : EnumEntries<SeverRegionCode>())
        if (e.name == name && e.name != "none") return true;
    return false;
}

bool ReadEndpoint(const net::Value& v, const std::string& what, RegionEndpoint& out, std::string& error) {
    const net::ValueTable* t = v.tryGet<net::ValueTable>();
    // The comma expression fills error and then yields false as the return value; the same form is
    // used for the other failures.
    if (!t) return error = what + ": expected an object with host and port", false;
    auto host = t->find("host");
    if (host == t->end() || !host->second.is<std::string>() || host->second.asString().empty())
        return error = what + ": host must be a non-empty string", false;
    out.host = host->second.asString();
    // Zero stands for "no port given", which the last check accepts for the embedded relay alone.
    out.port = 0;
    auto port = t->find("port");
    if (port != t->end()) {
        if (!(port->second.is<int32_t>() || port->second.is<int64_t>()))
            return error = what + ": port must be a whole number", false;
        // Read as 64 bits and checked before narrowing: 70000 is refused here, where a direct cast
        // to 16 bits would turn it into 4464.
        int64_t p = port->second.asLong();
        if (p < 0 || p > 65535) return error = what + ": port out of range", false;
        out.port = static_cast<uint16_t>(p);
    }
    if (!out.embedded() && out.port == 0) return error = what + ": a remote relay needs a port", false;
    return true;
}

}  // namespace

bool RegionEndpoint::embedded() const {
    return host == RegionConfig::kEmbeddedHost;
}

bool RegionConfig::Parse(std::string_view jsonText, std::string& error) {
    net::Value root;
    if (!engine::ParseJson(jsonText, root, error)) return false;
    const net::ValueTable* top = root.tryGet<net::ValueTable>();
    if (!top) return error = "region configuration: expected an object", false;
    // Starts from the present default, so a text without "default" keeps it. The region map starts
    // empty, so a successful parse replaces all earlier overrides.
    RegionEndpoint def = default_;
    std::map<std::string, RegionEndpoint> regions;
    if (auto d = top->find("default"); d != top->end())
        if (!ReadEndpoint(d->second, "default", def, error)) return false;
    if (auto r = top->find("regions"); r != top->end()) {
        const net::ValueTable* list = r->second.tryGet<net::ValueTable>();
        if (!list) return error = "regions: expected an object", false;
        for (const auto& [name, value] : *list) {
            if (!KnownRegion(name)) return error = "regions: unknown region " + name, false;
            if (!ReadEndpoint(value, "regions." + name, regions[name], error)) return false;
        }
    }
    // Nothing can fail from here on, which is what keeps the old configuration whole after a bad
    // text.
    default_ = std::move(def);
    regions_ = std::move(regions);
    return true;
}

bool RegionConfig::Load(const std::filesystem::path& file, std::string& error) {
    std::error_code ec;
    // The error_code overload reports trouble without throwing.
    if (!std::filesystem::exists(file, ec)) return true;
    std::ifstream in(file, std::ios::binary);
    if (!in) return error = "cannot read " + file.string(), false;
    std::ostringstream text;
    text << in.rdbuf();
    if (!Parse(text.str(), error)) return error = file.string() + ": " + error, false;
    return true;
}

const RegionEndpoint& RegionConfig::EndpointOf(const std::string& region) const {
    auto it = regions_.find(region);
    return it == regions_.end() ? default_ : it->second;
}

bool RegionConfig::AnyRemote() const {
    if (!default_.embedded()) return true;
    for (const auto& [name, endpoint] : regions_)
        if (!endpoint.embedded()) return true;
    return false;
}

std::vector<std::string> RegionConfig::Regions() const {
    std::vector<std::string> out;
    // Walking the enumeration instead of the map gives its order; an entry stored through Set
    // under a name outside the enumeration is not listed.
    for (const EnumEntry& e : EnumEntries<SeverRegionCode>())
        if (regions_.count(std::string(e.name))) out.emplace_back(e.name);
    return out;
}

RegionConfig& RegionConfig::Current() {
    return engine::WorldStatic<RegionConfig>::Get();
}

std::function<std::unique_ptr<net::Transport>(const std::string&)> MakeRegionConnector(RegionConfig config,
                                                                                       EndpointOpener open) {
    // The lambda owns its copy of the configuration, so later changes to Current() do not reach a
    // connector already made.
    return [config = std::move(config), open = std::move(open)](const std::string& region) {
        return open(config.EndpointOf(region));
    };
}

}  // namespace orva::game
