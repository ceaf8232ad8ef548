// AccountWeb.h -- the one HTTP client of a device (world) for the web service: its cookie jar keeps the
// account's session from sign-in to every later save, across scene loads.
#pragma once

#include <memory>
#include <string>

#include "engine/core/Task.h"
#include "services/http/HttpClient.h"

namespace orva::game {

class AccountWeb {
  public:
    // The current world's client, made on first use.
    static http::HttpClient& Client();
    // Replaces the current world's client (tests shorten its time-out); drops requests in flight.
    static void Reset(http::HttpClientOptions options);

    // Awaitable requests: the task resumes on the first frame after the answer arrived. `out` must
    // outlive the task (a member of the component or a local of the awaiting task).
    static engine::Task Post(std::string url, http::HttpForm form, http::HttpResponse* out);
    static engine::Task Get(std::string url, http::HttpResponse* out);

    // For the log: what went wrong with a failed answer (transport text or HTTP status).
    static std::string ErrorText(const http::HttpResponse& r);
};

}  // namespace orva::game
