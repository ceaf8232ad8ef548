// HttpServer.h -- a small event-driven HTTP/1.1 server: one epoll thread holds every connection,
// so a slow or idle client costs a buffer, never a thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace orva::accounts {

struct HttpRequest {
    std::string method, path, query, body, remoteAddress;
    std::vector<std::pair<std::string, std::string>> headers;  // names lower-cased
    // Value of the first header of that (lower-case) name, "" when absent.
    const std::string& header(const std::string& lowerName) const;
};

struct HttpResponse {
    int status = 200;
    std::string body;
    std::string contentType = "text/plain; charset=utf-8";
    std::vector<std::pair<std::string, std::string>> headers;
};

struct HttpServerLimits {
    int maxConnections = 4096;
    int maxConnectionsPerAddress = 64;
    int requestDeadlineMs = 10000;  // from a request's first byte to its last
    int idleKeepAliveMs = 5000;     // a connection with nothing pending is closed after this
    int writeDeadlineMs = 10000;    // a client that does not read its answer is dropped
    size_t maxHeaderBytes = 8192;
    size_t maxBodyBytes = 16384;
};

// What the parser makes of the head of a connection's buffer.
struct HttpParse {
    enum Kind { NeedMore, Request, Error } kind = NeedMore;
    int errorStatus = 400;
    std::string errorText;
    size_t consumed = 0;  // bytes of the buffer the request took
    bool keepAlive = true;
    bool expectContinue = false;
    HttpRequest request;
};
// Strict, bounded: Content-Length bodies only, every size checked against the limits.
HttpParse ParseHttpRequest(const std::string& buffer, const HttpServerLimits& limits);

// Answers one request; may be called from any thread, once.
using HttpReply = std::function<void(HttpResponse)>;
// Called on the loop thread for each whole request: must hand heavy work to another thread and
// return at once.
using HttpHandler = std::function<void(HttpRequest&&, HttpReply)>;

class HttpServer {
  public:
    HttpServer(HttpServerLimits limits, HttpHandler handler);
    ~HttpServer();

    // Binds host:port (0 = any free port). False with `error` set when it cannot.
    bool bind(const std::string& host, int port, std::string* error);
    int port() const { return port_; }
    // Serves on its own thread until stop().
    void start();
    // Stops accepting, waits for requests in flight to be answered and written (up to the write
    // deadline), then closes every connection.
    void stop();

    // For tests and the log: connections open now.
    int connections() const { return open_.load(); }

  private:
    struct Connection;
    struct Mailbox;

    void loop();
    void acceptAll(int64_t nowMs);
    void onReadable(Connection& c, int64_t nowMs);
    void onWritable(Connection& c, int64_t nowMs);
    void drain(Connection& c);
    // Parses and dispatches the next whole request in the buffer; answers protocol errors itself.
    void tryDispatch(Connection& c, int64_t nowMs);
    void queueResponse(Connection& c, std::string out, size_t sent, bool close, int64_t nowMs);
    void takeFinished(int64_t nowMs);
    void sweep(int64_t nowMs);
    void close(uint64_t id);
    bool evictOldestIdle();
    void watch(Connection& c, uint32_t events);

    HttpServerLimits limits_;
    HttpHandler handler_;
    int listenFd_ = -1, epollFd_ = -1, wakeFd_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> open_{0};

    // Loop-thread state.
    uint64_t nextId_ = 1;
    // Shared with a worker answering the connection, which writes its answer itself when it can.
    std::unordered_map<uint64_t, std::shared_ptr<Connection>> conns_;
    std::unordered_map<std::string, int> perAddress_;
    int64_t lastSweepMs_ = 0;
    bool listenerPaused_ = false;  // out of descriptors: accepting again at the next sweep

    // Answers handed back from worker threads; shared so a late reply after stop() is dropped safely.
    std::shared_ptr<Mailbox> mailbox_;
};

}  // namespace orva::accounts
