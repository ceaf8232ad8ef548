// UdpFaultProxy.cpp -- one thread: poll every socket, queue what survives the dice, send what is due.
#include "tests/support/UdpFaultProxy.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace orva::test {
namespace {

uint64_t Key(const sockaddr_in& a) {
    return (uint64_t(a.sin_addr.s_addr) << 16) | a.sin_port;
}

int UdpSocket(uint16_t port, std::string* error) {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return *error = "socket failed", -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return *error = "cannot bind UDP 127.0.0.1:" + std::to_string(port), -1;
    }
    return fd;
}

}  // namespace

bool UdpFaultProxy::start(const std::string& targetHost, uint16_t targetPort, uint16_t listenPort,
                          std::string* error, uint32_t seed) {
    target_.sin_family = AF_INET;
    target_.sin_port = htons(targetPort);
    if (::inet_pton(AF_INET, targetHost.c_str(), &target_.sin_addr) != 1)
        return *error = "target " + targetHost + " is not an IPv4 address", false;
    listenFd_ = UdpSocket(listenPort, error);
    if (listenFd_ < 0) return false;
    sockaddr_in a{};
    socklen_t len = sizeof a;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    random_.seed(seed);
    stop_ = false;
    thread_ = std::thread([this] { run(); });
    return true;
}

void UdpFaultProxy::stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    for (auto& [key, fd] : upstream_) ::close(fd);
    upstream_.clear();
    clientOf_.clear();
    if (listenFd_ >= 0) ::close(listenFd_);
    listenFd_ = -1;
}

void UdpFaultProxy::set(const FaultSettings& s) {
    std::lock_guard<std::mutex> lock(mutex_);
    settings_ = s;
}

FaultSettings UdpFaultProxy::settings() {
    std::lock_guard<std::mutex> lock(mutex_);
    return settings_;
}

void UdpFaultProxy::partition(bool on) {
    std::lock_guard<std::mutex> lock(mutex_);
    settings_.partitioned = on;
}

int UdpFaultProxy::upstreamFor(const sockaddr_in& client) {
    auto it = upstream_.find(Key(client));
    if (it != upstream_.end()) return it->second;
    std::string error;
    int fd = UdpSocket(0, &error);
    if (fd < 0) return -1;
    upstream_[Key(client)] = fd;
    clientOf_[fd] = client;
    return fd;
}

void UdpFaultProxy::relay(int, const sockaddr_in& to, int sendFd, std::vector<uint8_t> data, Held& held) {
    FaultSettings s = settings();
    std::uniform_real_distribution<double> percent(0, 100);
    if (s.partitioned || (s.lossPercent > 0 && percent(random_) < s.lossPercent)) {
        ++dropped_;
        return;
    }
    int extra = s.jitterMs > 0 ? std::uniform_int_distribution<int>(0, s.jitterMs)(random_) : 0;
    Pending p{Clock::now() + std::chrono::milliseconds(s.delayMs + extra), sendFd, to, std::move(data)};
    if (held.any) {
        // The held packet goes out right after this one.
        held.packet.due = p.due;
        pending_.push_back(std::move(p));
        pending_.push_back(std::move(held.packet));
        held.any = false;
        return;
    }
    if (s.reorderPercent > 0 && percent(random_) < s.reorderPercent) {
        held.packet = std::move(p);
        held.any = true;
        return;
    }
    pending_.push_back(std::move(p));
}

void UdpFaultProxy::run() {
    std::vector<uint8_t> buf(65536);
    while (!stop_) {
        std::vector<pollfd> fds{{listenFd_, POLLIN, 0}};
        for (auto& [fd, client] : clientOf_) fds.push_back({fd, POLLIN, 0});
        ::poll(fds.data(), fds.size(), 1);
        for (const pollfd& p : fds) {
            if (!(p.revents & POLLIN)) continue;
            for (;;) {
                sockaddr_in from{};
                socklen_t len = sizeof from;
                ssize_t n = ::recvfrom(p.fd, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
                if (n < 0) break;
                std::vector<uint8_t> data(buf.begin(), buf.begin() + n);
                if (p.fd == listenFd_) {
                    int up = upstreamFor(from);
                    if (up >= 0) relay(p.fd, target_, up, std::move(data), heldUp_);
                } else {
                    relay(p.fd, clientOf_[p.fd], listenFd_, std::move(data), heldDown_);
                }
            }
        }
        // A held packet with nothing behind it waits at most 50 ms more.
        for (Held* held : {&heldUp_, &heldDown_})
            if (held->any && held->packet.due + std::chrono::milliseconds(50) <= Clock::now()) {
                pending_.push_back(std::move(held->packet));
                held->any = false;
            }
        // Sent in order of due time; packets due together keep their queue order (the reordering).
        std::stable_sort(pending_.begin(), pending_.end(),
                         [](const Pending& a, const Pending& b) { return a.due < b.due; });
        auto now = Clock::now();
        size_t sent = 0;
        for (; sent < pending_.size() && pending_[sent].due <= now; ++sent) {
            const Pending& p = pending_[sent];
            ::sendto(p.fd, p.data.data(), p.data.size(), 0, reinterpret_cast<const sockaddr*>(&p.to), sizeof p.to);
            ++forwarded_;
        }
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(sent));
    }
}

}  // namespace orva::test
