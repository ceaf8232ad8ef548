// libFuzzer target: the service's HTTP request and form readers and the client's answer readers on arbitrary
// bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/core/Log.h"
#include "game/account/AccountRequests.h"
#include "game/account/LoginUserInfo.h"
#include "game/account/vg_DataBaseUtils.h"
#include "services/accounts/FormParser.h"
#include "services/accounts/HttpServer.h"

// The log would print one line per rejected input, millions in a run: nothing is logged here.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    orva::engine::Logger::Process().ClearSinks();
    orva::game::vg_DataBaseUtils::LogWarning() = [](const std::string&) {};
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    orva::accounts::FormLimits limits;
    if (auto form = orva::accounts::ParseForm(text, limits, &error)) {
        if (form->fields.size() > limits.maxFields) __builtin_trap();
        for (const auto& [k, v] : form->fields)
            if (k.empty() || k.size() > limits.maxNameBytes || v.size() > limits.maxValueBytes)
                __builtin_trap();
    }
    orva::accounts::HttpServerLimits http;
    auto parsed = orva::accounts::ParseHttpRequest(text, http);
    if (parsed.kind == orva::accounts::HttpParse::Request &&
        (parsed.consumed > text.size() || parsed.request.body.size() > http.maxBodyBytes))
        __builtin_trap();
    using namespace orva::game;
    AccountAnswers::SignIn(text, "");
    AccountAnswers::UserSearch(text);
    AccountAnswers::StatisticsSummary(text);
    AccountAnswers::BanList(text);
    AccountAnswers::Ranking(text);
    AccountAnswers::TicketCheck(text);
    AccountAnswers::TicketList(text);
    LoginErrorText(text);
    LoginUserInfo u;
    u.SetFriends(text);
    return 0;
}
