/*
 * Makes a blocking call out of the callback-style HTTP client by polling it on the calling thread,
 * and judges a registration by its answer.
 */
#include "apps/orva/AccountCalls.h"

#include <thread>

namespace orva::app {

std::optional<http::HttpResponse> SendAndWait(http::HttpClient& client, const std::string& url,
                                              const http::HttpForm& form, std::chrono::milliseconds timeout) {
    std::optional<http::HttpResponse> out;
    client.post(url, form, [&](const http::HttpResponse& r) { out = r; });
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!out && std::chrono::steady_clock::now() < deadline) {
        client.poll();
        // Skips the pause once the answer is in.
        if (!out) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return out;
}

// No answer counts as not registered; "success" may stand anywhere in the body.
bool Registered(const std::optional<http::HttpResponse>& answer) {
    return answer && !answer->failed() && answer->body.find("success") != std::string::npos;
}

}  // namespace orva::app
