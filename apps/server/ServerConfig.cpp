// ServerConfig.cpp -- defaults, unknown-key report, validation and the data folder's config file.
#include "apps/server/ServerConfig.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "services/accounts/AccountsConfig.h"
#include "services/chat/ChatService.h"
#include "services/chat/ChatHistoryWriter.h"
#include "apps/server/RoomDirectoryFactory.h"
#include "services/common/RedisClient.h"
#include "services/room/RoomServer.h"

namespace orva::server {
namespace {

using nlohmann::json;

// These values fill the written file and the effective config, but they are not merged into the
// config the module reads. A missing key takes the fallback in RoomModule::start, so threads,
// pinThreads, sendIntervalMs and socketBufferBytes must have the same value in both places.
json RoomDefaults() {
    room::RoomServerConfig c;
    return {
        {"enabled", true},
        {"port", 5055},
        {"maxPeers", 4095},
        {"hosts", 1},
        {"threads", 1},
        {"pinThreads", false},
        {"socketBufferBytes", 4 << 20},
        {"sendIntervalMs", 10},
        {"messagesPerSecond", c.messagesPerSecond},
        {"messageBurst", c.messageBurst},
        {"bytesPerSecond", c.bytesPerSecond},
        {"byteBurst", c.byteBurst},
        {"maxPropertyTableBytes", c.maxPropertyTableBytes},
        {"maxRoomBytes", c.maxRoomBytes},
        {"maxServerBytes", c.maxServerBytes},
        {"maxPeerBacklogBytes", c.maxPeerBacklogBytes},
        {"maxCachedEntries", c.maxCachedEntries},
        {"maxRoomsPerLobby", c.maxRoomsPerLobby},
    };
}

// The limits are read from the chat service's own structs, so a default changed there shows up
// here by itself. The keys listed are also the ones the unknown-key report accepts.
json ChatDefaults() {
    services::chat::ChatLimits l;
    return {
        {"enabled", true},
        {"port", 5056},
        {"database", "chat.db"},
        {"redis", ""},
        {"redisPassword", ""},
        {"nodeId", ""},
        {"appIds", json::array()},
        {"tokenSecret", ""},
        {"maxMessageBytes", l.maxMessageBytes},
        {"messagesPerSecond", l.messagesPerSecond},
        {"burstMessages", l.burstMessages},
        {"maxChannelsPerUser", l.maxChannelsPerUser},
        {"historyPerChannel", l.historyPerChannel},
        {"maxSubscribersPerChannel", l.maxSubscribersPerChannel},
        {"maxConnections", l.maxConnections},
        {"idleTimeoutMs", l.idleTimeoutMs},
        {"loginTimeoutMs", l.loginTimeoutMs},
        {"historyQueueBytes", services::chat::ChatHistoryWriterConfig().maxQueueBytes},
    };
}

json AccountsDefaults() {
    accounts::AccountsConfig c;
    json scripts = json::object();
    // One entry per known script, keyed by its assetField. at() throws when the accounts config
    // has no name for a script, so the table and that map must cover the same scripts.
    for (const auto& s : net::account::kScripts) scripts[s.assetField] = c.scripts.at(s.script);
    const auto& r = c.limits;
    // The file gives Argon2 memory in KiB while AccountsConfig holds bytes, hence the division by
    // 1024.
    return {
        {"enabled", true},
        {"port", 8080},
        {"basePath", c.basePath},
        {"secret", kPublicDefaultSecret},
        {"publicUrl", c.publicUrl},
        {"emailVerification", c.emailVerification},
        {"initialCoins", c.initialCoins},
        {"minPasswordLength", c.minPasswordLength},
        {"maxPasswordLength", c.maxPasswordLength},
        {"argon2", {{"opsLimit", c.argon2.opsLimit}, {"memLimitKiB", c.argon2.memLimitBytes / 1024}}},
        {"maxConcurrentHashes", c.maxConcurrentHashes},
        {"maxWaitingHashes", c.maxWaitingHashes},
        {"limits",
         {{"signInPerAddressPerMinute", r.signInPerAddressPerMinute},
          {"failuresPerAddressPer15Minutes", r.failuresPerAddressPer15Minutes},
          {"failuresPerAccountPer15Minutes", r.failuresPerAccountPer15Minutes},
          {"maxKeys", r.maxKeys},
          {"registrationsPerAddressPerHour", r.registrationsPerAddressPerHour},
          {"resetsPerAddressPerHour", r.resetsPerAddressPerHour},
          {"resetsPerAccountPerHour", r.resetsPerAccountPerHour}}},
        {"sessionSeconds", c.sessionSeconds},
        {"resetKeySeconds", c.resetKeySeconds},
        {"resetKeyMaxTries", c.resetKeyMaxTries},
        {"verifySeconds", c.verifySeconds},
        {"maxBodyBytes", c.maxBodyBytes},
        {"httpThreads", c.httpThreads},
        {"maxConnections", c.maxConnections},
        {"maxConnectionsPerAddress", c.maxConnectionsPerAddress},
        {"requestTimeoutMs", c.requestTimeoutMs},
        {"keepAliveSeconds", c.keepAliveSeconds},
        {"trustedProxies", c.trustedProxies},
        {"fullSync", c.fullSync},
        {"smtp", {{"url", c.smtp.url}, {"from", c.smtp.from}, {"user", c.smtp.user}, {"password", ""}}},
        {"scripts", scripts},
    };
}

// Classic edit distance; the keys are short, so the quadratic table is nothing.
size_t EditDistance(const std::string& a, const std::string& b) {
    // Two rows replace the full table, because each cell needs only its left neighbour and the row
    // above.
    std::vector<size_t> prev(b.size() + 1), cur(b.size() + 1);
    // The row for an empty a: reaching the first j characters of b takes j insertions.
    for (size_t j = 0; j <= b.size(); ++j) prev[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        cur[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            // Case is ignored, so "Port" and "port" are 0 apart, while "prot" and "port" are 2
            // apart, as a swap of neighbours counts as two substitutions.
            size_t subst = prev[j - 1] + (std::tolower(a[i - 1]) == std::tolower(b[j - 1]) ? 0 : 1);
            cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, subst});
        }
        // After the swap prev holds the finished row. That is why the result is read from prev,
        // which is also right when a is empty and the loop never runs.
        std::swap(prev, cur);
    }
    return prev[b.size()];
}

// Walks the file and the defaults side by side and reports keys the defaults lack, with their
// dotted path, such as room.treads. Values are not looked at, since ValidateConfig judges those.
void CollectUnknown(const json& file, const json& defaults, const std::string& prefix,
                    std::vector<UnknownKey>& out) {
    // A section written as a plain value, such as "room": 5, has no keys to compare and ends the
    // walk here.
    if (!file.is_object() || !defaults.is_object()) return;
    for (auto it = file.begin(); it != file.end(); ++it) {
        std::string name = prefix.empty() ? it.key() : prefix + "." + it.key();
        auto known = defaults.find(it.key());
        if (known != defaults.end()) {
            // Free-form tables (script names) are checked by their service.
            if (known->is_object() && !known->empty()) CollectUnknown(*it, *known, name, out);
            continue;
        }
        std::string best;
        // The comparison is strict, so up to 3 edits give a suggestion, and on a tie the first key
        // in order stays. Only keys of the same section are candidates, so a key put in the wrong
        // section gets no hint of where it belongs.
        size_t bestDistance = 4;  // farther than this is no suggestion
        for (auto k = defaults.begin(); k != defaults.end(); ++k) {
            size_t d = EditDistance(it.key(), k.key());
            if (d < bestDistance) bestDistance = d, best = prefix.empty() ? k.key() : prefix + "." + k.key();
        }
        // best is empty when nothing was near enough, and the warning then leaves out its "did you
        // mean" part.
        out.push_back({name, best});
    }
}

// Values in the file are defaults; flags given on the command line are applied after.
void ApplyFile(ServerOptions& o) {
    // A missing key keeps the value the options already hold. Only settings with a field of their
    // own are copied here; the others stay in o.config and are read by section.
    o.databaseUrl = o.config.value("database", o.databaseUrl);
    o.bindHost = o.config.value("bind", o.bindHost);
    o.roomPort = o.section("room").value("port", o.roomPort);
    o.chatPort = o.section("chat").value("port", o.chatPort);
    o.httpPort = o.section("accounts").value("port", o.httpPort);
    o.room = o.section("room").value("enabled", o.room);
    o.chat = o.section("chat").value("enabled", o.chat);
    o.accounts = o.section("accounts").value("enabled", o.accounts);
    o.metrics = o.section("metrics").value("enabled", o.metrics);
    o.metricsPort = o.section("metrics").value("port", o.metricsPort);
    o.metricsBind = o.section("metrics").value("bind", o.metricsBind);
}

bool WriteDefaultFile(const std::filesystem::path& file, std::string* error) {
    std::error_code ec;
    // An existing folder is no error, so success is judged by ec and not by the return value.
    std::filesystem::create_directories(file.parent_path(), ec);
    if (ec)
        return *error = "cannot create data folder " + file.parent_path().string() + ": " + ec.message(),
               false;
    ::chmod(file.parent_path().c_str(), 0700);
    // The temporary file sits beside the final one, so the rename stays within one file system and
    // replaces the name in one step. A crash before it leaves a .tmp file, not half a config.
    std::filesystem::path temp = file;
    temp += ".tmp";
    {
        // The inner block closes the stream, and so writes out its buffer, before the file is
        // renamed.
        std::ofstream out(temp, std::ios::trunc);
        if (!out || !(out << DefaultConfig().dump(2) << "\n"))
            return *error = "cannot write " + temp.string(), false;
    }
    ::chmod(temp.c_str(), 0600);  // it holds the request-hash secret
    // The mode was set before this step, so the file never carries its final name with wider
    // permissions.
    std::filesystem::rename(temp, file, ec);
    if (ec) return *error = "cannot write " + file.string() + ": " + ec.message(), false;
    std::printf(
        "orva-server: wrote the default config to %s (every key is described in apps/server/README.md)\n",
        file.string().c_str());
    return true;
}

bool ParseFile(const std::string& path, json& out, std::string* error) {
    std::ifstream in(path);
    if (!in) return *error = "cannot read config file " + path, false;
    try {
        // The exception text gives the position of the syntax error, so it is passed on in the
        // message.
        out = json::parse(in);
    } catch (const json::parse_error& e) {
        return *error = "config file " + path + ": " + e.what(), false;
    }
    // An array or a bare number is valid JSON, but the code after this looks settings up by key,
    // which works on objects only.
    if (!out.is_object()) return *error = "config file " + path + " must hold a JSON object", false;
    return true;
}

// Port 0 is allowed and lets the system pick a free port. The type test comes first because
// get<int64_t>() throws on a string.
bool IsPort(const json& v) {
    return v.is_number_integer() && v.get<int64_t>() >= 0 && v.get<int64_t>() <= 65535;
}

}  // namespace

// The one list of settings: it is written as the default file, it defines the known keys, and
// EffectiveConfig starts from it. A setting missing here is reported as unknown.
json DefaultConfig() {
    return {
        {"bind", "0.0.0.0"},
        {"database", ""},
        {"room", RoomDefaults()},
        {"chat", ChatDefaults()},
        {"accounts", AccountsDefaults()},
        {"metrics", {{"enabled", false}, {"port", 9464}, {"bind", "127.0.0.1"}}},
        {"directory", DirectorySettings().toJson()},
    };
}

std::vector<UnknownKey> FindUnknownKeys(const json& file, const json& defaults) {
    std::vector<UnknownKey> out;
    // The two extra keys go into a copy, so files may use them without their appearing in a
    // freshly written default file.
    json known = defaults;
    known["data"] = "";                     // allowed in a file given with --config
    known["accounts"]["clientAsset"] = "";  // optional: the client's LoginDataBasePro file
    CollectUnknown(file, known, "", out);
    return out;
}

// Finds the file, parses it, settles the data folder, warns about unknown keys and copies the
// values into the options. The caller must apply command line flags afterwards, or the file would
// override them.
bool LoadConfig(ServerOptions& o, bool writeDefault, std::vector<UnknownKey>* unknown, std::string* error) {
    std::string path = o.configPath;
    // A path given by the user is never created: if that file is missing, ParseFile fails. Only
    // the data folder's own file may be written.
    if (path.empty()) {
        std::filesystem::path inData = std::filesystem::path(o.dataDir) / kConfigFileName;
        if (!std::filesystem::exists(inData)) {
            // o.config and loadedConfigPath stay as they were, so having no file at all is not an
            // error.
            if (!writeDefault) return true;  // defaults as they are
            if (!WriteDefaultFile(inData, error)) return false;
        }
        path = inData.string();
    }
    if (!ParseFile(path, o.config, error)) return false;
    // Only a file given by path may name the data folder. The folder's own file was found through
    // dataDir, so it has no say in where that is.
    if (!o.configPath.empty()) o.dataDir = o.config.value("data", o.dataDir);
    std::vector<UnknownKey> found = FindUnknownKeys(o.config, DefaultConfig());
    // Unknown keys are only warned about, and loading goes on.
    for (const auto& k : found)
        std::printf("orva-server: warning: unknown key \"%s\" in %s%s\n", k.key.c_str(), path.c_str(),
                    k.suggestion.empty() ? "" : (" (did you mean \"" + k.suggestion + "\"?)").c_str());
    if (unknown) *unknown = found;
    o.loadedConfigPath = path;
    ApplyFile(o);
    return true;
}

// PostgreSQL clients accept both spellings of the scheme.
bool IsPostgresUrl(const std::string& url) {
    return url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0;
}

// With data folder /srv/orva, "chat.db" becomes /srv/orva/chat.db, while an absolute path is
// returned as it is.
std::string DataPath(const ServerOptions& o, const std::string& path) {
    std::filesystem::path p(path);
    return p.is_relative() ? (std::filesystem::path(o.dataDir) / p).string() : p.string();
}

// Collects every problem instead of ending at the first, so one run shows all that needs changing.
// Switches and ports that flags can override are taken from the options, the rest from the file's
// sections.
std::vector<std::string> ValidateConfig(const ServerOptions& o) {
    std::vector<std::string> problems;
    if (!o.room && !o.chat && !o.accounts)
        problems.push_back("every service is off (--no-room, --no-chat, --no-accounts): nothing to serve");
    const std::string& db = o.databaseUrl;
    // An empty URL is fine and means the SQLite file orva.db in the data folder, as
    // EffectiveConfig shows. A bare path without "sqlite:" is refused.
    if (!db.empty() && db.rfind("sqlite:", 0) != 0 && db.rfind("postgresql://", 0) != 0 &&
        db.rfind("postgres://", 0) != 0)
        problems.push_back("database URL \"" + db + "\" is neither sqlite:PATH nor postgresql://...");
    // Ports and switches are checked even for services that are off.
    for (const char* s : {"room", "chat", "accounts", "metrics"}) {
        const json& section = o.section(s);
        if (section.contains("port") && !IsPort(section["port"]))
            problems.push_back(std::string(s) + ".port must be a whole number from 0 to 65535");
        if (section.contains("enabled") && !section["enabled"].is_boolean())
            problems.push_back(std::string(s) + ".enabled must be true or false");
    }
    if (const json& room = o.section("room");
        room.contains("hosts") && !(room["hosts"].is_number_integer() && room["hosts"].get<int64_t>() >= 1 &&
                                    room["hosts"].get<int64_t>() <= 64))
        problems.push_back("room.hosts must be a whole number from 1 to 64");
    // The last thread listens on room port + threads - 1: from 65530, 6 threads end at 65535 and
    // pass, 7 would need 65536. The sum uses o.roomPort, so a port set by a flag counts.
    if (const json& room = o.section("room"); room.contains("threads")) {
        const json& t = room["threads"];
        if (!(t.is_number_integer() && t.get<int64_t>() >= 1 && t.get<int64_t>() <= 64))
            problems.push_back("room.threads must be a whole number from 1 to 64");
        else if (o.roomPort + t.get<int64_t>() - 1 > 65535)
            problems.push_back("room.threads: relay thread ports (room.port + thread) pass 65535");
    }
    if (const json& room = o.section("room"); room.contains("pinThreads") && !room["pinThreads"].is_boolean())
        problems.push_back("room.pinThreads must be true or false");
    // Only the room relay uses the directory, so its section is ignored while the relay is off.
    if (o.room)
        for (auto& p : DirectorySettings::Check(o.section("directory"))) problems.push_back(p);
    if (const json& chat = o.section("chat"); o.chat) {
        if (chat.contains("database")) {
            const json& db = chat["database"];
            // A value that is no string turns into an empty one and so gets the same message.
            // "chat.db" passes as a file name, while any "://" must belong to PostgreSQL.
            std::string v = db.is_string() ? db.get<std::string>() : std::string();
            if (v.empty() || (v.find("://") != std::string::npos && !IsPostgresUrl(v)))
                problems.push_back("chat.database must be a SQLite file or postgresql://...");
        }
        if (chat.contains("redis")) {
            const json& url = chat["redis"];
            // ParseRedisUrl may give its reason here, which is appended to the message. With a
            // valid url and no database key, the lookup further down yields an empty string and is
            // refused too, as the default history is a local SQLite file.
            std::string why;
            if (!url.is_string() ||
                (!url.get<std::string>().empty() && !services::redis::ParseRedisUrl(url.get<std::string>(), &why)))
                problems.push_back("chat.redis must be empty or redis://HOST:PORT" + (why.empty() ? "" : ": " + why));
            else if (!url.get<std::string>().empty() && !IsPostgresUrl(chat.value("database", std::string())))
                problems.push_back(
                    "chat.redis shares channels with other chat nodes, so chat.database must be the history they "
                    "share (postgresql://...)");
        }
        if (chat.contains("redisPassword") && !chat["redisPassword"].is_string())
            problems.push_back("chat.redisPassword must be a string");
        if (chat.contains("nodeId")) {
            const json& id = chat["nodeId"];
            if (!id.is_string() || id.get<std::string>().size() > 64 ||
                id.get<std::string>().find_first_of(" \t\r\n") != std::string::npos)
                problems.push_back("chat.nodeId must be a name of at most 64 characters without blanks");
        }
        if (chat.contains("historyQueueBytes")) {
            const json& q = chat["historyQueueBytes"];
            // The upper bound 2^34 does not fit a 32-bit int, so the shift is done in int64_t.
            if (!(q.is_number_integer() && q.get<int64_t>() >= 64 * 1024 && q.get<int64_t>() <= (int64_t(1) << 34)))
                problems.push_back("chat.historyQueueBytes must be a whole number from 65536 to 17179869184");
        }
    }
    if (o.accounts) {
        // The accounts service checks its own section: it is parsed into a config that is thrown
        // away, and only the error text is kept.
        accounts::AccountsConfig config;
        std::string error;
        // A copy, because an empty clientAsset is removed from it below and then counts as not
        // given.
        json section = o.section("accounts");
        if (section.contains("clientAsset") && section["clientAsset"].is_string() &&
            section["clientAsset"].get<std::string>().empty())
            section.erase("clientAsset");
        if (!accounts::AccountsConfig::FromJson(section, o.dataDir, config, &error))
            problems.push_back(error);
    }
    return problems;
}

// Layers three sources: the defaults, then the file, then the options, so a flag beats the file.
// Secrets are masked last, once no later step can put them back.
json EffectiveConfig(const ServerOptions& o) {
    json out = DefaultConfig();
    // A merge patch goes into nested objects but replaces arrays whole, so trustedProxies in the
    // file is not added to the default list. A null in the file removes the key.
    out.merge_patch(o.config);
    out.erase("data");
    out["data"] = o.dataDir;
    out["database"] = o.databaseUrl.empty() ? "sqlite:" + DataPath(o, "orva.db") : o.databaseUrl;
    out["bind"] = o.bindHost;
    out["room"]["port"] = o.roomPort;
    out["chat"]["port"] = o.chatPort;
    out["accounts"]["port"] = o.httpPort;
    out["room"]["enabled"] = o.room;
    out["chat"]["enabled"] = o.chat;
    out["accounts"]["enabled"] = o.accounts;
    out["metrics"]["enabled"] = o.metrics;
    out["metrics"]["port"] = o.metricsPort;
    out["metrics"]["bind"] = o.metricsBind;
    // An empty value stays empty, so the output still tells a missing secret from one that is set.
    auto mask = [](json& v) {
        if (v.is_string() && !v.get<std::string>().empty()) v = "(set)";
    };
    // The built-in secret gets its own label, so one can see from the output that it was never
    // changed. The reference points into out, so assigning to it changes the result.
    json& secret = out["accounts"]["secret"];
    if (secret.is_string() && secret.get<std::string>() == kPublicDefaultSecret)
        secret = "(public default)";
    else
        mask(secret);
    // A PostgreSQL or Redis URL may carry a password: user:password@host.
    auto maskUrl = [](json& v) {
        if (!v.is_string()) return;
        std::string url = v.get<std::string>();
        size_t scheme = url.find("://"), at = url.find('@');
        if (scheme != std::string::npos && at != std::string::npos) {
            size_t colon = url.find(':', scheme + 3);
            if (colon != std::string::npos && colon < at) v = url.substr(0, colon + 1) + "(set)" + url.substr(at);
        }
    };
    maskUrl(out["database"]);
    maskUrl(out["chat"]["database"]);
    maskUrl(out["chat"]["redis"]);
    // Masking goes by name, so a new secret in the config needs a line of its own here or it is
    // returned in plain text.
    mask(out["accounts"]["smtp"]["password"]);
    mask(out["chat"]["tokenSecret"]);
    mask(out["chat"]["redisPassword"]);
    mask(out["directory"]["password"]);
    return out;
}

}  // namespace orva::server
