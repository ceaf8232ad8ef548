// RegionConfig.h -- where each region of the room service lives: region name -> host and port.
// Read once at start; with no file every region is served by the in-process relay.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "net/Transport.h"

namespace orva::game {

struct RegionEndpoint {
    std::string host;  // kEmbeddedHost: the relay running inside this process
    uint16_t port = 0;
    bool embedded() const;
    bool operator==(const RegionEndpoint&) const = default;
};

class RegionConfig {
  public:
    static constexpr const char* kEmbeddedHost = "embedded";

    // Every region on the embedded relay.
    RegionConfig() = default;

    // {"default": {"host": "...", "port": N}, "regions": {"eu": {"host": "...", "port": N}, ...}}.
    // False (error filled, nothing changed) for malformed text, an unknown region name or a bad port.
    bool Parse(std::string_view jsonText, std::string& error);
    // A missing file keeps the embedded default and is not an error.
    bool Load(const std::filesystem::path& file, std::string& error);

    // The region's endpoint, else the default one.
    const RegionEndpoint& EndpointOf(const std::string& region) const;
    void Set(const std::string& region, RegionEndpoint endpoint) { regions_[region] = std::move(endpoint); }
    // The regions given their own endpoint, in the region enumeration's order.
    std::vector<std::string> Regions() const;
    void SetDefault(RegionEndpoint endpoint) { default_ = std::move(endpoint); }
    // True when some region lives on a real server, which then sets the pace: real time.
    bool AnyRemote() const;

    // The world's configuration (World::Static), read by the connector the application installs.
    static RegionConfig& Current();

  private:
    RegionEndpoint default_{kEmbeddedHost, 0};
    std::map<std::string, RegionEndpoint> regions_;
};

// A connector for the room session: resolves the region through config, then opens the transport
// with open(endpoint). The config is copied.
using EndpointOpener = std::function<std::unique_ptr<net::Transport>(const RegionEndpoint&)>;
std::function<std::unique_ptr<net::Transport>(const std::string&)> MakeRegionConnector(RegionConfig config,
                                                                                       EndpointOpener open);

}  // namespace orva::game
