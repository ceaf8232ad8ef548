// Account service load driver: sign-ins and statistics saves per second with 1, 8 and 64 keep-alive
// clients on SQLite, next to a bare cpp-httplib handler (the HTTP layer's ceiling), and the rate of
// statistics saves and ranking reads while a sign-in flood keeps every hash slot busy.
#include <httplib.h>
#include <sodium.h>
#include <sys/socket.h>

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

constexpr int kAccounts = 64;

// Same listen queue as the account server, so the comparison is of handlers, not of accept queues.
class BareServer : public httplib::Server {
  public:
    void widenBacklog(int n) { ::listen(svr_sock_, n); }
};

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
        threads.emplace_back([&, c] {
            httplib::Client client("127.0.0.1", t.port);
            client.set_tcp_nodelay(true);
            client.set_keep_alive(true);
            client.set_read_timeout(30, 0);
            httplib::Headers headers;
            if (t.cookie && !t.cookie(c).empty()) headers.emplace("Cookie", t.cookie(c));
            std::string body = http::EncodeForm(t.form(c));
            while (!stop && !(stopEarly && *stopEarly)) {
                auto r = client.Post(t.path.c_str(), headers, body, "application/x-www-form-urlencoded");
                if (r && r->status == 200 && r->body.find(t.expect) != std::string::npos)
                    ++done;
                else
                    ++failed;
            }
        });
    }
    auto start = Clock::now();
    if (stopEarly) {
        while (!*stopEarly) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } else {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    }
    stop = true;
    for (auto& th : threads) th.join();
    double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    if (failures) *failures = failed;
    if (failed > done)
        std::fprintf(stderr, "warning: %ld of %ld answers to %s were not %s\n", static_cast<long>(failed),
                     static_cast<long>(failed + done), t.path.c_str(), t.expect.c_str());
    return static_cast<double>(done) / elapsed;
}

double ArgonCheckMs(const accounts::PasswordCost& cost) {
    char stored[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(stored, "password", 8, cost.opsLimit, cost.memLimitBytes) != 0) return -1;
    auto start = Clock::now();
    const int n = 10;
    int wrong = 0;
    for (int i = 0; i < n; ++i) wrong += crypto_pwhash_str_verify(stored, "password", 8) != 0;
    if (wrong) return -1;
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / n;
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = argc > 1 ? std::atof(argv[1]) : 2.0;
    if (sodium_init() < 0) return 1;
    std::string dir =
        (std::filesystem::temp_directory_path() / ("orva-bench-accounts-" + std::to_string(::getpid())))
            .string();
    std::filesystem::create_directories(dir);

    accounts::AccountsConfig config;
    config.secret = "bench-secret";
    config.limits = {0, 0, 0, 0, 0};  // limits off: the benchmark is one address hammering on purpose
    config.httpThreads = 160;
    int hashSlots = argc > 2 ? std::atoi(argv[2]) : config.maxConcurrentHashes;
    config.maxConcurrentHashes = hashSlots;
    config.maxWaitingHashes = 256;
    accounts::AccountServer server(accounts::OpenSqlite(dir + "/bench.db", true), config,
                                   [](const std::string&) {});
    std::string error;
    if (!server.start("127.0.0.1", 0, &error)) return std::fprintf(stderr, "%s\n", error.c_str()), 1;

    BareServer bare;
    bare.new_task_queue = [] { return new httplib::ThreadPool(160); };
    bare.set_tcp_nodelay(true);
    bare.set_keep_alive_max_count(100000);
    bare.Post("/bare", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("success", "text/plain");
    });
    int barePort = bare.bind_to_any_port("127.0.0.1");
    bare.widenBacklog(1024);
    std::thread bareThread([&] { bare.listen_after_bind(); });

    game::vg_LoginProDataBase asset;
    asset.PhpHostPath = "http://127.0.0.1:" + std::to_string(server.port()) + config.basePath;
    asset.SecretKey = config.secret;
    asset.RequiredEmailVerification = false;

    // Accounts and their sessions, made through the service itself.
    std::vector<std::string> cookies(kAccounts);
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
                std::string set = r->get_header_value("Set-Cookie");
                cookies[i] = set.substr(0, set.find(';'));
            });
        for (auto& m : makers) m.join();
    }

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
                    auto u = users[c % kAccounts];
                    u.Kills = 10 + c;
                    return game::AccountRequests::StatisticsSave(asset, u);
                },
                [&](int c) { return cookies[c % kAccounts]; }, "success"};
    Target ranking{server.port(),
                   path(T::Ranking),
                   [](int) { return game::AccountRequests::Ranking(100); },
                   {},
                   "bench"};

    std::printf("argon2id cost: t=%llu m=%zu KiB, one check %.1f ms, %d hash slots (of %u cores)\n",
                static_cast<unsigned long long>(config.argon2.opsLimit), config.argon2.memLimitBytes / 1024,
                ArgonCheckMs(config.argon2), hashSlots, std::thread::hardware_concurrency());
    std::printf("SQLite synchronous=FULL, WAL; %.1f s per figure; TCP_NODELAY on both sides\n\n", seconds);
    std::printf("%-8s %14s %14s %14s %12s %12s\n", "clients", "bare req/s", "sign-in/s", "stats-save/s",
                "signin/bare", "save/bare");
    for (int clients : {1, 8, 64}) {
        double b = Drive(bareTarget, clients, seconds);
        double s = Drive(signIn, clients, seconds);
        double w = Drive(save, clients, seconds);
        std::printf("%-8d %14.0f %14.1f %14.0f %12.4f %12.4f\n", clients, b, s, w, s / b, w / b);
    }

    std::printf("\nduring a flood of 64 sign-in clients (8 clients measured):\n");
    for (auto* probe : {&save, &ranking}) {
        const char* label = probe == &save ? "stats-save" : "ranking";
        double alone = Drive(*probe, 8, seconds);
        std::atomic<bool> floodDone{false};
        double flooded = 0;
        std::thread measure([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));  // let the flood fill every slot
            flooded = Drive(*probe, 8, seconds);
            floodDone = true;
        });
        double floodRate = Drive(signIn, 64, 0, &floodDone);
        measure.join();
        std::printf(
            "  %-10s alone %8.0f/s  under flood %8.0f/s  ratio %.2f (%s: at least 0.50)  flood %.1f "
            "sign-in/s\n",
            label, alone, flooded, flooded / alone, flooded / alone >= 0.5 ? "ok" : "BELOW", floodRate);
    }

    bare.stop();
    bareThread.join();
    server.stop();
    std::filesystem::remove_all(dir);
    return 0;
}
