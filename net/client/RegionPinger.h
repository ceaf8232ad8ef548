// RegionPinger.h -- measures the round trip to each region's relay so a client can pick the nearest.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/Message.h"
#include "net/Transport.h"

namespace orva::net {

struct RegionPing {
    std::string region;
    int pingMs = -1;  // -1: no answer within the time-out (or no transport)
    bool reachable() const { return pingMs >= 0; }
};

// Each region gets its own short-lived connection: Hello, then `rounds` Pings one after another; its
// ping is the lowest round trip seen. Non-blocking: call update() every frame until done().
class RegionPinger {
  public:
    using Opener = std::function<std::unique_ptr<Transport>(const std::string& region)>;
    using Clock = std::function<double()>;  // milliseconds

    struct Options {
        double timeoutMs = 2000;  // per region, from the start
        int rounds = 3;
        std::string appVersion = "1";
        MessageLimits limits;
    };

    RegionPinger(std::vector<std::string> regions, Opener open, Clock clock, Options options);
    RegionPinger(std::vector<std::string> regions, Opener open, Clock clock)
        : RegionPinger(std::move(regions), std::move(open), std::move(clock), Options{}) {}
    ~RegionPinger();
    RegionPinger(const RegionPinger&) = delete;
    RegionPinger& operator=(const RegionPinger&) = delete;

    void update();
    bool done() const;
    // In the given order; meaningful once done().
    const std::vector<RegionPing>& results() const { return results_; }
    // The reachable region with the lowest ping, the earlier one on a tie; "" when none answered.
    std::string best() const;
    // "eu 40 ms, us unreachable" for logs.
    std::string summary() const;

  private:
    struct Probe;
    void step(Probe& p, double now);
    void finish(Probe& p, int pingMs);

    Options options_;
    Clock clock_;
    std::vector<std::unique_ptr<Probe>> probes_;
    std::vector<RegionPing> results_;
};

}  // namespace orva::net
