// PropertyCounter.h -- adds to the integer counters kept in room and player properties ("Kills", "Score",
// "Deaths", "Team1Score", "Team2Score") without losing an increment.
//
// A plain "value + n" write reads the local copy, which lags the relay: two kills before the first echo
// would count once, and two killers of one team would overwrite each other's team point. Each counter keeps
// one compare-and-set write in flight (expected = the value it added to); what arrives meanwhile waits, and a
// refused write is sent again on top of the value that won.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/World.h"
#include "net/client/RoomClient.h"

namespace orva::game {

class PropertyCounter : public engine::Component,
                        public net::InRoomCallbacks,
                        public net::MatchmakingCallbacks {
  public:
    // The world's counter object, created on first use (it lives with the scene).
    static PropertyCounter& Of(engine::World& world);

    void AddPlayer(std::string_view key, int n);  // the local player's property
    void AddRoom(std::string_view key, int n);

    // Increments not yet confirmed by the relay.
    int Unconfirmed() const;

    void OnDestroy() override;
    void onPlayerPropertiesUpdate(const net::Player& target, const net::ValueTable& changed) override;
    void onRoomPropertiesUpdate(const net::ValueTable& changed) override;
    void onOperationFailed(net::Op op, net::ErrorCode code, const std::string& reason) override;
    void onLeftRoom() override;

  private:
    struct Counter {
        bool room = false;
        std::string key;
        int pending = 0;   // not sent yet
        int inflight = 0;  // sent, awaiting its echo or refusal
        int base = 0;      // the value the in-flight write added to
        int refusals = 0;  // in a row; after a few the write goes without a condition
        int stamp = 0;     // room counters: marks this peer's write
    };
    static constexpr int kMaxRefusals = 5;

    void Add(bool room, std::string_view key, int n);
    Counter& Find(bool room, std::string_view key);
    const net::ValueTable* Table(bool room) const;
    void Send(Counter& c);
    void Changed(bool room, const net::ValueTable& changed);
    net::RoomClient* Client();

    std::vector<Counter> counters_;
    int stamps_ = 0;
    net::RoomClient* client_ = nullptr;
};

}  // namespace orva::game
