// HttpClient.cpp -- cpp-httplib underneath; one short-lived connection per request.
#include "services/http/HttpClient.h"

#include <httplib.h>

namespace orva::http {
namespace {

// "http://host:port/path?q" -> {"http://host:port", "/path?q"}; false for anything else.
bool SplitUrl(const std::string& url, std::string& origin, std::string& path) {
    size_t scheme = url.find("://");
    if (scheme == std::string::npos) return false;
    std::string s = url.substr(0, scheme);
    if (s != "http" && s != "https") return false;
    size_t slash = url.find('/', scheme + 3);
    origin = url.substr(0, slash);
    path = slash == std::string::npos ? "/" : url.substr(slash);
    return origin.size() > scheme + 3;
}

}  // namespace

// Works byte by byte in the form encoding, where a space is '+'. The unsigned char keeps bytes
// from 0x80 up in range for isalnum and for the hex table.
std::string UrlEncode(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~')
            out += static_cast<char>(c);
        else if (c == ' ')
            out += '+';
        else {
            // High half first: '&' is 0x26, so it becomes "%26".
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string EncodeForm(const HttpForm& form) {
    std::string out;
    for (const auto& [k, v] : form) {
        // The first field has written at least its '=', so even an empty name and value get a
        // separator after them.
        if (!out.empty()) out += '&';
        out += UrlEncode(k) + "=" + UrlEncode(v);
    }
    return out;
}

// A worker count of zero or less still starts one thread; otherwise requests would queue for ever.
HttpClient::HttpClient(HttpClientOptions options) : options_(options) {
    for (int i = 0; i < std::max(1, options_.workers); ++i) threads_.emplace_back([this] { work(); });
}

// The flag is set under the mutex so that a worker about to wait cannot miss it. The join lets a
// request already on the network finish or time out, so destruction can take that long.
HttpClient::~HttpClient() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        jobs_.clear();
    }
    wake_.notify_all();
    for (auto& t : threads_) t.join();
}

void HttpClient::post(const std::string& url, const HttpForm& form, Callback done) {
    std::lock_guard<std::mutex> lock(mutex_);
    jobs_.push_back({"POST", url, EncodeForm(form), std::move(done)});
    ++outstanding_;
    wake_.notify_one();
}

void HttpClient::get(const std::string& url, Callback done) {
    std::lock_guard<std::mutex> lock(mutex_);
    jobs_.push_back({"GET", url, "", std::move(done)});
    ++outstanding_;
    wake_.notify_one();
}

// Callbacks run with the mutex released, so they may call post(), get() or outstanding() without
// deadlock. Their requests have already left the outstanding count, and answers arriving meanwhile
// wait for the next poll(). A request with an empty callback is counted in the result too.
int HttpClient::poll() {
    std::vector<std::pair<Callback, HttpResponse>> ready;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ready.swap(completed_);
        outstanding_ -= static_cast<int>(ready.size());
    }
    for (auto& [done, response] : ready)
        if (done) done(response);
    return static_cast<int>(ready.size());
}

int HttpClient::outstanding() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return outstanding_;
}

std::string HttpClient::cookie(const std::string& url, const std::string& name) const {
    std::string origin, path;
    if (!SplitUrl(url, origin, path)) return "";
    std::lock_guard<std::mutex> lock(mutex_);
    auto jar = cookies_.find(origin);
    if (jar == cookies_.end()) return "";
    auto it = jar->second.find(name);
    return it == jar->second.end() ? "" : it->second;
}

void HttpClient::clearCookies() {
    std::lock_guard<std::mutex> lock(mutex_);
    cookies_.clear();
}

// Jobs are taken in order, but with several workers their answers may complete in another order.
// The mutex is free during perform(), which locks it itself for the cookie jar.
void HttpClient::work() {
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
            if (stopping_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        HttpResponse response = perform(job);
        std::lock_guard<std::mutex> lock(mutex_);
        // The client is being destroyed, so the answer and its callback are dropped.
        if (stopping_) return;
        completed_.emplace_back(std::move(job.done), std::move(response));
    }
}

// Runs on a worker thread. Bad URLs and failed connections are reported through the response's
// fields, so they reach the callback like an ordinary answer.
HttpResponse HttpClient::perform(const Job& job) {
    HttpResponse out;
    std::string origin, path;
    if (!SplitUrl(job.url, origin, path)) {
        out.transportError = true;
        out.error = "malformed URL";
        return out;
    }
    httplib::Client client(origin);
    if (!client.is_valid()) {
        out.transportError = true;
        out.error = "unsupported URL";
        return out;
    }
    // The limit applies to connecting, reading and writing separately, so a whole request can
    // outlast it. Casting to microseconds keeps fractions: 0.5 seconds becomes 500000.
    auto timeout = std::chrono::duration<double>(options_.timeoutSeconds);
    client.set_connection_timeout(std::chrono::duration_cast<std::chrono::microseconds>(timeout));
    client.set_read_timeout(std::chrono::duration_cast<std::chrono::microseconds>(timeout));
    client.set_write_timeout(std::chrono::duration_cast<std::chrono::microseconds>(timeout));
    client.set_tcp_nodelay(true);
    client.set_keep_alive(false);

    httplib::Headers headers;
    {
        // The cookies are copied into one line, such as "a=1; b=2", and the lock is released
        // before the network call, which would otherwise block poll() and the other workers.
        std::lock_guard<std::mutex> lock(mutex_);
        auto jar = cookies_.find(origin);
        if (jar != cookies_.end() && !jar->second.empty()) {
            std::string line;
            for (const auto& [k, v] : jar->second) line += (line.empty() ? "" : "; ") + k + "=" + v;
            headers.emplace("Cookie", line);
        }
    }
    auto result = job.method == "POST"
                      ? client.Post(path.c_str(), headers, job.body, "application/x-www-form-urlencoded")
                      : client.Get(path.c_str(), headers);
    if (!result) {
        out.transportError = true;
        out.error = httplib::to_string(result.error());
        return out;
    }
    out.status = result->status;
    out.body = result->body;
    // An HTTP error status keeps its body and leaves transportError false, so a callback can still
    // read the server's explanation.
    if (out.status >= 400) out.error = "HTTP " + std::to_string(out.status);
    std::lock_guard<std::mutex> lock(mutex_);
    auto [from, to] = result->headers.equal_range("Set-Cookie");
    for (auto it = from; it != to; ++it) {
        const std::string& value = it->second;
        // Only the part before the first ';' is kept: "sid=abc; Path=/" stores sid as "abc". The
        // attributes are dropped, and a later cookie of the same name replaces the value. Entries
        // with no '=' or no name are skipped.
        std::string pair = value.substr(0, value.find(';'));
        size_t eq = pair.find('=');
        if (eq == std::string::npos || eq == 0) continue;
        cookies_[origin][pair.substr(0, eq)] = pair.substr(eq + 1);
    }
    return out;
}

}  // namespace orva::http
