// AccountCalls.h -- account requests the client program makes outside a frame loop (the headless run's
// registrations and sign-ins, before and after its match).
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "services/http/HttpClient.h"

namespace orva::app {

// Posts the form and polls the client until the answer comes; none when timeout passes first.
std::optional<http::HttpResponse> SendAndWait(http::HttpClient& client, const std::string& url,
                                              const http::HttpForm& form,
                                              std::chrono::milliseconds timeout = std::chrono::seconds(30));
// The service answered a registration with its success marker.
bool Registered(const std::optional<http::HttpResponse>& answer);

}  // namespace orva::app
