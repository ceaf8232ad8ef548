// ServerAddress.cpp -- parsing of --server and the port flags shared by `orva sim` and `orva play`.
#include "apps/orva/ServerAddress.h"

#include <netdb.h>
#include <sys/socket.h>

#include <cctype>
#include <charconv>

#include "net/chat/ChatDefaults.h"
#include "services/accounts/AccountDefaults.h"

namespace orva::app {

// The scheme taken by ParseServerAddress already ends in "://", so the parts are joined without a
// separator.
std::string ServerAddress::AccountsHostPath() const {
    return scheme + host + ":" + std::to_string(accountsPort) + "/orva/";
}

// Zero means the flag was not given. Apply this after parsing, so that a flag wins over the port
// written in the address.
void ApplyPortFlags(const ServerPorts& ports, ServerAddress& address) {
    if (ports.room) address.roomPort = ports.room;
    if (ports.chat) address.chatPort = ports.chat;
    if (ports.accounts) address.accountsPort = ports.accounts;
}

// The whole text must be digits: "80a" stops early and is refused, and 70000 parses but is out of
// range. On failure out keeps its value.
bool ParsePort(const std::string& text, uint16_t& out) {
    unsigned value = 0;
    auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size() || value == 0 || value > 65535)
        return false;
    out = static_cast<uint16_t>(value);
    return true;
}

// Builds the result in a local copy, so out changes only on success. A port in the text sets the
// room port alone.
bool ParseServerAddress(const std::string& server, ServerAddress& out) {
    std::string rest = server;
    ServerAddress a;
    a.chatPort = static_cast<uint16_t>(net::chat::kDefaultChatPort);
    a.accountsPort = accounts::kDefaultAccountsPort;
    for (const char* s : {"http://", "https://"})
        if (rest.rfind(s, 0) == 0) a.scheme = s, rest = rest.substr(std::string(s).size());
    while (!rest.empty() && rest.back() == '/') rest.pop_back();
    std::string host = rest, port;
    // "host:7000" splits at the last colon; "host:" leaves the port empty and keeps the default.
    if (const size_t colon = rest.rfind(':'); colon != std::string::npos)
        host = rest.substr(0, colon), port = rest.substr(colon + 1);
    if (host.empty()) return false;
    for (unsigned char c : host)  // no path, query or credentials may ride in on the host
        if (!std::isalnum(c) && c != '.' && c != '-') return false;
    a.host = host;
    if (!port.empty() && !ParsePort(port, a.roomPort)) return false;
    out = a;
    return true;
}

// Only tests that the name resolves; the addresses found are freed unused. The error text is
// written only on failure.
bool ResolveHost(const std::string& host, std::string* error) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    const int rc = getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (found) freeaddrinfo(found);
    if (rc != 0 && error) *error = gai_strerror(rc);
    return rc == 0;
}

}  // namespace orva::app
