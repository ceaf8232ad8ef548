// RedisClient.cpp -- the hiredis connection behind RedisClient and the reply conversion.
#include "services/common/RedisClient.h"

#include <hiredis/hiredis.h>

#include <charconv>

namespace orva::services::redis {

namespace {

// hiredis takes timeouts as seconds plus microseconds: 2500 ms becomes 2 s and 500000 us.
timeval ToTimeval(std::chrono::milliseconds ms) {
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(ms.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>((ms.count() % 1000) * 1000);
    return tv;
}

// The whole text must be one number within lo..hi: "6379x" and an empty text are refused. On
// failure out keeps its value, which is how the defaults in Endpoint survive.
bool ParseInt(std::string_view text, int& out, int lo, int hi) {
    int v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || v < lo || v > hi) return false;
    out = v;
    return true;
}

// hiredis reads each argument with its length, so keys and values may hold any byte.
void ArgvOf(const RedisClient::Args& args, std::vector<const char*>& argv, std::vector<size_t>& lens) {
    // The pointers borrow from args, which must outlive their use. Clearing first lets pipeline
    // reuse the same two vectors for each command.
    argv.clear();
    lens.clear();
    for (const auto& a : args) {
        argv.push_back(a.data());
        lens.push_back(a.size());
    }
}

}  // namespace

// Copies a hiredis reply into an owned Reply, nested arrays included, so the caller can free the
// original right after.
Reply ConvertReply(const redisReply& r) {
    Reply out;
    switch (r.type) {
        case REDIS_REPLY_STRING:
            out.type = Reply::Type::String;
            break;
        case REDIS_REPLY_STATUS:
            out.type = Reply::Type::Status;
            break;
        case REDIS_REPLY_ERROR:
            out.type = Reply::Type::Error;
            break;
        case REDIS_REPLY_INTEGER:
            out.type = Reply::Type::Integer;
            break;
        case REDIS_REPLY_ARRAY:
            out.type = Reply::Type::Array;
            break;
        // Any type not listed above reads as Nil, with no text or elements.
        default:
            out.type = Reply::Type::Nil;
            break;
    }
    if (r.type == REDIS_REPLY_INTEGER) out.integer = r.integer;
    // The text is taken by length, so zero bytes inside a value are kept.
    if (r.str &&
        (r.type == REDIS_REPLY_STRING || r.type == REDIS_REPLY_STATUS || r.type == REDIS_REPLY_ERROR))
        out.str.assign(r.str, r.len);
    if (r.type == REDIS_REPLY_ARRAY) {
        out.elements.reserve(r.elements);
        for (size_t i = 0; i < r.elements; ++i) out.elements.push_back(ConvertReply(*r.element[i]));
    }
    return out;
}

std::optional<Endpoint> ParseRedisUrl(const std::string& url, std::string* error) {
    auto fail = [&](const std::string& why) -> std::optional<Endpoint> {
        if (error) *error = why;
        return std::nullopt;
    };
    const std::string scheme = "redis://";
    if (url.compare(0, scheme.size(), scheme) != 0) return fail("a Redis url starts with redis://");
    std::string rest = url.substr(scheme.size());
    // Checked before the url is split, and the message does not quote the url, so a password in it
    // does not reach the log this way.
    if (rest.find('@') != std::string::npos)
        return fail("a Redis url carries no password; put it in the password setting");
    Endpoint ep;
    // The database goes first so that the port search below sees only host and port. A bare
    // trailing slash means database 0.
    if (auto slash = rest.find('/'); slash != std::string::npos) {
        std::string db = rest.substr(slash + 1);
        rest.resize(slash);
        if (!db.empty() && !ParseInt(db, ep.db, 0, 1 << 20))
            return fail("the database after '/' is not a number");
    }
    if (auto colon = rest.rfind(':'); colon != std::string::npos) {
        if (!ParseInt(std::string_view(rest).substr(colon + 1), ep.port, 1, 65535))
            return fail("the port is not a number from 1 to 65535");
        rest.resize(colon);
    }
    if (rest.empty()) return fail("the url names no host");
    ep.host = rest;
    return ep;
}

// Only parses the url; the connection is opened by connect() or the first command. After a bad url
// every command returns nullopt without trying the network.
RedisClient::RedisClient(RedisOptions options) : options_(std::move(options)) {
    std::string why;
    if (auto ep = ParseRedisUrl(options_.url, &why)) {
        endpoint_ = *ep;
        urlValid_ = true;
    } else {
        log(net::LogLevel::Error, "bad url: " + why);
    }
}

RedisClient::~RedisClient() {
    if (ctx_) redisFree(ctx_);
}

void RedisClient::log(net::LogLevel level, const std::string& text) const {
    if (options_.log) options_.log(level, options_.name + ": " + text);
}

bool RedisClient::connect() {
    std::lock_guard lock(mu_);
    if (ctx_) return true;
    // An explicit connect() does not sit out the back-off left by earlier failures.
    nextAttempt_ = {};
    return ensureConnected();
}

bool RedisClient::connected() const {
    std::lock_guard lock(mu_);
    return ctx_ != nullptr;
}

uint64_t RedisClient::reconnects() const {
    std::lock_guard lock(mu_);
    return reconnects_;
}

// The gate in front of every command. While the back-off runs it returns false at once, so callers
// do not each pay the connect timeout during an outage.
bool RedisClient::ensureConnected() {
    if (ctx_) return true;
    if (!urlValid_) return false;
    if (std::chrono::steady_clock::now() < nextAttempt_) return false;
    if (openLocked()) return true;
    // With the default options the waits run 50, 100, 200, 400, 800, 1600 and then 2000 ms for as
    // long as attempts fail.
    backoff_ = backoff_.count() == 0 ? options_.reconnectMin : std::min(backoff_ * 2, options_.reconnectMax);
    // The clock is read again because the failed attempt may itself have used up the whole connect
    // timeout.
    nextAttempt_ = std::chrono::steady_clock::now() + backoff_;
    return false;
}

// Opens the connection and finishes the handshake before any caller's command can use it, with mu_
// held. A failure at any step frees the context, so ctx_ is non-null afterwards only when the
// whole handshake passed.
bool RedisClient::openLocked() {
    auto failed = [&](const std::string& why) {
        // One line per outage: the flag stays set through further failures until a connect
        // succeeds.
        if (!outageLogged_) {
            log(net::LogLevel::Error, "cannot reach " + endpoint_.describe() + ": " + why);
            outageLogged_ = true;
        }
        if (ctx_) redisFree(ctx_);
        ctx_ = nullptr;
        return false;
    };
    ctx_ =
        redisConnectWithTimeout(endpoint_.host.c_str(), endpoint_.port, ToTimeval(options_.connectTimeout));
    // hiredis returns null only when it cannot allocate; other failures come back as a context
    // with err set.
    if (!ctx_) return failed("out of memory");
    if (ctx_->err) return failed(ctx_->errstr);
    redisSetTimeout(ctx_, ToTimeval(options_.commandTimeout));
    redisEnableKeepAlive(ctx_);
    // Returns the error text, or nullopt when the server accepted. It talks to hiredis directly
    // because command() would lock mu_ a second time.
    auto handshake = [&](const Args& args) -> std::optional<std::string> {
        std::vector<const char*> argv;
        std::vector<size_t> lens;
        ArgvOf(args, argv, lens);
        auto* r =
            static_cast<redisReply*>(redisCommandArgv(ctx_, int(argv.size()), argv.data(), lens.data()));
        if (!r) return std::string(ctx_->errstr);
        std::optional<std::string> err;
        if (r->type == REDIS_REPLY_ERROR) err = std::string(r->str, r->len);
        freeReplyObject(r);
        return err;
    };
    // Opening the socket does not show whether the server accepts commands, so one round trip is
    // made either way: AUTH with a password, PING without.
    if (!options_.password.empty()) {
        if (auto err = handshake({"AUTH", options_.password}))
            return failed("authentication refused (" + *err + ")");
    } else if (auto err = handshake({"PING"})) {
        return failed("refused (" + *err + ")");  // NOAUTH: the server wants a password
    }
    // A new connection starts in database 0, and the choice is lost with the connection, so SELECT
    // is repeated on every open.
    if (endpoint_.db != 0) {
        if (auto err = handshake({"SELECT", std::to_string(endpoint_.db)}))
            return failed("SELECT failed: " + *err);
    }
    // Only a return after an earlier success counts as a reconnect. A server that was down at the
    // start and then came up is logged as a first connection.
    if (everConnected_ && outageLogged_) {
        ++reconnects_;
        log(net::LogLevel::Info, "connected again to " + endpoint_.describe());
    } else if (outageLogged_) {
        log(net::LogLevel::Info, "connected to " + endpoint_.describe());
    }
    everConnected_ = true;
    outageLogged_ = false;
    backoff_ = std::chrono::milliseconds(0);
    return true;
}

// Called with mu_ held after an I/O failure, since hiredis cannot reuse a context once it has
// failed. The reason arrives as a copy because errstr lives in the context freed here.
void RedisClient::dropLocked(const std::string& why) {
    if (ctx_) redisFree(ctx_);
    ctx_ = nullptr;
    if (!outageLogged_) {
        log(net::LogLevel::Error, "lost connection to " + endpoint_.describe() + ": " + why);
        outageLogged_ = true;
    }
    // The first attempt after a loss is immediate; the back-off grows only while attempts fail.
    backoff_ = std::chrono::milliseconds(0);
    nextAttempt_ = {};
}

// Holds mu_ for the whole round trip, so another caller cannot take this reply. An error reply is
// returned as a Reply; nullopt means there was no answer.
std::optional<Reply> RedisClient::command(const Args& args) {
    std::lock_guard lock(mu_);
    if (!ensureConnected()) return std::nullopt;
    std::vector<const char*> argv;
    std::vector<size_t> lens;
    ArgvOf(args, argv, lens);
    auto* r = static_cast<redisReply*>(redisCommandArgv(ctx_, int(argv.size()), argv.data(), lens.data()));
    // The command is not sent again, because the server may have run it before the answer was
    // lost.
    if (!r) {
        dropLocked(ctx_->errstr[0] ? ctx_->errstr : "connection closed");
        return std::nullopt;
    }
    Reply out = ConvertReply(*r);
    freeReplyObject(r);
    return out;
}

// All or nothing for the caller: if the connection fails midway, replies already read are thrown
// away, although the server may have run some or all of the commands. An error reply to one
// command does not stop the others.
std::optional<std::vector<Reply>> RedisClient::pipeline(const std::vector<Args>& commands) {
    std::lock_guard lock(mu_);
    if (!ensureConnected()) return std::nullopt;
    std::vector<const char*> argv;
    std::vector<size_t> lens;
    for (const auto& args : commands) {
        ArgvOf(args, argv, lens);
        // This only fills the output buffer; the first redisGetReply below sends it.
        if (redisAppendCommandArgv(ctx_, int(argv.size()), argv.data(), lens.data()) != REDIS_OK) {
            dropLocked(ctx_->errstr);
            return std::nullopt;
        }
    }
    std::vector<Reply> out;
    out.reserve(commands.size());
    for (size_t i = 0; i < commands.size(); ++i) {
        void* raw = nullptr;
        if (redisGetReply(ctx_, &raw) != REDIS_OK || !raw) {
            dropLocked(ctx_->errstr[0] ? ctx_->errstr : "connection closed");
            return std::nullopt;
        }
        out.push_back(ConvertReply(*static_cast<redisReply*>(raw)));
        freeReplyObject(raw);
    }
    return out;
}

// Takes mu_ only in short pieces, because command() locks it too. Other callers' commands may
// therefore run between the load and the EVALSHA.
std::optional<Reply> RedisClient::eval(const std::string& script, const Args& keys, const Args& args) {
    auto load = [&]() -> std::optional<std::string> {
        auto r = command({"SCRIPT", "LOAD", script});
        if (!r) return std::nullopt;
        if (!r->isString()) {
            log(net::LogLevel::Error, "SCRIPT LOAD refused: " + r->str);
            return std::nullopt;
        }
        std::lock_guard lock(mu_);
        scriptSha_[script] = r->str;
        return r->str;
    };
    std::optional<std::string> sha;
    {
        std::lock_guard lock(mu_);
        if (auto it = scriptSha_.find(script); it != scriptSha_.end()) sha = it->second;
    }
    if (!sha && !(sha = load())) return std::nullopt;
    auto run = [&](const std::string& digest) {
        // The key count tells the server where keys end: two keys and one argument give EVALSHA,
        // digest, "2", key, key, argument.
        Args call{"EVALSHA", digest, std::to_string(keys.size())};
        call.insert(call.end(), keys.begin(), keys.end());
        call.insert(call.end(), args.begin(), args.end());
        return command(call);
    };
    auto r = run(*sha);
    // A remembered digest can outlive the server's copy of the script. NOSCRIPT means nothing ran,
    // so a repeat cannot apply the script twice. It is tried once more; a second NOSCRIPT goes
    // back to the caller.
    if (r && r->isError() && r->str.rfind("NOSCRIPT", 0) == 0) {
        if (!(sha = load())) return std::nullopt;
        r = run(*sha);
    }
    return r;
}

}  // namespace orva::services::redis
