// Account service load driver. The service and a bare cpp-httplib form handler run in a child process
// pinned to one core; the clients run on the other cores. For 8 and 64 keep-alive clients it prints
// statistics saves, ranking reads and sign-ins per second against the bare handler (sign-ins against
// the argon2id ceiling of that core), then saves and ranking reads alone and under a flood of wrong
// passwords.
#include <httplib.h>
#include <sched.h>
#include <sodium.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "game/account/AccountRequests.h"
#include "services/accounts/AccountServer.h"
#include "services/http/HttpClient.h"

namespace {

using namespace orva;
using Clock = std::chrono::steady_clock;
using T = game::vg_LoginProDataBase::URLType;

// Equal to the largest client count used below, so `c % kAccounts` gives each client of a run its
// own account.
constexpr int kAccounts = 64;

// Same listen queue as the account server, so the comparison is of handlers, not of accept queues.
class BareServer : public httplib::Server {
  public:
    // Calling listen() again on a listening socket changes its queue length. svr_sock_ is a
    // protected member of httplib::Server, hence the subclass, and it is open only after the bind.
    void widenBacklog(int n) { ::listen(svr_sock_, n); }
};

// One request that Drive repeats. `form` and `cookie` are called on the client threads, several at
// once, so they may read shared data but must not change it.
struct Target {
    int port;
    std::string path;
    std::function<http::HttpForm(int client)> form;
    std::function<std::string(int client)> cookie;  // "" for none
    std::string expect;                             // an answer counts only when its body holds this
};

// Runs `clients` keep-alive connections against the target for `seconds`; returns answers per second.
double Drive(const Target& t, int clients, double seconds, std::atomic<bool>* stopEarly = nullptr,
             long* failures = nullptr) {
    std::atomic<long> done{0}, failed{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        // `c` is captured by value because the loop changes it while the threads start.
        threads.emplace_back([&, c] {
            httplib::Client client("127.0.0.1", t.port);
            client.set_tcp_nodelay(true);
            client.set_keep_alive(true);
            client.set_read_timeout(30, 0);
            httplib::Headers headers;
            if (t.cookie && !t.cookie(c).empty()) headers.emplace("Cookie", t.cookie(c));
            // Encoded once per client, outside the loop, so building the form costs nothing in the
            // measured rate.
            std::string body = http::EncodeForm(t.form(c));
            // The flags are read between requests, so a request under way is finished and counted.
            while (!stop && !(stopEarly && *stopEarly)) {
                auto r = client.Post(t.path.c_str(), headers, body, "application/x-www-form-urlencoded");
                // A lost connection (null `r`), another status and a body without `expect` all
                // count as failures.
                if (r && r->status == 200 && r->body.find(t.expect) != std::string::npos)
                    ++done;
                else
                    ++failed;
            }
        });
    }
    auto start = Clock::now();
    // With `stopEarly` the caller's flag ends the run and `seconds` is not used.
    if (stopEarly) {
        while (!*stopEarly) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } else {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    }
    stop = true;
    for (auto& th : threads) th.join();
    // Taken after the joins, because the answers that arrive while the threads wind down are
    // counted too.
    double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    if (failures) *failures = failed;
    // More failures than good answers means the printed rate says little about the target, so it
    // is pointed out.
    if (failed > done)
        std::fprintf(stderr, "warning: %ld of %ld answers to %s were not %s\n", static_cast<long>(failed),
                     static_cast<long>(failed + done), t.path.c_str(), t.expect.c_str());
    return static_cast<double>(done) / elapsed;
}

// One argon2id check after another for at least `seconds` (and 10 checks): the time of one check.
double ArgonCheckMs(const accounts::PasswordCost& cost, double seconds) {
    char stored[crypto_pwhash_STRBYTES];
    // The 8 is the length of "password". Returns -1 if hashing fails, as it does when the memory
    // cannot be had, and also if a check below does not match.
    if (crypto_pwhash_str(stored, "password", 8, cost.opsLimit, cost.memLimitBytes) != 0) return -1;
    auto start = Clock::now();
    int n = 0, wrong = 0;
    // The minimum of 10 steadies the mean when checks are slow: at 100 ms each and `seconds` 0.5
    // it runs 10 checks over one second, not 5.
    while (n < 10 || std::chrono::duration<double>(Clock::now() - start).count() < seconds) {
        wrong += crypto_pwhash_str_verify(stored, "password", 8) != 0;
        ++n;
    }
    if (wrong) return -1;
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / n;
}

// Affects the calling thread, and threads or processes it creates later inherit the setting. That
// is how the child gets its core and Drive's clients get theirs. A failure is printed and the run
// goes on unpinned.
void PinTo(const std::vector<int>& cores) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int c : cores) CPU_SET(c, &set);
    if (sched_setaffinity(0, sizeof set, &set) != 0) std::perror("sched_setaffinity");
}

// Sent through the pipe as raw bytes, which works because both ends are the same program; keep it
// free of pointers and strings.
struct Ports {
    int service = 0, bare = 0;
};

// The child: the account service and the bare handler on the pinned core until the parent closes `quit`.
[[noreturn]] void ServeInChild(const std::string& dir, const accounts::AccountsConfig& config, int report,
                               int quit) {
    // The database lives in the run's own folder. Port 0 below lets the system pick a free port,
    // which port() then tells.
    accounts::AccountServer server(accounts::OpenSqlite(dir + "/bench.db", config.fullSync), config,
                                   [](const std::string&) {});
    std::string error;
    if (!server.start("127.0.0.1", 0, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::_Exit(1);
    }
    BareServer bare;
    // As many threads as the account service gets through httpThreads. A keep-alive connection
    // holds its httplib thread, so the pool must exceed the number of clients.
    bare.new_task_queue = [] { return new httplib::ThreadPool(160); };
    bare.set_tcp_nodelay(true);
    // httplib closes a connection after a set number of requests; a high limit keeps reconnects
    // out of the figures.
    bare.set_keep_alive_max_count(100000);
    bare.Post("/bare", [](const httplib::Request& req, httplib::Response& res) {
        // A form handler: the same form parsing any handler does, then a fixed answer.
        httplib::Params params;
        httplib::detail::parse_query_text(req.body, params);
        res.set_content(params.count("name") ? "success" : "bad", "text/plain");
    });
    // Both ports are bound before they are reported, so the parent can connect as soon as it has
    // read them.
    Ports ports{server.port(), bare.bind_to_any_port("127.0.0.1")};
    bare.widenBacklog(1024);
    std::thread bareThread([&] { bare.listen_after_bind(); });
    (void)!::write(report, &ports, sizeof ports);
    char c;
    // Nothing is ever written to this pipe: read() blocks until the parent's end closes, which
    // also happens if the parent dies.
    while (::read(quit, &c, 1) > 0) {
    }
    bare.stop();
    // stop() makes listen_after_bind() return, so this join ends.
    bareThread.join();
    server.stop();
    // Leaves without running exit handlers or flushing stdio buffers copied from the parent by
    // fork, and never returns into main.
    std::_Exit(0);
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 2.0;
    int cores = static_cast<int>(std::thread::hardware_concurrency());
    // The last core by default; --core picks another. An argument that is no known option is read
    // as the seconds per figure.
    int serverCore = cores - 1;
    int hashSlots = 0;
    bool fullSync = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--core" && i + 1 < argc)
            serverCore = std::atoi(argv[++i]);
        else if (a == "--hash-slots" && i + 1 < argc)
            hashSlots = std::atoi(argv[++i]);
        else if (a == "--full-sync")
            fullSync = true;
        else
            seconds = std::atof(argv[i]);
    }
    if (sodium_init() < 0) return 1;
    // The process id in the name keeps two runs at the same time from sharing a database.
    std::string dir =
        (std::filesystem::temp_directory_path() / ("orva-bench-accounts-" + std::to_string(::getpid())))
            .string();
    std::filesystem::create_directories(dir);

    accounts::AccountsConfig config;
    config.secret = "bench-secret";
    config.limits = {};
    // Limits off: the benchmark is one address hammering on purpose.
    config.limits.signInPerAddressPerMinute = config.limits.failuresPerAddressPer15Minutes =
        config.limits.failuresPerAccountPer15Minutes = config.limits.registrationsPerAddressPerHour = 0;
    config.limits.resetsPerAddressPerHour = config.limits.resetsPerAccountPerHour = 0;
    config.httpThreads = 160;
    config.maxConnectionsPerAddress = 1000;  // every client of the benchmark shares one address
    // 0 means the option was not given and keeps the config's own default, which is read back for
    // the printed header.
    if (hashSlots > 0) config.maxConcurrentHashes = hashSlots;
    hashSlots = config.maxConcurrentHashes;
    config.maxWaitingHashes = 256;
    config.fullSync = fullSync;

    // The ceiling of sign-ins is one argon2id check after another on the server's core.
    PinTo({serverCore});
    // Measured while this process is pinned to the server's core. The child forked below inherits
    // the pin; the parent moves to the other cores afterwards.
    double checkMs = ArgonCheckMs(config.argon2, seconds / 2);
    // `report` carries the ports from child to parent, and `quit` tells the child to end when the
    // parent closes it. Each side closes the ends it does not use, or end of file would never be
    // seen.
    int report[2], quit[2];
    if (::pipe(report) != 0 || ::pipe(quit) != 0) return 1;
    // Forked before this program starts any thread, since fork copies just the calling one and a
    // lock held by another would stay locked in the child.
    pid_t child = ::fork();
    if (child == 0) {
        ::close(report[0]);
        ::close(quit[1]);
        ServeInChild(dir, config, report[1], quit[0]);
    }
    ::close(report[1]);
    ::close(quit[0]);
    std::vector<int> others;
    for (int c = 0; c < cores; ++c)
        if (c != serverCore) others.push_back(c);
    PinTo(others);
    Ports ports;
    // If the service cannot start, the child exits and its end closes, so read() returns 0 and the
    // run stops here.
    if (::read(report[0], &ports, sizeof ports) != sizeof ports)
        return std::fprintf(stderr, "server failed\n"), 1;
    // Lets the code below write server.port() although the real server object lives in the child.
    struct {
        int port() const { return p; }
        int p;
    } server{ports.service};
    int barePort = ports.bare;

    game::vg_LoginProDataBase asset;
    asset.PhpHostPath = "http://127.0.0.1:" + std::to_string(server.port()) + config.basePath;
    asset.SecretKey = config.secret;
    asset.RequiredEmailVerification = false;

    // Accounts and their sessions, made through the service itself.
    std::vector<std::string> cookies(kAccounts);
    // Filled by the maker threads without a lock: each writes its own index, and the vectors are
    // not resized. An entry stays at its default if that sign-in fails.
    std::vector<game::LoginUserInfo> users(kAccounts);
    {
        std::vector<std::thread> makers;
        for (int i = 0; i < kAccounts; ++i)
            makers.emplace_back([&, i] {
                httplib::Client c("127.0.0.1", server.port());
                std::string name = "bench" + std::to_string(i);
                auto reg = c.Post((config.basePath + "vg_Register.php").c_str(),
                                  http::EncodeForm(game::AccountRequests::Registration(
                                      asset, name, name, "password", 0, "", "")),
                                  "application/x-www-form-urlencoded");
                if (!reg || reg->body != "success")
                    std::fprintf(stderr, "register %s: %s\n", name.c_str(),
                                 reg ? reg->body.c_str() : httplib::to_string(reg.error()).c_str());
                auto r = c.Post((config.basePath + "vg_Login.php").c_str(),
                                http::EncodeForm(game::AccountRequests::SignIn(name, "password")),
                                "application/x-www-form-urlencoded");
                if (!r) return;
                if (auto u = game::AccountAnswers::SignIn(r->body, "")) users[i] = *u;
                // Keeps the name=value part: "a=b; Path=/" becomes "a=b". Without the header the
                // result is empty, and Drive then sends no cookie.
                std::string set = r->get_header_value("Set-Cookie");
                cookies[i] = set.substr(0, set.find(';'));
            });
        for (auto& m : makers) m.join();
    }

    // Cuts scheme, host and port off the URL, because httplib's client wants the path. With port
    // 5000 and basePath "/x/", PhpHostPath has 24 characters; 24 - 3 = 21 is where "/x/" begins.
    // It relies on GetUrl starting with PhpHostPath.
    auto path = [&](T t) {
        return asset.GetUrl(t).substr(asset.PhpHostPath.size() - config.basePath.size());
    };
    Target bareTarget{barePort,
                      "/bare",
                      [](int) {
                          return http::HttpForm{{"name", "x"}, {"password", "y"}};
                      },
                      {},
                      "success"};
    Target signIn{server.port(),
                  path(T::Login),
                  [](int c) {
                      return game::AccountRequests::SignIn("bench" + std::to_string(c % kAccounts),
                                                           "password");
                  },
                  {},
                  "success"};
    Target save{server.port(), path(T::DataBase),
                [&](int c) {
                    // A copy, so the shared entry stays unchanged; Kills differs from client to
                    // client (client 3 sends 13). The matching cookie goes with it.
                    auto u = users[c % kAccounts];
                    u.Kills = 10 + c;
                    return game::AccountRequests::StatisticsSave(asset, u);
                },
                [&](int c) { return cookies[c % kAccounts]; }, "success"};
    // The accounts made above have names starting with "bench", so an answer that lists one of
    // them counts.
    Target ranking{server.port(),
                   path(T::Ranking),
                   [](int) { return game::AccountRequests::Ranking(100); },
                   {},
                   "bench"};

    Target wrongSignIn = signIn;
    wrongSignIn.form = [](int c) {
        return game::AccountRequests::SignIn("bench" + std::to_string(c % kAccounts), "wrong-password");
    };
    // An answer without a "2" in its body goes into the failure count, which is printed below as
    // busy or failed.
    wrongSignIn.expect = "2";

    // A check of 50 ms gives 1000 / 50 = 20 sign-ins per second.
    double ceiling = 1000.0 / checkMs;
    std::printf(
        "server pinned to core %d, clients on the other %zu; argon2id t=%llu m=%zu KiB: one check %.1f ms "
        "on that core (ceiling %.1f sign-ins/s), %d hash slots\n",
        serverCore, others.size(), static_cast<unsigned long long>(config.argon2.opsLimit),
        config.argon2.memLimitBytes / 1024, checkMs, ceiling, hashSlots);
    std::printf(
        "SQLite WAL, synchronous=%s; %.1f s per figure; bare = cpp-httplib form handler on the same "
        "core\n\n",
        config.fullSync ? "FULL" : "NORMAL", seconds);
    std::printf("%-8s %11s %11s %11s %11s %10s %10s %14s\n", "clients", "bare/s", "save/s", "ranking/s",
                "sign-in/s", "save/bare", "rank/bare", "signin/ceiling");
    for (int clients : {8, 64}) {
        double b = Drive(bareTarget, clients, seconds);
        double w = Drive(save, clients, seconds);
        double r = Drive(ranking, clients, seconds);
        // The core is shared with the rest of the machine, so its ceiling moves: measure it right
        // before and right after the sign-ins, each for half as long as they run, and take the mean.
        PinTo({serverCore});
        double before = ArgonCheckMs(config.argon2, seconds);
        // Must come before Drive, whose client threads inherit this thread's cores and would
        // otherwise compete with the server.
        PinTo(others);
        double s = Drive(signIn, clients, 2 * seconds);
        PinTo({serverCore});
        double after = ArgonCheckMs(config.argon2, seconds);
        PinTo(others);
        // The rate for the mean of both times: 40 ms before and 60 ms after give 2000 / 100 = 20
        // per second.
        ceiling = 2000.0 / (before + after);
        std::printf("%-8d %11.0f %11.0f %11.0f %11.1f %10.2f %10.2f %14.2f\n", clients, b, w, r, s, w / b,
                    r / b, s / ceiling);
    }
    std::printf("goals: save/bare >= 0.50, rank/bare >= 0.80, signin/ceiling >= 0.90\n");

    std::printf("\nunder a flood of wrong passwords from 64 clients (8 clients measured):\n");
    // Each probe first runs alone and then with the same 8 clients during the flood, so the ratio
    // shows what the flood costs it.
    for (auto* probe : {&save, &ranking}) {
        const char* label = probe == &save ? "save" : "ranking";
        double alone = Drive(*probe, 8, seconds);
        std::atomic<bool> floodDone{false};
        double flooded = 0;
        std::thread measure([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));  // let the flood fill every slot
            flooded = Drive(*probe, 8, seconds);
            // Set after `flooded` is stored; it ends the flood, which therefore lasts through the
            // whole measurement.
            floodDone = true;
        });
        long refused = 0;
        // The 0 seconds are not used, because floodDone decides the end. The flood runs from this
        // thread while `measure` drives the probe.
        double floodRate = Drive(wrongSignIn, 64, 0, &floodDone, &refused);
        measure.join();
        std::printf(
            "  %-8s alone %8.0f/s  under flood %8.0f/s  ratio %.2f (goal 0.50)  flood answered %.1f/s, "
            "%ld busy or failed\n",
            label, alone, flooded, flooded / alone, floodRate, refused);
    }

    ::close(quit[1]);
    // Closing `quit` has told the child to stop. Waiting for it comes before removing the folder,
    // since it holds the database open until then.
    int status = 0;
    ::waitpid(child, &status, 0);
    std::filesystem::remove_all(dir);
    return 0;
}
