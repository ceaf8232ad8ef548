// Slow, idle and crowding connections: they cost the service no thread, are capped per address and
// closed by their deadlines, while honest requests from elsewhere keep being answered.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>

#include "AccountTestSupport.h"

namespace orva::testing {
namespace {

using T = game::vg_LoginProDataBase::URLType;
namespace Req = game::AccountRequests;
namespace Ans = game::AccountAnswers;

// A TCP connection to the service from a chosen loopback address (127.0.0.x), so a test can play
// many clients and keep the honest one (127.0.0.1) apart.
int ConnectFrom(const std::string& source, int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, source.c_str(), &local.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) return ::close(fd), -1;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) return ::close(fd), -1;
    return fd;
}

// Waits up to `ms` for the server to close the connection (EOF or reset).
bool ClosedByServer(int fd, int ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) > 0) {
            char buf[256];
            ssize_t got = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
            if (got == 0 || (got < 0 && errno != EAGAIN)) return true;
        }
    }
    return false;
}

template <class F>
bool WaitFor(F condition, int ms = 5000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        pollfd none{};
        ::poll(&none, 0, 5);
    }
    return true;
}

class ConnectionFloodTest : public ::testing::Test {
  protected:
    void start(accounts::AccountsConfig config) {
        service_ = std::make_unique<ServiceUnderTest>("sqlite", std::move(config));
        std::string why;
        ASSERT_TRUE(service_->start(&why)) << why;
        Player p(*service_);
        ASSERT_TRUE(p.registerAndSignIn("honest", "Honest", "pw-honest"));
    }
    // One honest sign-in with a short client time-out; true when it was answered and succeeded.
    bool honestSignIn() {
        http::HttpClientOptions o;
        o.timeoutSeconds = 3;
        http::HttpClient client(o);
        auto r = Send(client, service_->url(T::Login), Req::SignIn("honest", "pw-honest"));
        return !r.transportError && Ans::SignIn(r.body, "").has_value();
    }
    int port() { return service_->server().port(); }
    std::unique_ptr<ServiceUnderTest> service_;
};

TEST_F(ConnectionFloodTest, SlowAndIdleFloodsLeaveHonestRequestsAnswered) {
    auto config = TestConfig();
    config.httpThreads = 4;  // far fewer threads than flood connections
    config.requestTimeoutMs = 60000;
    config.keepAliveSeconds = 60;  // the flood stays for the whole test
    ASSERT_NO_FATAL_FAILURE(start(config));
    std::vector<int> dripping, idle;
    for (int i = 0; i < 200; ++i) {
        std::string from = "127.0.0." + std::to_string(2 + i % 10);
        int fd = ConnectFrom(from, port());
        ASSERT_GE(fd, 0);
        (i < 100 ? dripping : idle).push_back(fd);
    }
    for (int fd : dripping) ASSERT_GT(::send(fd, "POST /orva/vg_Login.php HTTP/1.1\r\n", 34, 0), 0);
    ASSERT_TRUE(WaitFor([&] { return service_->server().connections() >= 200; }));

    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::thread drip([&] {
        std::unique_lock<std::mutex> lock(m);
        while (!cv.wait_for(lock, std::chrono::milliseconds(50), [&] { return done; }))
            for (int fd : dripping) (void)::send(fd, "X", 1, MSG_NOSIGNAL);
    });
    int answered = 0;
    for (int i = 0; i < 10; ++i) answered += honestSignIn();
    {
        std::lock_guard<std::mutex> lock(m);
        done = true;
    }
    cv.notify_all();
    drip.join();
    EXPECT_EQ(answered, 10);
    EXPECT_GE(service_->server().connections(), 200);  // the flood was still there throughout
    for (int fd : dripping) ::close(fd);
    for (int fd : idle) ::close(fd);
}

TEST_F(ConnectionFloodTest, CapsAndDeadlinesCloseWhatNoHonestClientHolds) {
    auto config = TestConfig();
    config.maxConnectionsPerAddress = 8;
    config.requestTimeoutMs = 300;
    config.keepAliveSeconds = 2;
    ASSERT_NO_FATAL_FAILURE(start(config));

    // One address gets its cap; the connections past it are closed unread.
    std::vector<int> crowd;
    for (int i = 0; i < 20; ++i) crowd.push_back(ConnectFrom("127.0.0.2", port()));
    ASSERT_TRUE(WaitFor([&] { return service_->server().connections() == 8; }));
    int refused = 0;
    for (int fd : crowd) refused += ClosedByServer(fd, 20);
    EXPECT_EQ(refused, 12);
    EXPECT_TRUE(honestSignIn());  // another address is not touched by that cap

    // A request dripped a byte at a time is cut at its deadline however often bytes arrive.
    int slow = ConnectFrom("127.0.0.3", port());
    bool cut = false;
    for (int i = 0; i < 100 && !cut; ++i) {
        (void)::send(slow, "P", 1, MSG_NOSIGNAL);
        cut = ClosedByServer(slow, 50);
    }
    EXPECT_TRUE(cut);
    // An idle keep-alive connection is closed after its idle time, and frees its place in the cap.
    EXPECT_TRUE(ClosedByServer(crowd[0], 5000));
    int again = ConnectFrom("127.0.0.2", port());
    EXPECT_FALSE(ClosedByServer(again, 100));
    for (int fd : crowd) ::close(fd);
    ::close(slow);
    ::close(again);
    EXPECT_TRUE(honestSignIn());
}

// Protocol faults get a short answer and the connection is closed; nothing reaches a script.
TEST_F(ConnectionFloodTest, MalformedRequestsAreAnsweredAndClosed) {
    ASSERT_NO_FATAL_FAILURE(start(TestConfig()));
    struct Case {
        const char* label;
        std::string bytes;
        const char* status;
    };
    const Case cases[] = {
        {"garbage", "\x01\x02\x03 nonsense\r\n\r\n", "400"},
        {"bad version", "GET /orva/vg_GetIP.php HTTP/9.9\r\n\r\n", "400"},
        {"chunked", "POST /orva/vg_Login.php HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", "501"},
        {"two lengths",
         "POST /orva/vg_Login.php HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", "400"},
        {"huge length", "POST /orva/vg_Login.php HTTP/1.1\r\nContent-Length: 99999999\r\n\r\n", "400"},
        {"huge head", "GET /orva/vg_GetIP.php HTTP/1.1\r\nX: " + std::string(20000, 'a') + "\r\n\r\n", "431"},
        {"folded header", "GET /orva/vg_GetIP.php HTTP/1.1\r\nA: b\r\n c\r\n\r\n", "400"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        int fd = ConnectFrom("127.0.0.4", port());
        (void)::send(fd, c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL);
        std::string got;
        char buf[512];
        pollfd p{fd, POLLIN, 0};
        while (::poll(&p, 1, 2000) > 0) {
            ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            got.append(buf, static_cast<size_t>(n));
        }
        EXPECT_EQ(got.substr(0, 12), std::string("HTTP/1.1 ") + c.status);
        EXPECT_NE(got.find("Connection: close"), std::string::npos);
        ::close(fd);
    }
    // Two requests in one write (pipelined) are both answered, in order.
    int fd = ConnectFrom("127.0.0.5", port());
    std::string two =
        "GET /orva/vg_GetIP.php HTTP/1.1\r\n\r\nGET /orva/vg_GetIP.php HTTP/1.1\r\nConnection: close\r\n\r\n";
    (void)::send(fd, two.data(), two.size(), 0);
    std::string got;
    char buf[512];
    for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) got.append(buf, static_cast<size_t>(n));
    EXPECT_EQ(std::count(got.begin(), got.end(), '\n') > 0, true);
    size_t first = got.find("127.0.0.5"), second = got.find("127.0.0.5", first + 1);
    EXPECT_NE(first, std::string::npos);
    EXPECT_NE(second, std::string::npos);
    ::close(fd);
    EXPECT_TRUE(honestSignIn());
}

}  // namespace
}  // namespace orva::testing
