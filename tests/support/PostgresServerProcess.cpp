// PostgresServerProcess.cpp -- initdb and pg_ctl in a temporary folder, one server per test binary.
#include "tests/support/PostgresServerProcess.h"

#include <arpa/inet.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>

#include "tests/support/FreeTcpPort.h"
#include "tests/support/TempDir.h"

namespace orva::test {
namespace {

// The Debian package layout. No other place is searched, so a server installed elsewhere counts as
// not installed.
const char* kPgBin = "/usr/lib/postgresql/15/bin";

// initdb refuses to run as root, so as root the cluster belongs to the "postgres" user.
class PostgresCluster {
  public:
    // Failures use the comma operator: the reason is stored in *why and false is returned. On
    // success *why is left alone.
    bool start(std::string* why) {
        if (!std::filesystem::exists(std::string(kPgBin) + "/pg_ctl"))
            return *why = "pg_ctl not installed", false;
        if (dir_.path().empty()) return *why = "cannot create a temporary folder", false;
        const std::string dir = dir_.str();
        std::string prefix;
        if (::geteuid() == 0) {
            passwd* pw = ::getpwnam("postgres");
            if (!pw) return *why = "running as root and there is no postgres user", false;
            // The postgres user must own the folder to create the data directory, socket and log
            // in it. The prefix then runs each server command as that user.
            if (::chown(dir.c_str(), pw->pw_uid, pw->pw_gid) != 0)
                return *why = "cannot chown temp dir", false;
            prefix = "runuser -u postgres -- ";
        }
        std::string data = dir + "/data", log = dir + "/log";
        // Trust authentication is what lets conninfo() do without a password. Output goes to a
        // file, which the failure message names.
        std::string init = prefix + kPgBin + "/initdb -D " + data +
                           " -A trust -U postgres -E UTF8 --no-sync >" + dir + "/initdb.out 2>&1";
        if (std::system(init.c_str()) != 0) return *why = "initdb failed (see " + dir + "/initdb.out)", false;
        // Kept for the destructor too, with the prefix included, because pg_ctl refuses root just
        // as initdb does.
        ctl_ = prefix + kPgBin + "/pg_ctl -D " + data;
        // Test binaries run in parallel: another may take the free port first, so try a few.
        for (int attempt = 0; attempt < 5; ++attempt) {
            port_ = FreeTcpPort();
            // -k puts the Unix socket in the temporary folder instead of a system directory that
            // this user may not be able to write to. Durability is switched off for speed, as the
            // data need not survive a crash.
            std::string opts = "-p " + std::to_string(port_) + " -k " + dir +
                               " -c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=off";
            // With -w, exit status 0 means the server is up, so callers can connect straight away.
            std::string run = ctl_ + " -o '" + opts + "' -l " + log + " -w -t 60 start >/dev/null 2>&1";
            if (std::system(run.c_str()) == 0) return started_ = true;
        }
        return *why = "pg_ctl start failed (see " + log + ")", false;
    }
    // Immediate mode skips the orderly shutdown, whose result would be thrown away. The body runs
    // before dir_ is destroyed, so the server stops while its folder is still there.
    ~PostgresCluster() {
        if (started_) std::system((ctl_ + " -m immediate -w stop >/dev/null 2>&1").c_str());
    }
    std::string conninfo(const std::string& db) const {
        return "host=127.0.0.1 port=" + std::to_string(port_) + " user=postgres dbname=" + db;
    }

  private:
    TempDir dir_{"orva-pg"};
    std::string ctl_;
    int port_ = 0;
    bool started_ = false;
};

}  // namespace

std::optional<std::string> FreshPostgresDatabase(std::string* whyNot) {
    static std::mutex mutex;
    static std::unique_ptr<PostgresCluster> cluster;
    static std::string failure;
    static int counter = 0;
    std::lock_guard<std::mutex> lock(mutex);
    // The first failure is remembered: later calls return the same reason at once instead of going
    // through initdb and the start attempts again. The lock keeps two threads from both starting a
    // cluster.
    if (!cluster && failure.empty()) {
        auto c = std::make_unique<PostgresCluster>();
        if (c->start(&failure)) cluster = std::move(c);
    }
    if (!cluster) return *whyNot = failure, std::nullopt;
    // The process id separates test binaries and the counter separates calls: in process 4321 the
    // first name is orva_test_4321_1.
    std::string name = "orva_test_" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
    // CREATE DATABASE needs a connection to a database that already exists, and initdb makes
    // "postgres".
    PGconn* c = PQconnectdb(cluster->conninfo("postgres").c_str());
    bool ok = PQstatus(c) == CONNECTION_OK;
    if (ok) {
        PGresult* r = PQexec(c, ("CREATE DATABASE " + name).c_str());
        ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        // The message belongs to the result, so it is copied before PQclear frees it; the
        // connection's message is likewise copied before PQfinish.
        if (!ok) *whyNot = PQresultErrorMessage(r);
        PQclear(r);
    } else {
        *whyNot = PQerrorMessage(c);
    }
    PQfinish(c);
    if (!ok) return std::nullopt;
    return cluster->conninfo(name);
}

}  // namespace orva::test
