// Event.h -- a multicast event: handlers run synchronously, in the order they were added.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace orva::game {

// Identifies one added handler, for removal.
struct EventToken {
    uint64_t id = 0;
    explicit operator bool() const { return id != 0; }
    bool operator==(const EventToken&) const = default;
};

template <class... Args>
class Event {
  public:
    using Handler = std::function<void(Args...)>;

    EventToken Add(Handler handler) {
        auto next = handlers_ ? std::make_shared<List>(*handlers_) : std::make_shared<List>();
        EventToken token{++lastId_};
        next->push_back({token, std::move(handler)});
        handlers_ = std::move(next);
        return token;
    }

    // Removes the handler; unknown or empty tokens are ignored.
    void Remove(EventToken token) {
        if (!handlers_ || !token) return;
        auto next = std::make_shared<List>();
        next->reserve(handlers_->size());
        for (const Entry& e : *handlers_)
            if (!(e.token == token)) next->push_back(e);
        handlers_ = next->empty() ? nullptr : std::move(next);
    }

    // Removes the handler and clears the token (convenient in OnDisable).
    void Remove(EventToken* token) {
        Remove(*token);
        *token = {};
    }

    // Empty (none) until a handler is added, and again once the last one is removed.
    bool HasHandlers() const { return handlers_ != nullptr; }
    size_t handlerCount() const { return handlers_ ? handlers_->size() : 0; }
    void Clear() { handlers_.reset(); }

    // Calls every handler present when the call starts: a handler added or removed meanwhile changes
    // only later calls. An exception from a handler stops the rest and reaches the caller.
    void Invoke(Args... args) const {
        std::shared_ptr<const List> snapshot = handlers_;
        if (!snapshot) return;
        for (const Entry& e : *snapshot) e.handler(args...);
    }

  private:
    struct Entry {
        EventToken token;
        Handler handler;
    };
    using List = std::vector<Entry>;
    std::shared_ptr<const List> handlers_;
    uint64_t lastId_ = 0;
};

}  // namespace orva::game
