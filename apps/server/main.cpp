// orva-server: the room relay, lobby chat and account web service on real sockets.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "apps/server/ServerConfig.h"
#include "apps/server/ServerOptions.h"

namespace orva::server {

// A missing key and a value that is not an object both give the same static empty object, so
// callers can look up keys without checking first. Both arms of the ?: are const lvalues, so
// nothing is copied: the reference points into `config` or at the static, and goes stale if
// `config` is changed.
const nlohmann::json& ServerOptions::section(const char* name) const {
    static const nlohmann::json empty = nlohmann::json::object();
    auto it = config.find(name);
    return it != config.end() && it->is_object() ? *it : empty;
}

// "./orva-data" and "orva.db" give "./orva-data/orva.db". An absolute fileName replaces dataDir,
// as path's operator/ does.
std::string ServerOptions::sqlitePathOr(const std::string& fileName) const {
    return (std::filesystem::path(dataDir) / fileName).string();
}

namespace {

const char* kUsage =
    "usage: orva-server [options]\n"
    "       orva-server accounts outbox   print queued mails\n"
    "       orva-server check-config   validate the config and print the effective values\n"
    "       orva-server default-config print a config with every key at its default\n"
    "       orva-server accounts set-status NAME 0|1|2|3   make an account normal, admin, moderator or "
    "banned\n"
    "  --config FILE      JSON config file (default DIR/orva-server.json, written with every default on\n"
    "                     first start; keys are described in apps/server/README.md)\n"
    "  --data DIR         data folder: SQLite file, outbox, generated secrets (default ./orva-data)\n"
    "  --database URL     sqlite:PATH (default under --data) or postgresql://...\n"
    "  --bind HOST        address to listen on (default 0.0.0.0)\n"
    "  --room-port N      UDP port of the room relay (default 5055, 0 = any free port)\n"
    "  --chat-port N      TCP port of the lobby chat (default 5056)\n"
    "  --http-port N      TCP port of the account service (default 8080)\n"
    "  --metrics-port N   serve GET /metrics (Prometheus text) on 127.0.0.1:N (off by default)\n"
    "  --no-room / --no-chat / --no-accounts   leave that service out\n";

volatile std::sig_atomic_t gStop = 0;  // the only process-wide state: set by the signal handler
// Little else may be done inside a signal handler, so it sets the flag and the shutdown itself
// runs on the main thread, in Serve.
void OnSignal(int) {
    gStop = 1;
}

// The whole string must be a number: "80x" fails because `end` stops at the x. An empty string
// needs its own test, since strtol leaves `end` on the terminator there too. A number too long for
// strtol comes back as the largest long and fails the range check. `out` is untouched on failure.
bool ParsePort(const std::string& s, int& out) {
    char* end = nullptr;
    long v = std::strtol(s.c_str(), &end, 10);
    if (s.empty() || *end || v < 0 || v > 65535) return false;
    out = static_cast<int>(v);
    return true;
}

// Two passes: find --config first so that flags override the file whatever their order.
int ParseArgs(int argc, char** argv, ServerOptions& o, std::vector<std::string>& rest) {
    std::vector<std::string> args(argv + 1, argv + argc);
    for (size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == "--config") o.configPath = args[i + 1];
        if (args[i] == "--data") o.dataDir = args[i + 1];  // where the default config lives
    }
    // Decides whether LoadConfig may write the default file: printing help or running a command
    // must not create one as a side effect.
    bool serving = true;
    for (const auto& a : args)
        if (a == "accounts" || a == "check-config" || a == "default-config" || a == "--help" || a == "-h")
            serving = false;
    std::string error;
    if (!LoadConfig(o, serving, nullptr, &error))
        return std::fprintf(stderr, "error: %s\n", error.c_str()), 2;
    // Second pass: the file's values are in `o` by now, so each flag found here overwrites them.
    // Words without a leading dash collect in `rest` in order, so "accounts --data X outbox"
    // leaves "accounts", "outbox".
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Moves `i` past the value so that the loop does not read it as another option. With
        // nothing left it returns false and leaves `v` alone.
        auto next = [&](std::string& v) {
            if (i + 1 >= args.size()) return false;
            v = args[++i];
            return true;
        };
        std::string v;
        // 1 means finished without an error; main turns it into exit code 0, while 2 is passed on
        // as it is.
        if (a == "--help" || a == "-h") return std::fputs(kUsage, stdout), 1;
        if (a == "--config") {
            // The first pass has used this value already; here it is just stepped over.
            next(v);
            continue;
        }
        if (a == "--no-room") {
            o.room = false;
            continue;
        }
        if (a == "--no-chat") {
            o.chat = false;
            continue;
        }
        if (a == "--no-accounts") {
            o.accounts = false;
            continue;
        }
        bool ok = true;
        if (a == "--data")
            ok = next(o.dataDir);
        else if (a == "--database")
            ok = next(o.databaseUrl);
        else if (a == "--bind")
            ok = next(o.bindHost);
        else if (a == "--room-port")
            ok = next(v) && ParsePort(v, o.roomPort);
        else if (a == "--chat-port")
            ok = next(v) && ParsePort(v, o.chatPort);
        else if (a == "--http-port")
            ok = next(v) && ParsePort(v, o.httpPort);
        else if (a == "--metrics-port")
            ok = next(v) && ParsePort(v, o.metricsPort), o.metrics = true;
        else if (!a.empty() && a[0] == '-')
            return std::fprintf(stderr, "unknown option %s\n%s", a.c_str(), kUsage), 2;
        else
            rest.push_back(a);
        // `a` still names the option although next() has moved `i`, because the reference was
        // bound before that.
        if (!ok) return std::fprintf(stderr, "bad value for %s\n", a.c_str()), 2;
    }
    return 0;
}

// How to get past a service that could not open its port.
std::string StartHint(const std::string& module, const std::string& error) {
    // The error text is the one clue to the cause: without "bind" or "in use" in it the hint is
    // empty and Serve prints the error alone.
    if (error.find("bind") == std::string::npos && error.find("in use") == std::string::npos) return "";
    const char* flag = module == "room"      ? "--room-port"
                       : module == "chat"    ? "--chat-port"
                       : module == "metrics" ? "--metrics-port"
                                             : "--http-port";
    return "\n  the port may be in use by another program (another orva-server?): choose another with " +
           std::string(flag) + " N or \"" + module +
           "\": {\"port\": N} in the config, or leave the service out with --no-" + module;
}

// Stricter than Serve: an unknown key counts as a problem here and makes the exit code 1, while
// Serve refuses to start just for what ValidateConfig finds.
int CheckConfig(const ServerOptions& o) {
    std::vector<UnknownKey> unknown = FindUnknownKeys(o.config, DefaultConfig());
    std::vector<std::string> problems = ValidateConfig(o);
    for (const auto& k : unknown)
        problems.push_back("unknown key \"" + k.key + "\"" +
                           (k.suggestion.empty() ? "" : " (did you mean \"" + k.suggestion + "\"?)"));
    std::printf("config file: %s\n%s\n",
                o.loadedConfigPath.empty() ? "(none yet: defaults)" : o.loadedConfigPath.c_str(),
                EffectiveConfig(o).dump(2).c_str());
    for (const auto& p : problems) std::printf("problem: %s\n", p.c_str());
    std::printf(problems.empty() ? "config is valid\n" : "config has %zu problem(s)\n", problems.size());
    return problems.empty() ? 0 : 1;
}

// Returns 2 for a bad config, 1 when the data folder or a service fails, and 0 after a stop by
// signal.
int Serve(const ServerOptions& o) {
    std::vector<std::string> problems = ValidateConfig(o);
    for (const auto& p : problems) std::fprintf(stderr, "error: %s\n", p.c_str());
    if (!problems.empty()) return 2;
    std::error_code ec;
    // Has to precede the modules, which keep their files in this folder. A folder that already
    // exists is not an error.
    std::filesystem::create_directories(o.dataDir, ec);
    if (ec)
        return std::fprintf(stderr, "error: cannot create data folder %s: %s\n", o.dataDir.c_str(),
                            ec.message().c_str()),
               1;
    // It holds password hashes, e-mail addresses, secrets and mailed keys: the owner's eyes only.
    std::filesystem::permissions(o.dataDir, std::filesystem::perms::owner_all, ec);
    // A warning and no more, so a file system without Unix permissions does not keep the server
    // from running.
    if (ec)
        std::fprintf(stderr, "warning: cannot make data folder %s private: %s\n", o.dataDir.c_str(),
                     ec.message().c_str());
    std::vector<std::unique_ptr<ServerModule>> modules;
    if (o.room) modules.push_back(MakeRoomModule(o));
    if (o.chat) modules.push_back(MakeChatModule(o));
    if (o.accounts) modules.push_back(MakeAccountsModule(o));
    if (o.metrics) {
        std::vector<const ServerModule*> observed;
        // These raw pointers stay good when `modules` grows, because the vector moves the
        // unique_ptrs and not the modules they own.
        for (auto& m : modules) observed.push_back(m.get());
        modules.push_back(MakeMetricsModule(o, observed));
    }
    // Installed before the first start(), so a signal during start-up is remembered and the wait
    // loop below ends at once.
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGINT, OnSignal);
    // Without this, writing to a socket whose peer has gone would kill the process instead of
    // returning an error.
    std::signal(SIGPIPE, SIG_IGN);
    for (auto& m : modules) {
        std::string error;
        if (!m || !m->start(&error)) {
            std::string name = m ? m->name() : "a";
            std::fprintf(stderr, "error: %s service failed to start: %s%s\n", name.c_str(), error.c_str(),
                         StartHint(name, error).c_str());
            // Every module is stopped, including the failed one and those not yet started, so
            // stop() has to cope with a module that never ran.
            for (auto& s : modules)
                if (s) s->stop();
            return 1;
        }
    }
    std::fflush(stdout);
    while (!gStop) usleep(50 * 1000);
    std::printf("orva-server: stopping\n");
    // Reverse order stops the metrics module first, before the modules whose figures it reads. No
    // null check is needed: a null module would have ended the start loop.
    for (auto it = modules.rbegin(); it != modules.rend(); ++it) (*it)->stop();
    std::printf("orva-server: stopped\n");
    return 0;
}

}  // namespace
}  // namespace orva::server

int main(int argc, char** argv) {
    using namespace orva::server;
    // Line buffering makes log lines appear at once even when stdout is a pipe or a file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    ServerOptions options;
    std::vector<std::string> rest;
    if (int rc = ParseArgs(argc, argv, options, rest)) return rc == 1 ? 0 : rc;
    if (!rest.empty() && rest[0] == "check-config") return CheckConfig(options);
    if (!rest.empty() && rest[0] == "default-config")
        return std::printf("%s\n", DefaultConfig().dump(2).c_str()), 0;
    if (!rest.empty() && rest[0] == "accounts")
        return RunAccountsCommand(options, {rest.begin() + 1, rest.end()});
    if (!rest.empty()) return std::fprintf(stderr, "unknown command %s\n", rest[0].c_str()), 2;
    return Serve(options);
}
