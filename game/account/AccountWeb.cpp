// AccountWeb.cpp -- per-world HTTP client and the awaitable request helpers.
#include "game/account/AccountWeb.h"

#include <optional>

#include "engine/core/World.h"

namespace orva::game {
namespace {

struct WebStatics {
    std::unique_ptr<http::HttpClient> client;
};

WebStatics& Statics() {
    return engine::WorldStatic<WebStatics>::Get();
}

using Slot = std::optional<http::HttpResponse>;

// Polls until the slot is filled; the slot is a local of the awaiting task (no coroutine takes it as
// a parameter, which some compilers copy wrongly).
bool Arrived(Slot* slot) {
    if (!slot->has_value()) AccountWeb::Client().poll();
    return slot->has_value();
}

}  // namespace

http::HttpClient& AccountWeb::Client() {
    auto& s = Statics();
    if (!s.client) s.client = std::make_unique<http::HttpClient>();
    return *s.client;
}

void AccountWeb::Reset(http::HttpClientOptions options) {
    Statics().client = std::make_unique<http::HttpClient>(options);
}

engine::Task AccountWeb::Post(std::string url, http::HttpForm form, http::HttpResponse* out) {
    // The callback may run after this task was stopped; it fills a slot the task shares with it.
    auto slot = std::make_shared<Slot>();
    Client().post(url, form, [slot](const http::HttpResponse& r) { *slot = r; });
    Slot* s = slot.get();
    co_await engine::WaitUntil{[s] { return Arrived(s); }};
    *out = std::move(**s);
}

engine::Task AccountWeb::Get(std::string url, http::HttpResponse* out) {
    // The callback may run after this task was stopped; it fills a slot the task shares with it.
    auto slot = std::make_shared<Slot>();
    Client().get(url, [slot](const http::HttpResponse& r) { *slot = r; });
    Slot* s = slot.get();
    co_await engine::WaitUntil{[s] { return Arrived(s); }};
    *out = std::move(**s);
}

std::string AccountWeb::ErrorText(const http::HttpResponse& r) {
    if (r.transportError) return r.error.empty() ? std::string("no answer") : r.error;
    return "HTTP " + std::to_string(r.status) + (r.body.empty() ? std::string() : ": " + r.body);
}

}  // namespace orva::game
