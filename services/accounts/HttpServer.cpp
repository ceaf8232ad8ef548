// HttpServer.cpp -- epoll loop, bounded request parsing, deadlines and per-address connection caps.
#include "services/accounts/HttpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>

#include "net/AsciiCase.h"

namespace orva::accounts {

// Serves HTTP/1.x from one loop thread that owns the connections, while the handler may answer
// from other threads. Bytes read from a socket collect in the connection until ParseHttpRequest
// finds a whole request, which tryDispatch hands to the handler with a one-shot callback. The
// callback writes the answer itself or posts it to the Mailbox, where takeFinished picks it up for
// the loop to write. Each connection moves through Reading, Handling and Writing, then back to
// Reading or on to Draining and close. bind must succeed before start, and stop joins the loop
// before the descriptors are closed.
const std::string& HttpRequest::header(const std::string& lowerName) const {
    static const std::string kEmpty;
    for (const auto& [k, v] : headers)
        if (k == lowerName) return v;
    return kEmpty;
}

namespace {

// Steady clock, so a change of the wall clock cannot expire or prolong a deadline; the values mean
// something only against each other.
int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

const char* Reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 400:
            return "Bad Request";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 408:
            return "Request Timeout";
        case 429:
            return "Too Many Requests";
        case 431:
            return "Request Header Fields Too Large";
        case 500:
            return "Internal Server Error";
        case 501:
            return "Not Implemented";
        case 503:
            return "Service Unavailable";
        default:
            return "Status";
    }
}

// Strips spaces and tabs at both ends; a value made of nothing else becomes "".
std::string Trim(std::string_view s) {
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
    return std::string(s.substr(a, b - a));
}

bool TokenChar(unsigned char c) {
    return std::isalnum(c) || std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

// Gives the text used as the key for per-address counts. An IPv4 peer on an IPv6 socket arrives as
// a mapped address, whose last four of 16 bytes are printed as plain IPv4, so both forms share one
// count. Other families give "".
std::string AddressText(const sockaddr_storage& a) {
    char buf[INET6_ADDRSTRLEN] = {0};
    if (a.ss_family == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(a).sin_addr, buf, sizeof buf);
    } else if (a.ss_family == AF_INET6) {
        const auto& in6 = reinterpret_cast<const sockaddr_in6&>(a).sin6_addr;
        if (IN6_IS_ADDR_V4MAPPED(&in6))
            inet_ntop(AF_INET, reinterpret_cast<const uint8_t*>(&in6) + 12, buf, sizeof buf);
        else
            inet_ntop(AF_INET6, &in6, buf, sizeof buf);
    }
    return buf;
}

}  // namespace

// Works on the whole buffer from its start on each call and keeps nothing between calls, so the
// caller simply appends bytes and tries again. A result that is neither Request nor Error means
// more bytes are needed; consumed then has no use.
HttpParse ParseHttpRequest(const std::string& buf, const HttpServerLimits& limits) {
    using Parsed = HttpParse;
    Parsed p;
    size_t end = buf.find("\r\n\r\n");
    if (end == std::string::npos) {
        // Without a blank line the head could grow for ever, so it is refused once the buffer
        // passes the limit.
        if (buf.size() > limits.maxHeaderBytes) {
            p.kind = Parsed::Error, p.errorStatus = 431, p.errorText = "request head too large";
        }
        return p;
    }
    if (end > limits.maxHeaderBytes) {
        p.kind = Parsed::Error, p.errorStatus = 431, p.errorText = "request head too large";
        return p;
    }
    auto fail = [&](const char* why) {
        p.kind = Parsed::Error, p.errorStatus = 400, p.errorText = why;
        return p;
    };
    std::string_view head(buf.data(), end);
    size_t lineEnd = head.find("\r\n");
    std::string_view line = head.substr(0, lineEnd);
    // First and last space split the line: in "GET /a HTTP/1.1" they are at 3 and 6, leaving "/a"
    // between them. With a single space both searches meet and the line is refused; extra spaces
    // end up in the target and are refused there.
    size_t s1 = line.find(' '), s2 = line.rfind(' ');
    if (s1 == std::string_view::npos || s2 == s1) return fail("bad request line");
    std::string method(line.substr(0, s1)), target(line.substr(s1 + 1, s2 - s1 - 1)),
        version(line.substr(s2 + 1));
    if (method.empty() || !std::all_of(method.begin(), method.end(),
                                       [](char c) { return std::isupper(static_cast<unsigned char>(c)); }))
        return fail("bad method");
    if (version != "HTTP/1.1" && version != "HTTP/1.0") return fail("bad HTTP version");
    if (target.empty() || target[0] != '/' || target.find(' ') != std::string::npos)
        return fail("bad target");
    for (unsigned char c : target)
        if (c <= 0x20 || c >= 0x7f) return fail("bad target");
    // Only the default for the version; a Connection header below can change it.
    p.keepAlive = version == "HTTP/1.1";
    HttpRequest& r = p.request;
    r.method = std::move(method);
    size_t q = target.find('?');
    r.path = target.substr(0, q);
    if (q != std::string::npos) r.query = target.substr(q + 1);

    std::optional<size_t> contentLength;
    // A head with just a request line has no CRLF, so the header loop is skipped.
    size_t at = lineEnd == std::string_view::npos ? head.size() : lineEnd + 2;
    while (at < head.size()) {
        size_t e = head.find("\r\n", at);
        if (e == std::string_view::npos) e = head.size();
        std::string_view h = head.substr(at, e - at);
        at = e + 2;
        size_t colon = h.find(':');
        if (colon == 0 || colon == std::string_view::npos) return fail("bad header");
        std::string name(h.substr(0, colon));
        if (!std::all_of(name.begin(), name.end(),
                         [](char c) { return TokenChar(static_cast<unsigned char>(c)); }))
            return fail("bad header");  // also refuses folded lines, which start with a space
        name = net::AsciiLower(name);
        std::string value = Trim(h.substr(colon + 1));
        for (unsigned char c : value)
            if ((c < 0x20 && c != '\t') || c == 0x7f) return fail("bad header");
        if (name == "content-length") {
            // At most 12 digits, so stoull cannot overflow or throw; signs and inner spaces fail
            // the digit test.
            if (value.empty() || value.size() > 12 || !std::all_of(value.begin(), value.end(), [](char c) {
                    return std::isdigit(static_cast<unsigned char>(c));
                }))
                return fail("bad content length");
            size_t n = std::stoull(value);
            // Repeated lengths are accepted when they agree; two different ones would leave the
            // end of the body ambiguous.
            if (contentLength && *contentLength != n) return fail("bad content length");
            contentLength = n;
        } else if (name == "transfer-encoding") {
            // Refused outright because the body is measured by Content-Length alone.
            p.kind = Parsed::Error, p.errorStatus = 501, p.errorText = "chunked bodies are not accepted";
            return p;
        } else if (name == "connection") {
            std::string v = net::AsciiLower(value);
            if (v.find("close") != std::string::npos) p.keepAlive = false;
            if (v.find("keep-alive") != std::string::npos) p.keepAlive = true;
        } else if (name == "expect") {
            if (net::AsciiLower(value) != "100-continue") {
                p.kind = Parsed::Error, p.errorStatus = 417, p.errorText = "unsupported expectation";
                return p;
            }
            p.expectContinue = true;
        }
        if (r.headers.size() >= 100) return fail("too many headers");
        r.headers.emplace_back(std::move(name), std::move(value));
    }
    size_t bodyBytes = contentLength.value_or(0);
    // Checked before waiting for the body, so an oversized request is refused on its announced
    // length without being buffered.
    if (bodyBytes > limits.maxBodyBytes) {
        p.kind = Parsed::Error, p.errorStatus = 400, p.errorText = "request too large";
        return p;
    }
    // The 4 is the blank-line marker. With a 35-byte head and Content-Length 3, total is 35 + 4 +
    // 3 = 42; bytes from 42 on belong to the next request and stay with the caller.
    size_t total = end + 4 + bodyBytes;
    if (buf.size() < total) return p;  // NeedMore; expectContinue tells the caller to prompt
    r.body = buf.substr(end + 4, bodyBytes);
    p.consumed = total;
    p.kind = Parsed::Request;
    return p;
}

// Content-Length is taken from the body itself, so a client on a kept connection knows where the
// answer ends.
static std::string Serialize(const HttpResponse& r, bool closeAfter) {
    std::string o;
    o.reserve(128 + r.body.size());
    o += "HTTP/1.1 " + std::to_string(r.status) + " " + Reason(r.status) + "\r\n";
    o += "Content-Type: " + r.contentType + "\r\n";
    o += "Content-Length: " + std::to_string(r.body.size()) + "\r\n";
    for (const auto& [k, v] : r.headers) o += k + ": " + v + "\r\n";
    if (closeAfter) o += "Connection: close\r\n";
    o += "\r\n";
    o += r.body;
    return o;
}

// An answer the loop still has to write: all of it, the rest of it after a worker's partial write,
// or nothing when the worker's write failed and the connection is to be closed.
struct Finished {
    uint64_t id = 0;
    std::string out;
    // Bytes of out the socket has already taken; the loop continues from here.
    size_t sent = 0;
    bool failed = false;
};

// The part of the server that answer callbacks share. They hold it weakly, so an answer given
// after the server is gone finds no mailbox and is dropped instead of touching freed memory.
struct HttpServer::Mailbox {
    std::mutex mutex;
    std::vector<Finished> done;
    // Becomes -1 under the mutex when the server is destroyed, which tells a late callback not to
    // post.
    int wakeFd = -1;
    int epollFd = -1;
    std::atomic<int> inFlight{0};  // requests handed to the handler and not yet answered
    // Mirrors the server's own flag, so a callback can read it without reaching the server.
    std::atomic<bool> stopping{false};
};

struct HttpServer::Connection {
    // Draining: the answer is out and our side shut; what the client still sends is read and
    // dropped for a moment, so closing does not reset the connection before it read the answer.
    enum State { Reading, Handling, Writing, Draining };
    // While Handling, the worker answering may write the answer and switch back to Reading itself;
    // everything else here belongs to the loop thread.
    std::atomic<State> state{Reading};
    uint64_t id = 0;
    std::mutex fdMutex;  // held by close() and by a worker writing, so no write reaches a closed fd
    int fd = -1;
    std::string address;
    // in holds received bytes not yet parsed into a request, including any pipelined ones; out
    // holds the answer being written.
    std::string in, out;
    size_t outSent = 0;
    bool closeAfterWrite = false;
    bool continueSent = false;
    std::atomic<int64_t> lastActivityMs{0};  // idle clock while nothing is pending
    int64_t requestStartMs = 0;              // first byte of the request being read, 0 when none
    // Start of the current write, reused as the start of draining.
    int64_t writeStartMs = 0;
};

HttpServer::HttpServer(HttpServerLimits limits, HttpHandler handler)
    : limits_(limits), handler_(std::move(handler)), mailbox_(std::make_shared<Mailbox>()) {}

// The loop thread uses these descriptors, so it is joined first. The mutex keeps a callback from
// writing to wakeFd while it is being closed.
HttpServer::~HttpServer() {
    stop();
    {
        std::lock_guard<std::mutex> lock(mailbox_->mutex);
        if (mailbox_->wakeFd >= 0) ::close(mailbox_->wakeFd);
        mailbox_->wakeFd = -1;
    }
    if (listenFd_ >= 0) ::close(listenFd_);
    if (epollFd_ >= 0) ::close(epollFd_);
}

// Uses the first address the resolver returns and tries no other. An empty host means the wildcard
// address. Once listenFd_ is set, a failure leaves the descriptors to the destructor.
bool HttpServer::bind(const std::string& host, int port, std::string* error) {
    addrinfo hints{}, *res = nullptr;
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    std::string service = std::to_string(port);
    if (getaddrinfo(host.empty() ? nullptr : host.c_str(), service.c_str(), &hints, &res) != 0 || !res)
        return *error = "cannot resolve " + host, false;
    std::unique_ptr<addrinfo, void (*)(addrinfo*)> guard(res, freeaddrinfo);
    int fd = ::socket(res->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return *error = std::string("socket: ") + std::strerror(errno), false;
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(fd, res->ai_addr, res->ai_addrlen) != 0 || ::listen(fd, 1024) != 0) {
        *error = "cannot listen on " + host + ":" + service + ": " + std::strerror(errno);
        ::close(fd);
        return false;
    }
    sockaddr_storage bound{};
    socklen_t len = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len);
    // Read back from the socket because port 0 makes the system choose one.
    port_ = bound.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6&>(bound).sin6_port)
                                        : ntohs(reinterpret_cast<sockaddr_in&>(bound).sin_port);
    listenFd_ = fd;
    epollFd_ = ::epoll_create1(EPOLL_CLOEXEC);
    mailbox_->wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    mailbox_->epollFd = epollFd_;
    if (epollFd_ < 0 || mailbox_->wakeFd < 0) return *error = "epoll setup failed", false;
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = 0;  // the listener
    ::epoll_ctl(epollFd_, EPOLL_CTL_ADD, listenFd_, &ev);
    ev.data.u64 = UINT64_MAX;  // the wake-up from worker threads
    ::epoll_ctl(epollFd_, EPOLL_CTL_ADD, mailbox_->wakeFd, &ev);
    return true;
}

void HttpServer::start() {
    thread_ = std::thread([this] { loop(); });
}

// Does nothing when the loop is not running, so a second call is harmless. The flags are set
// before the wake-up, so the loop sees them when it wakes; the call then blocks until the loop has
// finished or passed its stop deadline.
void HttpServer::stop() {
    if (!thread_.joinable()) return;
    stopping_ = true;
    mailbox_->stopping = true;
    {
        std::lock_guard<std::mutex> lock(mailbox_->mutex);
        uint64_t one = 1;
        if (mailbox_->wakeFd >= 0) (void)!::write(mailbox_->wakeFd, &one, sizeof one);
    }
    thread_.join();
}

// Replaces the whole event mask of a registered connection. Even with a mask of 0, epoll still
// reports errors and hang-ups, so a broken connection is noticed while its request is handled.
void HttpServer::watch(Connection& c, uint32_t events) {
    epoll_event ev{};
    ev.events = events;
    ev.data.u64 = c.id;
    ::epoll_ctl(epollFd_, EPOLL_CTL_MOD, c.fd, &ev);
}

void HttpServer::loop() {
    std::vector<epoll_event> events(256);
    int64_t stopDeadline = 0;
    for (;;) {
        // The 100 ms timeout keeps deadlines running when no socket has events.
        int n = ::epoll_wait(epollFd_, events.data(), static_cast<int>(events.size()), 100);
        int64_t now = NowMs();
        // Runs once, on the first pass after stop: it fixes the time by which the loop leaves and
        // takes the listener out of epoll.
        if (stopping_ && stopDeadline == 0) {
            stopDeadline = now + limits_.writeDeadlineMs;
            ::epoll_ctl(epollFd_, EPOLL_CTL_DEL, listenFd_, nullptr);
        }
        for (int i = 0; i < n; ++i) {
            uint64_t id = events[static_cast<size_t>(i)].data.u64;
            uint32_t ev = events[static_cast<size_t>(i)].events;
            if (id == 0) {
                if (!stopping_) acceptAll(now);
                continue;
            }
            if (id == UINT64_MAX) {
                uint64_t count;
                // Resets the eventfd counter; otherwise it would stay readable and wake the loop
                // without end. The answers themselves are collected below, on every pass.
                while (::read(mailbox_->wakeFd, &count, sizeof count) > 0) {
                }
                continue;
            }
            auto it = conns_.find(id);
            // An earlier event in this batch may have closed the connection. Looking up by id and
            // not by descriptor matters here, since the system can give a closed descriptor's
            // number to a new socket.
            if (it == conns_.end()) continue;
            Connection& c = *it->second;
            if (ev & (EPOLLERR | EPOLLHUP)) {
                close(id);  // an answer still being made finds no connection and is dropped
                continue;
            }
            // An event that does not fit the current state is left alone; epoll is level-triggered
            // and reports it again if it still holds.
            if ((ev & (EPOLLIN | EPOLLRDHUP)) && c.state == Connection::Draining)
                drain(c);
            else if ((ev & (EPOLLIN | EPOLLRDHUP)) && c.state == Connection::Reading)
                onReadable(c, now);
            else if ((ev & EPOLLOUT) && c.state == Connection::Writing)
                onWritable(c, now);
        }
        takeFinished(now);
        if (now - lastSweepMs_ >= 100) sweep(now), lastSweepMs_ = now;
        if (stopping_) {
            // Requests in flight are answered and written; idle connections go at once.
            std::vector<uint64_t> idle;
            // Ids are gathered first because close erases from the map being walked.
            for (auto& [id, c] : conns_)
                if (c->state == Connection::Reading) idle.push_back(id);
            for (uint64_t id : idle) close(id);
            // Leaves when no connection and no request remains, or when the deadline has passed;
            // what is left then is closed below.
            if ((conns_.empty() && mailbox_->inFlight == 0) || now > stopDeadline) break;
        }
    }
    std::vector<uint64_t> all;
    for (auto& [id, c] : conns_) all.push_back(id);
    for (uint64_t id : all) close(id);
}

void HttpServer::acceptAll(int64_t nowMs) {
    // Bounded so a rush of new connections cannot hold up the others; those left over signal the
    // listener again on the next wait.
    for (int accepted = 0; accepted < 256; ++accepted) {
        sockaddr_storage peer{};
        socklen_t len = sizeof peer;
        int fd = ::accept4(listenFd_, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            // Out of descriptors: the waiting connection would wake the loop for ever. Make room by
            // dropping the oldest idle one, or stop listening until the next sweep.
            if ((errno == EMFILE || errno == ENFILE) && !evictOldestIdle()) {
                ::epoll_ctl(epollFd_, EPOLL_CTL_DEL, listenFd_, nullptr);
                listenerPaused_ = true;
            }
            return;
        }
        std::string address = AddressText(peer);
        auto have = perAddress_.find(address);
        bool overCap = have != perAddress_.end() && have->second >= limits_.maxConnectionsPerAddress;
        // At the global cap the oldest idle keep-alive connection makes room; busy ones never do.
        if (overCap || (static_cast<int>(conns_.size()) >= limits_.maxConnections && !evictOldestIdle())) {
            ::close(fd);  // refused before a byte is read
            continue;
        }
        // Counted only once accepted; close takes it back, so each connection must end there.
        ++perAddress_[address];
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        auto c = std::make_shared<Connection>();
        // Ids count upwards and are not handed out again, so a late event or answer cannot hit a
        // newer connection.
        c->id = ++nextId_;
        c->fd = fd;
        c->address = std::move(address);
        c->lastActivityMs = nowMs;
        epoll_event ev{};
        ev.events = EPOLLIN | EPOLLRDHUP;
        ev.data.u64 = c->id;
        ::epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &ev);
        conns_.emplace(c->id, std::move(c));
        ++open_;
    }
}

// Scans for the connection that has been quiet longest. One with a partly received request has
// bytes in its buffer and is passed over. Returns false when nothing could be closed.
bool HttpServer::evictOldestIdle() {
    Connection* oldest = nullptr;
    for (auto& [id, c] : conns_)
        if (c->state == Connection::Reading && c->in.empty() &&
            (!oldest || c->lastActivityMs.load() < oldest->lastActivityMs.load()))
            oldest = c.get();
    if (!oldest) return false;
    close(oldest->id);
    return true;
}

void HttpServer::onReadable(Connection& c, int64_t nowMs) {
    char buf[16384];
    // The largest whole request: head, 4-byte marker and body.
    size_t cap = limits_.maxHeaderBytes + limits_.maxBodyBytes + 4;
    // At most four reads of 16 KB, 64 KB in all, per event, so a fast sender cannot monopolise the
    // loop; the remainder raises another event.
    for (int reads = 0; reads < 4; ++reads) {
        ssize_t got = ::recv(c.fd, buf, sizeof buf, 0);
        if (got == 0) return close(c.id);
        if (got < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) break;
            return close(c.id);
        }
        // Set by the first byte only, so a client that trickles its request does not extend its
        // deadline.
        if (c.in.empty()) c.requestStartMs = nowMs;
        c.in.append(buf, static_cast<size_t>(got));
        c.lastActivityMs = nowMs;
        uint64_t id = c.id;
        tryDispatch(c, nowMs);
        // tryDispatch may have closed and freed the connection, so the map is checked by the saved
        // id before c is touched.
        if (!conns_.count(id) || c.state != Connection::Reading) return;  // the rest waits its turn
        if (c.in.size() > cap) return close(c.id);
        // A short read means the socket was most likely empty, which saves a recv that would only
        // return EAGAIN.
        if (static_cast<size_t>(got) < sizeof buf) break;
    }
}

// Parses what has been received and starts at most one request. It may close the connection, so
// callers must not use c afterwards without looking it up again.
void HttpServer::tryDispatch(Connection& c, int64_t nowMs) {
    if (c.state != Connection::Reading || c.in.empty()) return;
    HttpParse p = ParseHttpRequest(c.in, limits_);
    if (p.kind == HttpParse::NeedMore) {
        // Sent once per request; a client that asked for it may hold back its body until this
        // arrives.
        if (p.expectContinue && !c.continueSent) {
            static const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
            (void)!::send(c.fd, kContinue, sizeof kContinue - 1, MSG_NOSIGNAL);
            c.continueSent = true;
        }
        return;
    }
    if (p.kind == HttpParse::Error) {
        HttpResponse r;
        r.status = p.errorStatus;
        r.body = p.errorText;
        // After a bad request the start of the next one is unknown, so the rest is dropped and the
        // connection closes after the answer.
        c.in.clear();
        queueResponse(c, Serialize(r, true), 0, true, nowMs);
        return;
    }
    c.in.erase(0, p.consumed);
    c.continueSent = false;
    // Bytes left over belong to a pipelined request, whose deadline starts now.
    c.requestStartMs = c.in.empty() ? 0 : nowMs;
    c.closeAfterWrite = !p.keepAlive || stopping_;
    // State, event mask and in-flight count are all set before the handler is called, because the
    // answer may come from another thread at once. A later watch(c, 0) would undo the re-arming
    // done by the worker, and the connection would not be read again.
    c.state = Connection::Handling;
    watch(c, 0);  // nothing more is read until this answer is written
    ++mailbox_->inFlight;
    p.request.remoteAddress = c.address;
    std::weak_ptr<Mailbox> box = mailbox_;
    std::weak_ptr<Connection> conn = conns_.at(c.id);
    uint64_t id = c.id;
    bool closeAfter = c.closeAfterWrite;
    // Most answers are small and the socket takes them at once: the worker writes them and re-arms the
    // connection itself, with no hand-off to this thread. A closing or pipelined connection, or an
    // answer the socket does not take whole, goes through the loop.
    bool direct = !closeAfter && c.in.empty();
    // Shared by all copies of the callback, so only the first answer counts; a second would lower
    // inFlight twice and put a stray answer on the connection.
    auto once = std::make_shared<std::atomic<bool>>(false);
    handler_(std::move(p.request), [box, conn, id, once, closeAfter, direct](HttpResponse r) {
        if (once->exchange(true)) return;
        auto m = box.lock();
        if (!m) return;
        Finished f{id, Serialize(r, closeAfter), 0, false};
        if (direct && !m->stopping) {
            auto c = conn.lock();
            if (!c) {
                --m->inFlight;  // closed meanwhile: nobody to answer
                return;
            }
            // Held through the send, so the loop cannot close the descriptor midway and let its
            // number pass to another socket.
            std::lock_guard<std::mutex> fdLock(c->fdMutex);
            if (c->fd < 0) {
                --m->inFlight;
                return;
            }
            while (f.sent < f.out.size()) {
                ssize_t n = ::send(c->fd, f.out.data() + f.sent, f.out.size() - f.sent, MSG_NOSIGNAL);
                if (n < 0) {
                    if (errno == EINTR) continue;
                    // A full socket is no failure: if 3000 of 5000 bytes were taken, the answer
                    // goes to the loop with sent = 3000 and the loop writes the other 2000.
                    f.failed = errno != EAGAIN && errno != EWOULDBLOCK;
                    break;
                }
                f.sent += static_cast<size_t>(n);
            }
            if (!f.failed && f.sent == f.out.size()) {
                c->lastActivityMs = NowMs();
                // Armed before the state changes, so the loop never reads past a request it dispatched.
                epoll_event ev{};
                ev.events = EPOLLIN | EPOLLRDHUP;
                ev.data.u64 = id;
                ::epoll_ctl(m->epollFd, EPOLL_CTL_MOD, c->fd, &ev);
                c->state = Connection::Reading;
                --m->inFlight;
                return;
            }
        }
        // Pushing and waking share the lock with the destructor, so wakeFd stays open until the
        // write is done.
        std::lock_guard<std::mutex> lock(m->mutex);
        if (m->wakeFd < 0) return;
        m->done.push_back(std::move(f));
        uint64_t one = 1;
        (void)!::write(m->wakeFd, &one, sizeof one);
    });
}

// Swaps the list out under the lock and works on it outside, so workers posting answers are not
// kept waiting by socket writes.
void HttpServer::takeFinished(int64_t nowMs) {
    std::vector<Finished> done;
    {
        std::lock_guard<std::mutex> lock(mailbox_->mutex);
        done.swap(mailbox_->done);
    }
    for (auto& f : done) {
        // Lowered even when the connection is gone, since stop waits for this count to reach zero.
        --mailbox_->inFlight;
        auto it = conns_.find(f.id);
        if (it == conns_.end()) continue;
        Connection& c = *it->second;
        if (f.failed) {
            close(f.id);
            continue;
        }
        queueResponse(c, std::move(f.out), f.sent, c.closeAfterWrite || stopping_, nowMs);
    }
}

// Tries to write at once and leaves waiting for EPOLLOUT to onWritable. The connection may be
// closed and freed on return, so callers must not touch c afterwards.
void HttpServer::queueResponse(Connection& c, std::string out, size_t sent, bool closeAfter, int64_t nowMs) {
    c.out = std::move(out);
    c.outSent = sent;
    c.closeAfterWrite = closeAfter;
    c.state = Connection::Writing;
    c.writeStartMs = nowMs;
    onWritable(c, nowMs);
}

void HttpServer::onWritable(Connection& c, int64_t nowMs) {
    while (c.outSent < c.out.size()) {
        ssize_t sent = ::send(c.fd, c.out.data() + c.outSent, c.out.size() - c.outSent, MSG_NOSIGNAL);
        if (sent < 0) {
            // Write readiness is watched only while the socket is full; an idle socket is nearly
            // always writable and would wake the loop constantly.
            if (errno == EAGAIN || errno == EWOULDBLOCK) return watch(c, EPOLLOUT | EPOLLRDHUP);
            if (errno == EINTR) continue;
            return close(c.id);
        }
        c.outSent += static_cast<size_t>(sent);
    }
    c.out.clear();
    if (c.closeAfterWrite) {
        ::shutdown(c.fd, SHUT_WR);
        c.state = Connection::Draining;
        // Restarts the clock, giving the client a second from here before sweep closes the
        // connection.
        c.writeStartMs = nowMs;
        c.in.clear();
        return watch(c, EPOLLIN | EPOLLRDHUP);
    }
    c.state = Connection::Reading;
    c.lastActivityMs = nowMs;
    watch(c, EPOLLIN | EPOLLRDHUP);
    // Those bytes are already out of the socket and would raise no event of their own. Kept last,
    // as it may free c.
    tryDispatch(c, nowMs);  // a pipelined request may already be waiting
}

// Closes on end of stream or a real error and otherwise waits for more. The read limit and the
// one-second deadline in sweep bound what a client that keeps sending can cost.
void HttpServer::drain(Connection& c) {
    char buf[16384];
    for (int reads = 0; reads < 4; ++reads) {
        ssize_t got = ::recv(c.fd, buf, sizeof buf, 0);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            return close(c.id);
        if (got < 0) return;
    }
}

// Enforces the time limits and resumes a paused listener, by which time descriptors may have been
// freed.
void HttpServer::sweep(int64_t nowMs) {
    if (listenerPaused_ && !stopping_) {
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u64 = 0;
        ::epoll_ctl(epollFd_, EPOLL_CTL_ADD, listenFd_, &ev);
        listenerPaused_ = false;
    }
    std::vector<uint64_t> expired;
    for (auto& [id, c] : conns_) {
        bool late = false;
        if (c->state == Connection::Reading)
            late = c->in.empty() ? nowMs - c->lastActivityMs > limits_.idleKeepAliveMs
                                 : nowMs - c->requestStartMs > limits_.requestDeadlineMs;
        else if (c->state == Connection::Writing)
            late = nowMs - c->writeStartMs > limits_.writeDeadlineMs;
        else if (c->state == Connection::Draining)
            late = nowMs - c->writeStartMs > 1000;
        if (late) expired.push_back(id);
    }
    for (uint64_t id : expired) close(id);
}

// The single way out for a connection. An unknown id is ignored, so closing twice is harmless. Any
// reference to the connection may dangle afterwards.
void HttpServer::close(uint64_t id) {
    auto it = conns_.find(id);
    if (it == conns_.end()) return;
    Connection& c = *it->second;
    {
        // Waits for a worker that is writing; the -1 then tells a later one that the socket is
        // gone.
        std::lock_guard<std::mutex> fdLock(c.fdMutex);
        ::epoll_ctl(epollFd_, EPOLL_CTL_DEL, c.fd, nullptr);
        ::close(c.fd);
        c.fd = -1;
    }
    auto a = perAddress_.find(c.address);
    // Entries are removed at zero, so the map holds only addresses with open connections.
    if (a != perAddress_.end() && --a->second <= 0) perAddress_.erase(a);
    // A connection closed while its request is handled: the answer finds no connection and is dropped.
    conns_.erase(it);
    --open_;
}

}  // namespace orva::accounts
