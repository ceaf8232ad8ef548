// RoomDirectoryFactory.cpp -- the directory section's defaults, checks and the directory it opens.
#include "apps/server/RoomDirectoryFactory.h"

#include <algorithm>
#include <cctype>

#include "services/room/RedisRoomDirectory.h"

namespace orva::server {

namespace {

using nlohmann::json;

// Accepts 1 to 64 letters, digits, '.', '_' or '-'. Check applies it to nodeId and region only
// when a url is set, so a node without a directory may leave both empty.
bool IsName(const std::string& s) {
    if (s.empty() || s.size() > 64) return false;
    // The loop variable is unsigned because std::isalnum is undefined for negative values, which a
    // plain char can hold for bytes above 127.
    for (unsigned char c : s)
        if (!std::isalnum(c) && c != '.' && c != '_' && c != '-') return false;
    return true;
}

// HOST:PORT with a port from 1 to 65535 and a host without spaces or control characters.
bool IsHostPort(const std::string& s) {
    // The last colon splits host from port, so a host that itself contains colons, such as
    // [::1]:5055, still yields 5055.
    size_t colon = s.rfind(':');
    // The colon and at most five digits may follow the host: ":65535" is 6 characters and passes.
    // Six digits are refused here, which also keeps the sum below from overflowing an int.
    if (colon == std::string::npos || colon == 0 || colon + 1 >= s.size() || s.size() - colon > 6)
        return false;
    // Refusing '@' keeps user:password@ out of the address; the password has a key of its own.
    for (size_t i = 0; i < colon; ++i)
        if (static_cast<unsigned char>(s[i]) <= ' ' || s[i] == '/' || s[i] == '@') return false;
    int port = 0;
    for (size_t i = colon + 1; i < s.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
        port = port * 10 + (s[i] - '0');
    }
    return port >= 1 && port <= 65535;
}

}  // namespace

// A missing key keeps the member's default from the header. A string key that holds another type
// makes value() throw, so Check tests the types before it calls this.
DirectorySettings DirectorySettings::FromJson(const json& section) {
    DirectorySettings d;
    d.url = section.value("url", d.url);
    d.password = section.value("password", d.password);
    d.nodeId = section.value("nodeId", d.nodeId);
    d.region = section.value("region", d.region);
    d.publicAddress = section.value("publicAddress", d.publicAddress);
    d.heartbeatMs = section.value("heartbeatMs", d.heartbeatMs);
    d.ttlMs = section.value("ttlMs", d.ttlMs);
    d.maxQueuedJobs = section.value("maxQueuedJobs", d.maxQueuedJobs);
    d.maxQueuedBytes = section.value("maxQueuedBytes", d.maxQueuedBytes);
    return d;
}

// DefaultConfig uses this object as the list of known keys, so a key added to FromJson alone would
// be reported as unknown.
json DirectorySettings::toJson() const {
    return {{"url", url},
            {"password", password},
            {"nodeId", nodeId},
            {"region", region},
            {"publicAddress", publicAddress},
            {"heartbeatMs", heartbeatMs},
            {"ttlMs", ttlMs},
            {"maxQueuedJobs", maxQueuedJobs},
            {"maxQueuedBytes", maxQueuedBytes}};
}

std::vector<std::string> DirectorySettings::Check(const json& section) {
    std::vector<std::string> problems;
    for (const char* k : {"url", "password", "nodeId", "region", "publicAddress"})
        if (section.contains(k) && !section[k].is_string())
            problems.push_back(std::string("directory.") + k + " must be a string");
    for (const char* k : {"heartbeatMs", "ttlMs"})
        if (section.contains(k) && !section[k].is_number_integer())
            problems.push_back(std::string("directory.") + k + " must be a whole number of milliseconds");
    for (const char* k : {"maxQueuedJobs", "maxQueuedBytes"})
        if (section.contains(k) && !section[k].is_number_integer())
            problems.push_back(std::string("directory.") + k + " must be a whole number");
    // Wrong types end the check here, because FromJson below could throw on them.
    if (!problems.empty()) return problems;
    // Ranges are checked with the defaults filled in: heartbeatMs 3000 without a ttlMs fails
    // below, since the default of 5000 is less than 6000.
    DirectorySettings d = FromJson(section);
    // The queue serves the threads of one process too, with or without a url.
    if (d.maxQueuedJobs < 1 || d.maxQueuedJobs > 1000000)
        problems.push_back("directory.maxQueuedJobs must be from 1 to 1000000");
    if (d.maxQueuedBytes < 131072 || d.maxQueuedBytes > 1073741824)
        problems.push_back("directory.maxQueuedBytes must be from 131072 to 1073741824");
    if (d.url.empty()) return problems;
    if (d.url.rfind("redis://", 0) != 0 || !IsHostPort(d.url.substr(8)))
        problems.push_back("directory.url \"" + d.url + "\" is neither empty nor redis://HOST:PORT");
    if (!IsName(d.nodeId))
        problems.push_back(
            "directory.nodeId must be 1 to 64 letters, digits, '.', '_' or '-' with a directory.url");
    if (!IsName(d.region))
        problems.push_back(
            "directory.region must be 1 to 64 letters, digits, '.', '_' or '-' with a directory.url");
    if (!IsHostPort(d.publicAddress))
        problems.push_back("directory.publicAddress must be the HOST:PORT clients reach this relay at");
    // The ttl is compared only once the heartbeat is in range, so one bad heartbeat gives one
    // message. A heartbeat of 1000 allows a ttl from 2000 to 600000.
    if (d.heartbeatMs < 50 || d.heartbeatMs > 60000)
        problems.push_back("directory.heartbeatMs must be from 50 to 60000");
    else if (d.ttlMs < 2 * d.heartbeatMs || d.ttlMs > 600000)
        problems.push_back("directory.ttlMs must be at least twice directory.heartbeatMs and at most 600000");
    return problems;
}

std::unique_ptr<room::RoomDirectory> MakeRoomDirectory(const DirectorySettings& settings, std::string* error,
                                                       net::LogSink log) {
    if (settings.url.rfind("redis://", 0) == 0) {
        services::redis::RedisOptions o;
        o.url = settings.url;
        o.password = settings.password;
        o.log = std::move(log);
        // A call waits at most this long, so a stalled Redis cannot hold a heartbeat past the ttl.
        o.commandTimeout = std::chrono::milliseconds(std::clamp<int64_t>(settings.ttlMs / 2, 100, 2000));
        // With ttlMs 1000 both timeouts are 500 ms; with the default 5000 half would be 2500,
        // which the clamp cuts to 2000.
        o.connectTimeout = o.commandTimeout;
        auto dir = std::make_unique<room::RedisRoomDirectory>(std::move(o));
        // The connection is tested once at start, so an unreachable directory fails the start
        // instead of leaving the node running alone.
        if (!dir->client().connected()) {
            if (error) *error = "the room directory at " + settings.url + " does not answer";
            return nullptr;
        }
        return dir;
    }
    if (error) *error = "unknown room directory \"" + settings.url + "\"";
    return nullptr;
}

}  // namespace orva::server
