// orva-fault-proxy: UdpFaultProxy as a process, to put between a client and a relay node.
//   orva-fault-proxy --to HOST:PORT [--listen PORT] [--delay-ms N] [--jitter-ms N] [--loss PCT]
//                    [--reorder PCT] [--seed N]
// SIGUSR1 starts a partition (every packet dropped), SIGUSR2 heals it, SIGTERM or SIGINT stops.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/UdpFaultProxy.h"

namespace {

// The signal handlers below write these and the loop in main polls them. g_partition has three
// states: -1 means nothing is asked for, 1 asks for a partition and 0 asks for healing, so 0
// cannot double as the idle value.
volatile sig_atomic_t g_stop = 0, g_partition = -1;

}  // namespace

// Exits with 2 on a bad command line, 1 when the proxy cannot start and 0 after a stop signal.
int main(int argc, char** argv) {
    std::string host;
    long targetPort = 0, listenPort = 0, seed = 1;
    orva::test::FaultSettings s;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string flag = argv[i], v = argv[i + 1];
        if (flag == "--to") {
            // The last colon splits the value, so a host may hold colons itself: "::1:7000" gives
            // host "::1" and port 7000.
            size_t colon = v.rfind(':');
            if (colon == std::string::npos) return std::fprintf(stderr, "fault-proxy: --to HOST:PORT\n"), 2;
            host = v.substr(0, colon);
            targetPort = std::strtol(v.c_str() + colon + 1, nullptr, 10);
        } else if (flag == "--listen") {
            listenPort = std::strtol(v.c_str(), nullptr, 10);
        } else if (flag == "--delay-ms") {
            s.delayMs = std::atoi(v.c_str());
        } else if (flag == "--jitter-ms") {
            s.jitterMs = std::atoi(v.c_str());
        } else if (flag == "--loss") {
            s.lossPercent = std::atof(v.c_str());
        } else if (flag == "--reorder") {
            s.reorderPercent = std::atof(v.c_str());
        } else if (flag == "--seed") {
            seed = std::strtol(v.c_str(), nullptr, 10);
        } else {
            return std::fprintf(stderr, "fault-proxy: unknown flag %s\n", flag.c_str()), 2;
        }
    }
    // An empty host means --to was not given. strtol turns text that is no number into 0, so "--to
    // relay:abc" is refused here by the target port test. The listen port may be 0, which is also
    // its default.
    if (host.empty() || targetPort <= 0 || targetPort > 65535 || listenPort < 0 || listenPort > 65535 ||
        s.delayMs < 0 || s.jitterMs < 0 || s.lossPercent < 0 || s.lossPercent > 100 || s.reorderPercent < 0 ||
        s.reorderPercent > 100)
        return std::fprintf(stderr, "fault-proxy: needs --to HOST:PORT; ports 1-65535, percentages 0-100\n"), 2;
    // The handlers go in before the proxy starts. Until then SIGUSR1 and SIGUSR2 would end the
    // process, their default action; from here on an early request waits in its flag for the first
    // pass of the loop.
    signal(SIGTERM, [](int) { g_stop = 1; });
    signal(SIGINT, [](int) { g_stop = 1; });
    signal(SIGUSR1, [](int) { g_partition = 1; });
    signal(SIGUSR2, [](int) { g_partition = 0; });
    orva::test::UdpFaultProxy proxy;
    proxy.set(s);
    std::string error;
    if (!proxy.start(host, static_cast<uint16_t>(targetPort), static_cast<uint16_t>(listenPort), &error,
                     static_cast<uint32_t>(seed)))
        return std::fprintf(stderr, "fault-proxy: %s\n", error.c_str()), 1;
    // The port printed is the one the proxy reports, not the --listen value, which may be 0. The
    // flush matters when stdout is a pipe, where the line would otherwise sit in the buffer while
    // a parent waits for it.
    std::printf("fault-proxy: 127.0.0.1:%u -> %s:%ld (delay %d ms, jitter %d ms, loss %.1f%%, reorder %.1f%%)\n",
                proxy.port(), host.c_str(), targetPort, s.delayMs, s.jitterMs, s.lossPercent, s.reorderPercent);
    std::fflush(stdout);
    while (!g_stop) {
        // Requests are flags, not a queue: if SIGUSR1 and then SIGUSR2 arrive before this test,
        // just the heal is applied.
        if (g_partition >= 0) {
            proxy.partition(g_partition == 1);
            std::printf("fault-proxy: %s\n", g_partition == 1 ? "partitioned" : "healed");
            std::fflush(stdout);
            g_partition = -1;
        }
        usleep(20000);  // signals only set flags; a missed wake-up costs 20 ms
    }
    proxy.stop();
    std::printf("fault-proxy: stopped after %llu packets forwarded, %llu dropped\n",
                static_cast<unsigned long long>(proxy.forwarded()), static_cast<unsigned long long>(proxy.dropped()));
    return 0;
}
