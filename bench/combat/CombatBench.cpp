// Player state stream size and bandwidth, and the frame cost of a 16-player room on one peer with everyone
// streaming and fighting against the same room only streaming. See bench/README.md.
#include <benchmark/benchmark.h>

#include <chrono>

#include "engine/core/Random.h"
#include "game/player/PlayerStateCodec.h"
#include "game/player/vg_PlayerSync.h"
#include "net/Message.h"
#include "net/StateStream.h"
#include "net/ValueCodec.h"
#include "tests/scenarios/combat/CombatCluster.h"

namespace {

using namespace orva;

constexpr double kSendRateHz = 10;  // the session's stream rate (NetworkSession::serializationRateHz)

size_t Relayed(const net::Bytes& stream) {
    net::Message m(net::Op::State);
    m.set(net::Key::ViewId, net::Value(int32_t(2001)))
        .set(net::Key::Data, net::Value(stream))
        .set(net::Key::Sender, net::Value(int32_t(2)));
    return net::EncodeMessage(m).size();
}

game::PlayerStateSample Typical() {
    game::PlayerStateSample s;
    s.position = {12.5f, 1.1f, -40.2f};
    s.yaw = 45;
    s.headPosition = {19.1f, 1.9f, -33.0f};
    s.headEuler = {5, 45, 0};
    s.state = 1;
    s.grounded = true;
    s.gunID = 3;
    s.velocity = {0.4f, 0, 3.1f};
    return s;
}

// The same nine fields as plain tagged values (vectors and quaternions as floats): the baseline.
net::Bytes PlainStream(const game::PlayerStateSample& s) {
    net::StateStreamWriter w;
    w.write(net::Value(s.position.toValue()));
    w.write(net::Value(engine::Quaternion::Euler(0, s.yaw, 0).toValue()));
    w.write(net::Value(s.headPosition.toValue()));
    w.write(net::Value(engine::Quaternion::Euler(s.headEuler).toValue()));
    w.write(net::Value(int32_t(s.state)));
    w.write(net::Value(s.grounded));
    w.write(net::Value(int32_t(s.gunID)));
    w.write(net::Value(int32_t(s.fpState)));
    w.write(net::Value(s.velocity.toValue()));
    return w.bytes();
}

net::Bytes QuantisedStream(const game::PlayerStateSample& s) {
    net::StateStreamWriter w;
    w.write(net::Value(game::PlayerStateCodec::Encode(s)));
    return w.bytes();
}

void BM_PlayerStateUpdate(benchmark::State& state) {
    game::PlayerStateSample s = Typical();
    size_t size = 0;
    for (auto _ : state) {
        net::Bytes b = QuantisedStream(s);
        size = b.size();
        benchmark::DoNotOptimize(b.data());
    }
    net::Bytes quantised = QuantisedStream(s), plain = PlainStream(s);
    state.counters["stream_B"] = static_cast<double>(quantised.size());
    state.counters["relayed_B"] = static_cast<double>(Relayed(quantised));
    state.counters["plain_stream_B"] = static_cast<double>(plain.size());
    state.counters["plain_relayed_B"] = static_cast<double>(Relayed(plain));
    // What one player costs the relay's uplink and each receiver's downlink at the send rate.
    state.counters["relayed_Bps_per_player"] = static_cast<double>(Relayed(quantised)) * kSendRateHz;
    state.counters["vs_plain"] = static_cast<double>(size) / static_cast<double>(plain.size());
}
BENCHMARK(BM_PlayerStateUpdate);

// One peer's frame in a 16-player room; arg 1: every player also fires (a hit on a random player and a
// "FireSync" every 0.1 s), arg 0: the same room only streaming.
void BM_SixteenPlayerFrame(benchmark::State& state) {
    const bool combat = state.range(0) != 0;
    const size_t players = 16;
    test::MatchRoom room;
    room.mode = "FFA";
    room.timeRoom = 3600;
    room.maxPlayers = 17;
    test::CombatCluster m(players, room);
    m.NoRegeneration();
    m.Start(std::vector<game::Team>(players, game::Team::All));
    engine::Random pick(3);
    int frame = 0;
    engine::World& observed = m.net().world(0);
    for (auto _ : state) {
        if (combat && frame % 3 == 0)
            for (size_t s = 0; s < players; ++s) {
                game::vg_PlayerDamageManager* me = m.Character(s, s);
                size_t v = static_cast<size_t>(pick.Range(0, static_cast<int>(players)));
                game::vg_PlayerDamageManager* target = m.Character(s, v);
                if (!me || me->dead || v == s || !target || target->dead) continue;
                m.Hit(s, v, "Chest", 3);
                m.On(s, [&](test::MatchScene&) {
                    if (auto* sync = me->GetComponent<game::vg_PlayerSync>())
                        sync->IsFire(game::GunType::Machinegun, target->transform()->position());
                    return 0;
                });
            }
        ++frame;
        // The cluster's step, with only the observed peer's frame timed.
        m.net().network().advance(1000.0 / 30);
        m.net().server().update(static_cast<int64_t>(m.net().network().nowMs()));
        for (size_t i = 1; i < players; ++i) m.net().world(i).Frame(1.0f / 30);
        auto start = std::chrono::steady_clock::now();
        observed.Frame(1.0f / 30);
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["characters_seen"] =
        static_cast<double>(observed.FindObjectsOfType<game::vg_PlayerDamageManager>().size());
}
BENCHMARK(BM_SixteenPlayerFrame)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(900)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
