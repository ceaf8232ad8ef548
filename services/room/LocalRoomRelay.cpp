/*
 * Hosts a RoomServer in the caller's process: connect() hands out transports to its listener on a
 * loopback network, and each service() call advances that network before updating the server, all
 * on the caller's clock.
 */
#include "services/room/LocalRoomRelay.h"

#include "net/LoopbackTransport.h"

namespace orva::room {

namespace {

constexpr const char* kAddress = "offline";

class LocalRoomRelay : public net::LocalRelay {
  public:
    explicit LocalRoomRelay(RoomServerConfig config)
        : listener_(network_.listen(kAddress)), server_(*listener_, std::move(config)) {}

    std::unique_ptr<net::Transport> connect() override { return network_.connect(kAddress); }

    void service(double nowMs) override {
        // The first call only sets the starting point, so the network advances by zero.
        if (lastMs_ < 0) lastMs_ = nowMs;
        network_.advance(nowMs - lastMs_);
        lastMs_ = std::max(lastMs_, nowMs);
        server_.update(static_cast<int64_t>(nowMs));
    }

  private:
    // Declared first, so it outlives the listener and server built on it.
    net::LoopbackNetwork network_;
    std::unique_ptr<net::Transport> listener_;
    RoomServer server_;
    double lastMs_ = -1;
};

}  // namespace

net::LocalRelayFactory OfflineRelay(RoomServerConfig config) {
    return [config] { return std::make_unique<LocalRoomRelay>(config); };
}

}  // namespace orva::room
