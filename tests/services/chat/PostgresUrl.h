// PostgresUrl.h -- the throw-away PostgreSQL's connection string as the postgresql:// url the chat
// server takes (it reads anything else as a SQLite file name).
#pragma once

#include <map>
#include <sstream>
#include <string>

namespace orva::testing {

// An empty string stays empty (history in memory).
inline std::string PostgresUrl(const std::string& conninfo) {
    if (conninfo.empty()) return {};
    std::map<std::string, std::string> kv;
    std::istringstream in(conninfo);
    for (std::string pair; in >> pair;)
        if (auto eq = pair.find('='); eq != std::string::npos) kv[pair.substr(0, eq)] = pair.substr(eq + 1);
    return "postgresql://" + kv["user"] + "@" + kv["host"] + ":" + kv["port"] + "/" + kv["dbname"];
}

}  // namespace orva::testing
