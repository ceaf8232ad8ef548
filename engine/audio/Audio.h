// Audio.h -- a world's audio: clips by name, the backend, the listener's pose, volumes and pause.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/SilentAudioBackend.h"
#include "engine/core/Object.h"
#include "engine/core/Vector3.h"

namespace orva::engine {

class World;
class AudioListener;
class AudioSource;
class AudioStream;
enum class AudioRolloffMode { Logarithmic, Linear };

class Audio {
  public:
    static Audio& Of(World& world);
    static Audio& Current();

    AudioClip* AddClip(std::string name, float lengthSeconds);
    // A clip by name; one not added yet is read from `<clip folder>/<name>.wav` once (a missing or
    // bad file is logged once and the name stays unknown).
    AudioClip* FindClip(std::string_view name);
    void SetClipFolder(std::filesystem::path folder) { clipFolder_ = std::move(folder); }

    void SetBackend(std::unique_ptr<AudioBackend> backend);
    AudioBackend& backend() { return *backend_; }

    // The listener's global volume in [0, 1] and its pause (every source holds while paused).
    float volume() const { return volume_; }
    void setVolume(float v);
    // A mixer group's volume in [0, 1] (under the master volume); GainOf is master x group.
    float groupVolume(AudioMixGroup g) const { return groups_[static_cast<int>(g)]; }
    void setGroupVolume(AudioMixGroup g, float v);
    float GainOf(AudioMixGroup g) const { return volume_ * groupVolume(g); }

    // Where the player hears from: set each frame by the window from the camera it draws; until then
    // the first active AudioListener; without either, distance does not soften anything.
    void SetListener(Vector3 position, Vector3 forward, Vector3 up);
    bool ListenerPose(Vector3& position, Vector3* forward = nullptr, Vector3* up = nullptr);
    // Share of a source's volume heard at `position` for its spatial blend and distance settings.
    float Attenuation(Vector3 position, float spatialBlend, float minDistance, float maxDistance,
                      AudioRolloffMode mode);
    bool paused() const { return paused_; }
    void setPaused(bool p) { paused_ = p; }

    // A 2D one-shot that belongs to no scene (interface clicks); false when the clip is unknown.
    bool PlayInterface(std::string_view clipName);

    // How many times each clip started in this world, whatever the device (the window's shot reports
    // read it; a clip is only counted once it is known, so the table holds at most the known clips).
    const std::map<std::string, int, std::less<>>& playCounts() const { return playCounts_; }
    void NoteStarted(const AudioClip& clip);

    void Register(AudioSource* s);
    void Unregister(AudioSource* s);
    void Register(AudioStream* s);
    void Unregister(AudioStream* s);
    void Register(AudioListener* l);
    void Unregister(AudioListener* l);
    void Step(float dtSeconds);

  private:
    void UpdateBackend();
    AudioListener* FindListener();
    World* world_ = nullptr;
    std::vector<std::unique_ptr<AudioClip>> clips_;
    std::filesystem::path clipFolder_;
    std::set<std::string, std::less<>> missing_;
    std::map<std::string, int, std::less<>> playCounts_;  // names looked for in the folder and not found
    std::unique_ptr<AudioBackend> backend_ = std::make_unique<SilentAudioBackend>();
    std::vector<Handle<AudioSource>> sources_;
    std::vector<Handle<AudioStream>> streams_;
    Handle<AudioSource> interface_;
    float volume_ = 1;
    float groups_[3] = {1, 1, 1};
    bool haveListener_ = false;
    std::vector<Handle<AudioListener>> listeners_;  // enabled ones, in the order they were enabled
    Vector3 listenerPosition_, listenerForward_{0, 0, 1}, listenerUp_{0, 1, 0};
    bool paused_ = false;
    bool installed_ = false;
};

}  // namespace orva::engine
