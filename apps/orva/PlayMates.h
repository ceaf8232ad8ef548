// PlayMates.h -- `orva play --mates N`: players run by this process who join the window's room on its
// team and stand in its view, so the window shows team mates (name plates, a mate's voice) at once.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "apps/orva/EmbeddedRelay.h"

namespace orva::engine {
class World;
}
namespace orva::game {
class RegionConfig;
}

namespace orva::app {

class PlayMates {
  public:
    PlayMates();
    ~PlayMates();
    PlayMates(const PlayMates&) = delete;
    PlayMates& operator=(const PlayMates&) = delete;

    // Readies count devices for the lobby; with toneHz > 0 the first talks that tone. False, said on
    // stderr, when one cannot be readied.
    bool Start(int count, float toneHz, const std::filesystem::path& content, const game::RegionConfig& regions,
               EmbeddedRelay& relay, engine::World& host);
    // One frame of every mate: each goes lobby -> the host's room -> the host's team -> in front of it.
    void Step(float seconds);
    // From now on the mates standing in front look `pitchDegrees` up (negative: down) and aim their weapon
    // or not, as a player's look pad and aim button would. False when there are no mates.
    bool Look(float pitchDegrees, bool aim);

  private:
    struct Mate;
    void Walk(Mate& m);
    void Hold();
    engine::World* host_ = nullptr;
    std::vector<std::unique_ptr<Mate>> mates_;
    // What the script asked the mates to do once they stand in front (none: as the game leaves them).
    bool posed_ = false;
    float pitchDegrees_ = 0;
    bool aim_ = false;
};

}  // namespace orva::app
