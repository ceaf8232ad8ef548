// The event-loop HTTP server on its own: workers write answers themselves when the socket takes them,
// hand the rest to the loop, and a connection that goes away meanwhile costs nobody else anything.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "services/accounts/HttpServer.h"
#include "services/accounts/WorkerPool.h"

namespace orva::accounts {
namespace {

int Connect(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) return ::close(fd), -1;
    timeval t{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
    return fd;
}

bool SendAll(int fd, const std::string& s) {
    return ::send(fd, s.data(), s.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(s.size());
}

// One whole answer's body (by Content-Length); nullopt on EOF, error or time-out.
std::optional<std::string> ReadBody(int fd, std::string& pending) {
    char buf[65536];
    for (;;) {
        size_t head = pending.find("\r\n\r\n");
        if (head != std::string::npos) {
            size_t at = pending.find("Content-Length: ");
            size_t length = at == std::string::npos || at > head ? 0 : std::stoul(pending.substr(at + 16));
            if (pending.size() >= head + 4 + length) {
                std::string body = pending.substr(head + 4, length);
                pending.erase(0, head + 4 + length);
                return body;
            }
        }
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) return std::nullopt;
        pending.append(buf, static_cast<size_t>(n));
    }
}

// Answers on worker threads like the account service: "/big" with 16 MB (more than any socket
// buffer takes at once), anything else with its path.
class ServerUnderTest {
  public:
    ServerUnderTest()
        : workers_(4, 1024), server_(HttpServerLimits{}, [this](HttpRequest&& r, HttpReply reply) {
              std::string path = r.path;
              workers_.submit([path, reply] {
                  HttpResponse res;
                  res.body = path == "/big" ? std::string(16 << 20, 'x') : path;
                  reply(std::move(res));
              });
          }) {
        std::string error;
        EXPECT_TRUE(server_.bind("127.0.0.1", 0, &error)) << error;
        server_.start();
    }
    ~ServerUnderTest() {
        server_.stop();
        workers_.stop();
    }
    int port() const { return server_.port(); }

  private:
    WorkerPool workers_;
    HttpServer server_;
};

TEST(HttpServerTest, KeepAliveAnswersInOrderAndAnAnswerTooBigForTheSocketArrivesWhole) {
    ServerUnderTest s;
    int fd = Connect(s.port());
    ASSERT_GE(fd, 0);
    std::string pending;
    for (int i = 0; i < 200; ++i) {
        std::string path = "/r" + std::to_string(i);
        ASSERT_TRUE(SendAll(fd, "GET " + path + " HTTP/1.1\r\n\r\n"));
        EXPECT_EQ(ReadBody(fd, pending), path);
    }
    ASSERT_TRUE(SendAll(fd, "GET /big HTTP/1.1\r\n\r\n"));
    pollfd none{};
    ::poll(&none, 0, 200);  // not reading yet: the worker's write cannot take it all
    auto big = ReadBody(fd, pending);
    ASSERT_TRUE(big);
    EXPECT_EQ(big->size(), size_t(16 << 20));
    ASSERT_TRUE(SendAll(fd, "GET /after HTTP/1.1\r\n\r\n"));
    EXPECT_EQ(ReadBody(fd, pending), "/after");
    ::close(fd);
}

TEST(HttpServerTest, ClientsGoneBeforeTheirAnswerCostOthersNothing) {
    ServerUnderTest s;
    // Half are gone before a worker writes to them, some of those while it writes.
    for (int i = 0; i < 200; ++i) {
        int gone = Connect(s.port());
        ASSERT_GE(gone, 0);
        SendAll(gone, i % 10 == 0 ? "GET /big HTTP/1.1\r\n\r\n" : "GET /gone HTTP/1.1\r\n\r\n");
        if (i % 2) {
            char c;
            (void)::recv(gone, &c, 1, 0);
        }
        ::close(gone);
    }
    int fd = Connect(s.port());
    ASSERT_GE(fd, 0);
    std::string pending;
    ASSERT_TRUE(SendAll(fd, "GET /still-here HTTP/1.1\r\n\r\n"));
    EXPECT_EQ(ReadBody(fd, pending), "/still-here");
    ::close(fd);
}

}  // namespace
}  // namespace orva::accounts
