// HttpClient.h -- the game's HTTP client: form posts and GETs run on worker threads and complete on
// the thread that calls poll() (the main thread), with a time-out and a cookie jar per client.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace orva::http {

using HttpForm = std::vector<std::pair<std::string, std::string>>;

// "a=1&b=x+y": application/x-www-form-urlencoded, fields in the given order.
std::string EncodeForm(const HttpForm& form);
std::string UrlEncode(const std::string& text);

struct HttpResponse {
    bool transportError = false;  // no HTTP answer at all: connection, name lookup, time-out, bad URL
    int status = 0;               // HTTP status when an answer came
    std::string body;
    std::string error;  // what went wrong, for the log
    // A failed answer: a transport failure or an HTTP status of 400 or above.
    bool failed() const { return transportError || status >= 400; }
};

struct HttpClientOptions {
    double timeoutSeconds = 10;
    int workers = 2;
};

class HttpClient {
  public:
    using Callback = std::function<void(const HttpResponse&)>;

    explicit HttpClient(HttpClientOptions options = {});
    ~HttpClient();  // drops requests not yet completed; their callbacks never run
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Start a request; `done` runs inside a later poll().
    void post(const std::string& url, const HttpForm& form, Callback done);
    void get(const std::string& url, Callback done);
    // Runs the callbacks of the requests completed so far; returns how many ran.
    int poll();
    // Requests started and not yet handed to a callback.
    int outstanding() const;

    // The cookie `name` that the host of `url` set, or "".
    std::string cookie(const std::string& url, const std::string& name) const;
    void clearCookies();

  private:
    struct Job {
        std::string method, url, body;
        Callback done;
    };
    void work();
    HttpResponse perform(const Job& job);

    HttpClientOptions options_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    std::vector<std::pair<Callback, HttpResponse>> completed_;
    std::map<std::string, std::map<std::string, std::string>> cookies_;  // by scheme://host:port
    std::vector<std::thread> threads_;
    int outstanding_ = 0;
    bool stopping_ = false;
};

}  // namespace orva::http
