// RedisSubscriber.cpp -- the subscriber's thread: one hiredis connection read with poll(), woken
// through a pipe when subscriptions change or the subscriber stops.
#include "services/common/RedisSubscriber.h"

#include <fcntl.h>
#include <hiredis/hiredis.h>
#include <poll.h>
#include <unistd.h>

namespace orva::services::redis {

namespace {

timeval ToTimeval(std::chrono::milliseconds ms) {
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(ms.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>((ms.count() % 1000) * 1000);
    return tv;
}

// Only queues the command in the output buffer; Flush sends it. The replies are picked up later by
// the read loop in run().
bool Append(redisContext* ctx, const std::vector<std::string>& args) {
    std::vector<const char*> argv;
    std::vector<size_t> lens;
    for (const auto& a : args) {
        argv.push_back(a.data());
        lens.push_back(a.size());
    }
    return redisAppendCommandArgv(ctx, int(argv.size()), argv.data(), lens.data()) == REDIS_OK;
}

// One write may send only part of the buffer, so it repeats until hiredis reports it empty.
bool Flush(redisContext* ctx) {
    int done = 0;
    while (!done)
        if (redisBufferWrite(ctx, &done) != REDIS_OK) return false;
    return true;
}

}  // namespace

// The thread starts last, once the endpoint and the pipe it reads are ready. With a bad url or no
// pipe it does not start, and subscribed() stays false.
RedisSubscriber::RedisSubscriber(RedisOptions options, OnMessage onMessage, OnState onState)
    : options_(std::move(options)), onMessage_(std::move(onMessage)), onState_(std::move(onState)) {
    std::string why;
    if (auto ep = ParseRedisUrl(options_.url, &why)) {
        endpoint_ = *ep;
        urlValid_ = true;
    } else {
        log(net::LogLevel::Error, "bad url: " + why);
    }
    // Non-blocking on both ends: draining stops when the pipe is empty, and wake() does not hang
    // when it is full.
    if (::pipe2(wakeFd_, O_NONBLOCK | O_CLOEXEC) != 0) {
        log(net::LogLevel::Error, "cannot create the wake-up pipe");
        return;
    }
    if (urlValid_) thread_ = std::thread([this] { run(); });
}

// The flag is set before the wake-up so the thread sees it when poll returns, and the pipe is
// closed only after the join because the thread still reads it. Destroying the object from one of
// its own callbacks would make the thread join itself.
RedisSubscriber::~RedisSubscriber() {
    stop_ = true;
    wake();
    if (thread_.joinable()) thread_.join();
    for (int fd : wakeFd_)
        if (fd >= 0) ::close(fd);
}

void RedisSubscriber::log(net::LogLevel level, const std::string& text) const {
    if (options_.log) options_.log(level, options_.name + " subscriber: " + text);
}

void RedisSubscriber::wake() {
    if (wakeFd_[1] < 0) return;
    char b = 1;
    // A failed write on a full pipe loses nothing: the bytes already there will wake the thread.
    [[maybe_unused]] auto n = ::write(wakeFd_[1], &b, 1);
}

// Records the wish and queues the change under one lock, then leaves the sending to the thread,
// which alone uses the connection. Repeating a channel does nothing, so each queued change stands
// for one expected confirmation.
void RedisSubscriber::subscribe(const std::string& channel) {
    {
        std::lock_guard lock(mu_);
        if (!channels_.insert(channel).second) return;
        pending_.push_back({true, false, channel});
    }
    wake();
}

void RedisSubscriber::unsubscribe(const std::string& channel) {
    {
        std::lock_guard lock(mu_);
        // A channel that was not asked for sends nothing and so awaits no confirmation.
        if (channels_.erase(channel) == 0) return;
        pending_.push_back({false, false, channel});
    }
    wake();
}

void RedisSubscriber::psubscribe(const std::string& pattern) {
    {
        std::lock_guard lock(mu_);
        if (!patterns_.insert(pattern).second) return;
        pending_.push_back({true, true, pattern});
    }
    wake();
}

void RedisSubscriber::punsubscribe(const std::string& pattern) {
    {
        std::lock_guard lock(mu_);
        if (patterns_.erase(pattern) == 0) return;
        pending_.push_back({false, true, pattern});
    }
    wake();
}

// All three parts are needed: a change is first in pending_, then counted in awaiting_, and either
// one means the server has not confirmed everything yet.
bool RedisSubscriber::subscribed() const {
    std::lock_guard lock(mu_);
    return connected_ && awaiting_ == 0 && pending_.empty();
}

bool RedisSubscriber::waitSubscribed(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mu_);
    // The thread signals cv_ from announceIfDone once the same condition holds.
    return cv_.wait_for(lock, timeout, [&] { return connected_ && awaiting_ == 0 && pending_.empty(); });
}

// Leaves ctx either ready with every subscription sent, or null with the reason in why. Success
// means the requests went out; the confirmations are read later in run().
bool RedisSubscriber::connectAndResubscribe(redisContext*& ctx, std::string& why) {
    ctx = redisConnectWithTimeout(endpoint_.host.c_str(), endpoint_.port, ToTimeval(options_.connectTimeout));
    why.clear();
    if (!ctx || ctx->err) {
        why = ctx ? ctx->errstr : "out of memory";
    } else {
        redisSetTimeout(ctx, ToTimeval(options_.commandTimeout));
        redisEnableKeepAlive(ctx);
        // Without a password a PING still shows a server that wants one (NOAUTH) before SUBSCRIBE,
        // whose error reply would only leave the subscription unconfirmed.
        bool auth = !options_.password.empty();
        const char* argv[] = {auth ? "AUTH" : "PING", options_.password.c_str()};
        // Both verbs are four bytes long. For PING only one argument is passed, so the password
        // entry is ignored.
        size_t lens[] = {4, options_.password.size()};
        auto* r = static_cast<redisReply*>(redisCommandArgv(ctx, auth ? 2 : 1, argv, lens));
        if (!r)
            why = ctx->errstr;
        else if (r->type == REDIS_REPLY_ERROR)
            why = (auth ? "authentication refused (" : "refused (") + std::string(r->str, r->len) + ")";
        if (r) freeReplyObject(r);
    }
    // The lock is held through the flush, so a subscribe() made meanwhile waits and is queued as a
    // new change instead of being cleared with the old ones.
    if (why.empty()) {
        std::lock_guard lock(mu_);
        // The whole wanted set goes out again, so changes queued while away are already in it.
        pending_.clear();
        awaiting_ = 0;
        std::vector<std::string> chans{"SUBSCRIBE"}, pats{"PSUBSCRIBE"};
        chans.insert(chans.end(), channels_.begin(), channels_.end());
        pats.insert(pats.end(), patterns_.begin(), patterns_.end());
        bool ok = true;
        // The verb itself is the first element, so a size of one means no names, and the server
        // rejects SUBSCRIBE without any.
        if (chans.size() > 1) ok = ok && Append(ctx, chans);
        if (pats.size() > 1) ok = ok && Append(ctx, pats);
        // The server confirms each name separately: three channels and two patterns make five
        // confirmations.
        awaiting_ = int(channels_.size() + patterns_.size());
        if (!ok || !Flush(ctx))
            why = ctx->errstr;
        else
            connected_ = true;
    }
    if (!why.empty()) {
        if (ctx) redisFree(ctx);
        ctx = nullptr;
        return false;
    }
    return true;
}

// The thread's loop: connect if needed, send queued changes, wait for the socket or the pipe, then
// hand out every complete reply. The context is local to this thread, so mu_ guards only the state
// shared with callers.
void RedisSubscriber::run() {
    redisContext* ctx = nullptr;
    bool outage = false;    // logged as lost or unreachable, not yet back
    bool announce = false;  // owes onState(true) once every confirmation is in
    std::chrono::milliseconds backoff{0};
    auto lost = [&](const std::string& why) {
        redisFree(ctx);
        ctx = nullptr;
        {
            // The lock ends before onState_ runs, so the callback may call subscribe() or
            // subscribed() without a deadlock.
            std::lock_guard lock(mu_);
            connected_ = false;
            awaiting_ = 0;
        }
        if (!outage) log(net::LogLevel::Error, "lost connection to " + endpoint_.describe() + ": " + why);
        outage = true;
        announce = false;
        if (onState_) onState_(false);
    };
    auto drainWake = [&] {
        char buf[64];
        while (::read(wakeFd_[0], buf, sizeof buf) > 0) {
        }
    };
    // Run after a connect and after each confirmation. Waiters are woken each time everything is
    // in place, but onState_(true) is sent once per connection, so later subscriptions do not
    // repeat it.
    auto announceIfDone = [&] {
        bool done;
        {
            std::lock_guard lock(mu_);
            done = connected_ && awaiting_ == 0 && pending_.empty();
        }
        if (done) cv_.notify_all();
        if (done && announce) {
            announce = false;
            if (onState_) onState_(true);
        }
    };
    while (!stop_) {
        if (!ctx) {
            std::string why;
            if (!connectAndResubscribe(ctx, why)) {
                if (!outage) log(net::LogLevel::Error, "cannot reach " + endpoint_.describe() + ": " + why);
                outage = true;
                backoff = backoff.count() == 0 ? options_.reconnectMin
                                               : std::min(backoff * 2, options_.reconnectMax);
                // Sleeping on the pipe lets the destructor cut the back-off short. A new
                // subscription ends it early too and so brings the next attempt forward.
                pollfd w{wakeFd_[0], POLLIN, 0};
                ::poll(&w, 1, int(backoff.count()));
                drainWake();
                continue;
            }
            if (outage) log(net::LogLevel::Info, "subscribed again on " + endpoint_.describe());
            outage = false;
            announce = true;
            backoff = std::chrono::milliseconds(0);
            // With nothing subscribed there is no confirmation to wait for, so the state is
            // announced right here.
            announceIfDone();
        }
        std::vector<Change> changes;
        {
            // The changes move from pending_ to awaiting_ in one locked step; otherwise
            // subscribed() could see both empty before the server has answered.
            std::lock_guard lock(mu_);
            changes.swap(pending_);
            awaiting_ += int(changes.size());
        }
        bool ok = true;
        for (const auto& c : changes) {
            const char* verb = c.add ? (c.pattern ? "PSUBSCRIBE" : "SUBSCRIBE")
                                     : (c.pattern ? "PUNSUBSCRIBE" : "UNSUBSCRIBE");
            ok = ok && Append(ctx, {verb, c.name});
        }
        if (!changes.empty() && (!ok || !Flush(ctx))) {
            // The unsent changes need no saving, since channels_ and patterns_ already include
            // them and the reconnect sends the full set.
            lost(ctx->errstr);
            continue;
        }
        // The one-second limit makes the loop look at stop_ again even if neither descriptor
        // stirs.
        pollfd fds[2] = {{ctx->fd, POLLIN, 0}, {wakeFd_[0], POLLIN, 0}};
        ::poll(fds, 2, 1000);
        if (fds[1].revents) drainWake();
        // Any event counts, hang-ups and errors included: the read then fails and reports the
        // reason.
        if (fds[0].revents) {
            if (redisBufferRead(ctx) != REDIS_OK) {
                lost(ctx->errstr[0] ? ctx->errstr : "connection closed");
                continue;
            }
        }
        void* raw = nullptr;
        // One read may bring several replies or only part of one. The reader gives null when no
        // complete reply is left, and keeps the partial bytes for the next round.
        while (ctx && redisGetReplyFromReader(ctx, &raw) == REDIS_OK && raw) {
            Reply r = ConvertReply(*static_cast<redisReply*>(raw));
            freeReplyObject(raw);
            raw = nullptr;
            // The replies handled below are arrays with the kind first and at least two more
            // elements; anything shorter is dropped.
            if (!r.isArray() || r.elements.size() < 3) continue;
            const std::string& kind = r.elements[0].str;
            if (kind == "message") {
                onMessage_({r.elements[1].str, r.elements[2].str, {}});
            } else if (kind == "pmessage" && r.elements.size() >= 4) {
                // A pattern message carries the pattern before the channel, so the elements are
                // reordered to channel, payload, pattern.
                onMessage_({r.elements[2].str, r.elements[3].str, r.elements[1].str});
            } else if (kind == "subscribe" || kind == "psubscribe" || kind == "unsubscribe" ||
                       kind == "punsubscribe") {
                {
                    std::lock_guard lock(mu_);
                    if (awaiting_ > 0) --awaiting_;
                }
                // Called after the lock is released, because it takes mu_ itself.
                announceIfDone();
            }
        }
        // Malformed data makes the reader fail without a read error, so it is caught here and
        // handled as a lost connection.
        if (ctx && ctx->err) lost(ctx->errstr);
    }
    if (ctx) redisFree(ctx);
}

}  // namespace orva::services::redis
