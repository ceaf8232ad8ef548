/*
 * Records each play request instead of making sound: totals, the last clip's name and a bounded
 * list of recent plays that CountPlays() searches.
 */
#include "engine/audio/SilentAudioBackend.h"

#include "engine/audio/AudioSource.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"

namespace orva::engine {

void SilentAudioBackend::Started(const AudioSource& source, const AudioClip& clip, bool oneShot,
                                 float volume) {
    ++starts;
    if (oneShot) ++oneShots;
    lastClip = clip.name();
    // A long run keeps the newest plays; the counters above keep counting.
    if (plays.size() >= kMaxPlays) plays.erase(plays.begin(), plays.begin() + kMaxPlays / 2);
    plays.push_back(
        {clip.name(), source.gameObject()->name(), oneShot, volume, source.transform()->position()});
}

// Counts only plays still in the list, so after a long run the result can be lower than the true
// number; an empty prefix matches every entry.
int SilentAudioBackend::CountPlays(std::string_view clipPrefix) const {
    int n = 0;
    for (const Play& p : plays)
        if (std::string_view(p.clip).substr(0, clipPrefix.size()) == clipPrefix) ++n;
    return n;
}

}  // namespace orva::engine
