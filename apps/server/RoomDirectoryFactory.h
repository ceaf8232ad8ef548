// RoomDirectoryFactory.h -- the `directory` section of orva-server's config: which room directory the
// relay shares with the other nodes of its region, and how this node appears in it.
#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "net/Log.h"
#include "services/room/RoomDirectory.h"

namespace orva::server {

struct DirectorySettings {
    std::string url;            // "": no directory, this relay is its region alone
    std::string password;       // the directory server's password, kept out of the url and the log
    std::string nodeId;         // unique among the region's nodes
    std::string region;         // nodes of one region share their lobby
    std::string publicAddress;  // host:port clients are redirected to
    int64_t heartbeatMs = 1000;
    int64_t ttlMs = 5000;
    // The node's queue of directory requests; past either a request is refused at once.
    int64_t maxQueuedJobs = 1024;
    int64_t maxQueuedBytes = 4 * 1024 * 1024;

    static DirectorySettings FromJson(const nlohmann::json& section);
    nlohmann::json toJson() const;
    // Every problem of the section, each naming its key; empty when fine.
    static std::vector<std::string> Check(const nlohmann::json& section);
};

// The directory the url names; null with *error when it names none this build knows or cannot be
// reached. Not called for an empty url. Later outages and recoveries go to log.
std::unique_ptr<room::RoomDirectory> MakeRoomDirectory(const DirectorySettings& settings, std::string* error,
                                                       net::LogSink log = {});

}  // namespace orva::server
