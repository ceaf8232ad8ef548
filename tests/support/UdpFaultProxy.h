// UdpFaultProxy.h -- a UDP forwarder that damages traffic on purpose: delay, jitter, loss, reordering and
// partitions, for fault tests between real processes (the kernel here has no netem). Each client address
// gets its own socket towards the target, so the target sees one peer per client.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace orva::test {

struct FaultSettings {
    int delayMs = 0;           // added to every packet, both ways
    int jitterMs = 0;          // plus a uniform 0..jitterMs
    double lossPercent = 0;    // dropped at random, both ways
    double reorderPercent = 0; // held back and sent after the next packet of the same direction
    bool partitioned = false;  // every packet dropped, both ways
};

class UdpFaultProxy {
  public:
    UdpFaultProxy() = default;
    ~UdpFaultProxy() { stop(); }
    UdpFaultProxy(const UdpFaultProxy&) = delete;
    UdpFaultProxy& operator=(const UdpFaultProxy&) = delete;

    // Listens on 127.0.0.1:listenPort (0: a free port) and forwards to targetHost:targetPort. False with
    // error set when a socket cannot be made or the target is not an IPv4 address.
    bool start(const std::string& targetHost, uint16_t targetPort, uint16_t listenPort, std::string* error,
               uint32_t seed = 1);
    void stop();
    uint16_t port() const { return port_; }

    void set(const FaultSettings& s);
    FaultSettings settings();
    void partition(bool on);
    uint64_t forwarded() const { return forwarded_.load(); }
    uint64_t dropped() const { return dropped_.load(); }

  private:
    using Clock = std::chrono::steady_clock;
    struct Pending {
        Clock::time_point due;
        int fd;
        sockaddr_in to;
        std::vector<uint8_t> data;
    };
    struct Held {  // a packet kept back for reordering
        bool any = false;
        Pending packet;
    };
    void run();
    void relay(int fromFd, const sockaddr_in& to, int sendFd, std::vector<uint8_t> data, Held& held);
    int upstreamFor(const sockaddr_in& client);

    int listenFd_ = -1;
    uint16_t port_ = 0;
    sockaddr_in target_{};
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;  // settings_
    FaultSettings settings_;
    std::mt19937 random_;
    std::map<uint64_t, int> upstream_;      // client address -> its socket towards the target
    std::map<int, sockaddr_in> clientOf_;   // upstream socket -> its client's address
    std::vector<Pending> pending_;
    Held heldUp_, heldDown_;
    std::atomic<uint64_t> forwarded_{0}, dropped_{0};
};

}  // namespace orva::test
