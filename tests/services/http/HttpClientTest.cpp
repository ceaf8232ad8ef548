// The game's HTTP client against a local server: completion on the polling thread, transport
// failures told apart from HTTP error statuses, time-outs, and one cookie jar per client.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "services/http/HttpClient.h"
#include "tests/support/Wait.h"

namespace orva::http {
namespace {

// Checks HttpClient against an httplib server that runs on its own thread at a free loopback port.
// SetUp installs small handlers that echo, fail, stall or deal with cookies, and TearDown releases
// the stalled ones before joining the thread. Requests complete through callbacks that run inside
// poll(), so the Post and GetUrl helpers start a request and let Await poll until the answer is
// stored. slowMutex_ guards released_, which the test thread shares with the server's handlers.
class HttpClientTest : public ::testing::Test {
  protected:
    void SetUp() override {
        server_.Post("/echo", [this](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.body + "|" + req.get_header_value("Content-Type"), "text/plain");
            // Tells the test that the request has reached the server, independently of any polling
            // by the client.
            ++echoed_;
        });
        server_.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("no such page", "text/plain");
        });
        // Answers only once the test is over (or after a long stop), well past any client time-out.
        server_.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
            std::unique_lock lock(slowMutex_);
            slowRelease_.wait_for(lock, std::chrono::seconds(30), [this] { return released_; });
            res.set_content("late", "text/plain");
        });
        server_.Post("/login", [](const httplib::Request& req, httplib::Response& res) {
            // The whole request body becomes the cookie value, so the form x=1 yields session=x=1,
            // and Path=/ makes the cookie go out to /whoami too.
            res.set_header("Set-Cookie", "session=" + req.body + "; Path=/; HttpOnly");
            res.set_content("ok", "text/plain");
        });
        server_.Get("/whoami", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.get_header_value("Cookie"), "text/plain");
        });
        // Binding happens before the thread starts, so port_ is set before url() is first used and
        // is not written again.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    void TearDown() override {
        {
            // Setting the flag under the mutex keeps a handler from missing the wake-up between
            // its test and its sleep. Without the release, the join below could wait for a
            // handler's full 30 seconds.
            std::lock_guard lock(slowMutex_);
            released_ = true;
        }
        slowRelease_.notify_all();
        server_.stop();
        thread_.join();
    }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

    static HttpResponse Await(HttpClient& c, std::optional<HttpResponse>& out) {
        orva::test::WaitFor([&] { return out.has_value(); }, [&] { c.poll(); });
        // If the wait runs out, the caller gets a response saying "never completed" instead of
        // reading an empty optional.
        return out.value_or(HttpResponse{true, 0, "", "never completed"});
    }
    static HttpResponse Post(HttpClient& c, const std::string& u, const HttpForm& f) {
        std::optional<HttpResponse> out;
        // The callback writes to a local variable by reference, which works because Await polls
        // here until the answer has come or the wait runs out.
        c.post(u, f, [&](const HttpResponse& r) { out = r; });
        return Await(c, out);
    }
    static HttpResponse GetUrl(HttpClient& c, const std::string& u) {
        std::optional<HttpResponse> out;
        c.get(u, [&](const HttpResponse& r) { out = r; });
        return Await(c, out);
    }

    httplib::Server server_;
    std::atomic<int> echoed_{0};
    std::mutex slowMutex_;
    std::condition_variable slowRelease_;
    bool released_ = false;
    std::thread thread_;
    int port_ = 0;
};

TEST_F(HttpClientTest, PostsAnEncodedFormInOrderAndCompletesOnThePollingThread) {
    HttpClient c;
    std::optional<HttpResponse> out;
    std::thread::id ranOn;
    c.post(url("/echo"), {{"name", "a b&c=d"}, {"hash", "ü/+"}, {"empty", ""}}, [&](const HttpResponse& r) {
        out = r;
        ranOn = std::this_thread::get_id();
    });
    EXPECT_EQ(c.outstanding(), 1);
    // Waiting for the server first gives the next check its meaning: the request has been handled,
    // yet the callback has not run.
    ASSERT_TRUE(orva::test::WaitFor([&] { return echoed_ > 0; }));  // answered, not yet polled
    EXPECT_FALSE(out) << "nothing completes before poll()";
    auto r = Await(c, out);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_FALSE(r.failed());
    EXPECT_EQ(r.status, 200);
    // Shows the encoding: a space becomes +, while & and = inside a value become %26 and %3D, so
    // they cannot be taken for separators. The two UTF-8 bytes of ü are escaped one by one, and an
    // empty value keeps its name and equals sign.
    EXPECT_EQ(r.body, "name=a+b%26c%3Dd&hash=%C3%BC%2F%2B&empty=|application/x-www-form-urlencoded");
    EXPECT_EQ(c.outstanding(), 0);
}

TEST_F(HttpClientTest, TransportFailureIsToldApartFromHttpErrors) {
    HttpClient c({1.0, 2});
    auto notFound = GetUrl(c, url("/missing"));
    // A 404 counts as failed() but not as a transport error, and the server's status and body stay
    // readable.
    EXPECT_FALSE(notFound.transportError);
    EXPECT_TRUE(notFound.failed());
    EXPECT_EQ(notFound.status, 404);
    EXPECT_EQ(notFound.body, "no such page");

    // A port nobody listens on: no HTTP answer at all.
    httplib::Server probe;
    int closed = probe.bind_to_any_port("127.0.0.1");
    probe.stop();
    auto refused = GetUrl(c, "http://127.0.0.1:" + std::to_string(closed) + "/x");
    EXPECT_TRUE(refused.transportError);
    EXPECT_TRUE(refused.failed());
    EXPECT_FALSE(refused.error.empty());

    // Malformed text, another scheme and a missing host are reported through the callback like a
    // network failure, so callers need no separate path for bad urls.
    for (const char* bad : {"not a url", "ftp://127.0.0.1/x", "http://"}) {
        auto r = GetUrl(c, bad);
        EXPECT_TRUE(r.transportError) << bad;
    }
}

TEST_F(HttpClientTest, SlowAnswerTimesOut) {
    HttpClient c({0.3, 1});
    // The handler holds its answer until TearDown or for 30 seconds, so an earlier result cannot
    // be the server's reply.
    auto r = GetUrl(c, url("/slow"));
    EXPECT_TRUE(r.transportError);
}

TEST_F(HttpClientTest, EachClientKeepsItsOwnSessionCookie) {
    HttpClient a, b;
    // The two clients send different forms and so get different session values; a shared jar would
    // show the second value in both.
    Post(a, url("/login"), {{"x", "1"}});
    Post(b, url("/login"), {{"y", "2"}});
    EXPECT_EQ(a.cookie(url("/"), "session"), "x=1");
    EXPECT_EQ(GetUrl(a, url("/whoami")).body, "session=x=1");
    EXPECT_EQ(GetUrl(b, url("/whoami")).body, "session=y=2");
    // Another origin never sees it.
    EXPECT_EQ(a.cookie("http://localhost:" + std::to_string(port_) + "/", "session"), "");
    a.clearCookies();
    // With the jar empty no Cookie header is sent, so /whoami echoes an empty body.
    EXPECT_EQ(GetUrl(a, url("/whoami")).body, "");
}

}  // namespace
}  // namespace orva::http
