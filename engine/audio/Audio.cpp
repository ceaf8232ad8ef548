/*
 * Runs a world's sound: it finds clips, steps the sources and streams, and hands the backend a
 * picture of what is audible. Of installs a late-update system that calls Step, which advances
 * each registered source and stream and then has UpdateBackend send their volumes and positions
 * with the listener's pose. Sources, streams and listeners enrol through Register and are held by
 * handles, so entries that have gone empty are pruned along the way. FindClip loads WAV files on
 * demand and stores them through AddClip.
 */
#include "engine/audio/Audio.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioStream.h"
#include "engine/audio/WavFile.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"

namespace orva::engine {

Audio& Audio::Of(World& world) {
    Audio& a = world.Static<Audio>();
    // World_ is set only here, so an Audio not obtained through Of has none; PlayInterface then
    // returns false and clip errors go unlogged.
    if (!a.installed_) {
        a.installed_ = true;
        a.world_ = &world;
        // Sound runs on real time: a paused game (time scale 0) does not freeze the menu's music.
        world.AddSystem(
            Phase::LateUpdate, [](World& w) { w.Static<Audio>().Step(w.time().unscaledDeltaTime()); }, 950);
    }
    return a;
}

Audio& Audio::Current() {
    World* w = World::Current();
    if (!w) FailNoCurrentWorld("Audio::Current");
    return Of(*w);
}

AudioClip* Audio::AddClip(std::string name, float lengthSeconds) {
    missing_.erase(name);
    auto known = std::find_if(clips_.begin(), clips_.end(), [&](auto& c) { return c->name() == name; });
    // A known name keeps its AudioClip object and gets the new length, so pointers already handed
    // out stay valid and see the change.
    if (AudioClip* existing = known == clips_.end() ? nullptr : known->get()) {
        existing->length = std::max(0.0f, lengthSeconds);
        return existing;
    }
    auto c = std::make_unique<AudioClip>();
    c->setName(std::move(name));
    c->length = std::max(0.0f, lengthSeconds);
    clips_.push_back(std::move(c));
    return clips_.back().get();
}

namespace {
// A clip name read from content becomes a file name: nothing that could leave the folder.
bool IsSafeClipName(std::string_view name) {
    // The empty test must come first, since front() on an empty view is undefined.
    if (name.empty() || name.size() > 64 || name.front() == '.') return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
    });
}
}  // namespace

AudioClip* Audio::FindClip(std::string_view name) {
    for (auto& c : clips_)
        if (c->name() == name) return c.get();
    if (clipFolder_.empty() || missing_.contains(name)) return nullptr;
    missing_.emplace(name);  // looked for once, whatever the outcome
    if (!IsSafeClipName(name)) {
        if (world_) world_->log().Error("Audio clip name refused: " + std::string(name.substr(0, 64)));
        return nullptr;
    }
    const std::filesystem::path file = clipFolder_ / (std::string(name) + ".wav");
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return nullptr;  // callers say what they missed
    WavData wav;
    std::string error;
    if (!ReadWav(file, wav, &error)) {
        if (world_) world_->log().Error("Audio clip " + file.string() + ": " + error);
        return nullptr;
    }
    // AddClip also takes the name back out of missing_, where it was put before the file was
    // tried.
    AudioClip* clip = AddClip(std::string(name), wav.lengthSeconds());
    clip->frequency = wav.sampleRateHz;
    clip->channels = 1;
    clip->samples = std::move(wav.samples);
    return clip;
}

void Audio::SetBackend(std::unique_ptr<AudioBackend> backend) {
    // Null selects the silent backend, so backend_ is never null and UpdateBackend can call it
    // unchecked.
    backend_ = backend ? std::move(backend) : std::make_unique<SilentAudioBackend>();
}

void Audio::setVolume(float v) {
    volume_ = std::clamp(v, 0.0f, 1.0f);
}

bool Audio::PlayInterface(std::string_view name) {
    if (!world_) return false;
    // The source is made on first use and kept across scene loads; if its handle has gone empty, a
    // new one is made.
    if (!interface_) {
        GameObject* go = world_->CreateGameObject("Interface audio");
        world_->DontDestroyOnLoad(go);
        interface_ = go->AddComponent<AudioSource>();
        interface_->playOnAwake = false;
    }
    return interface_->PlayOneShot(name);
}

void Audio::NoteStarted(const AudioClip& clip) {
    ++playCounts_[clip.name()];
}

void Audio::setGroupVolume(AudioMixGroup g, float v) {
    // The enum value is the index, so a new mixer group needs a larger groups_ array.
    groups_[static_cast<int>(g)] = std::clamp(v, 0.0f, 1.0f);
}

void Audio::SetListener(Vector3 position, Vector3 forward, Vector3 up) {
    // Nothing sets this back: after the first call, AudioListener components are no longer
    // consulted.
    haveListener_ = true;
    listenerPosition_ = position, listenerForward_ = forward, listenerUp_ = up;
}

bool Audio::ListenerPose(Vector3& position, Vector3* forward, Vector3* up) {
    if (haveListener_) {
        position = listenerPosition_;
        if (forward) *forward = listenerForward_;
        if (up) *up = listenerUp_;
        return true;
    }
    AudioListener* listener = FindListener();
    // The outputs stay untouched on false; UpdateBackend relies on this to keep the frame's
    // default pose.
    if (!listener) return false;
    position = listener->transform()->position();
    if (forward) *forward = listener->transform()->forward();
    if (up) *up = listener->transform()->up();
    return true;
}

// Listeners enrol when enabled, so asking for the pose (every playing sound does) never searches the world.
AudioListener* Audio::FindListener() {
    std::erase_if(listeners_, [](const Handle<AudioListener>& h) { return !h || h->destroyed(); });
    for (const Handle<AudioListener>& h : listeners_)
        if (h->gameObject()->activeInHierarchy() && !IsHidden(h->gameObject())) return h.get();  // not a template
    return nullptr;
}

float Audio::Attenuation(Vector3 position, float spatialBlend, float minDistance, float maxDistance,
                         AudioRolloffMode mode) {
    Vector3 at;
    // A purely 2D sound returns here without looking up the listener.
    if (spatialBlend <= 0 || !ListenerPose(at)) return 1;
    float d = Vector3::Distance(position, at);
    float a = 1;
    if (mode == AudioRolloffMode::Linear) {
        // With min 1 and max 11, distance 6 gives (11 - 6) / 10 = 0.5. A max not above min would
        // divide by zero or a negative, so it gives full volume at any distance.
        a = maxDistance > minDistance
                ? std::clamp((maxDistance - d) / (maxDistance - minDistance), 0.0f, 1.0f)
                : 1;
    } else {
        // With min 2 and max 100, distance 8 gives 2 / 8 = 0.25, and 100 or more gives silence.
        // Testing min first also keeps distance 0 out of the division.
        a = d <= minDistance ? 1 : (d >= maxDistance ? 0 : minDistance / d);
    }
    float blend = std::clamp(spatialBlend, 0.0f, 1.0f);
    // Mixes the flat 2D volume with the attenuated one: blend 0.5 and a = 0.25 give 0.5 + 0.125 =
    // 0.625.
    return 1 - blend + blend * a;
}

void Audio::Register(AudioStream* s) {
    // Duplicates are not checked: a stream registered twice would be stepped twice per frame.
    // Unregister removes every copy, along with handles that have gone empty.
    streams_.push_back(s);
}

void Audio::Unregister(AudioStream* s) {
    std::erase_if(streams_, [s](const Handle<AudioStream>& h) { return !h || h.get() == s; });
}

void Audio::Register(AudioListener* l) {
    listeners_.push_back(l);
}

void Audio::Unregister(AudioListener* l) {
    std::erase_if(listeners_, [l](const Handle<AudioListener>& h) { return !h || h.get() == l; });
}

void Audio::Register(AudioSource* s) {
    sources_.push_back(s);
}

void Audio::Unregister(AudioSource* s) {
    std::erase_if(sources_, [s](const Handle<AudioSource>& h) { return !h || h.get() == s; });
}

void Audio::Step(float dt) {
    // A pause also skips UpdateBackend, so the backend gets no frame until sound resumes.
    if (paused_) return;
    std::erase_if(sources_, [](const Handle<AudioSource>& h) { return !h; });
    std::erase_if(streams_, [](const Handle<AudioStream>& h) { return !h; });
    // Iterates over a copy because stepping a source may register or unregister others. Each
    // handle is tested again, as one may go empty during the loop; a source added meanwhile is
    // first stepped next frame.
    auto snapshot = sources_;
    for (auto& s : snapshot)
        if (s) s->Step(dt);
    auto streams = streams_;
    for (auto& s : streams)
        if (s) s->Step(dt);
    UpdateBackend();
}

// The device hears every live source where it stands now, at the volume it has now.
void Audio::UpdateBackend() {
    AudioFrame frame;
    // Without a listener this returns false and the frame goes out with its default pose.
    ListenerPose(frame.listenerPosition, &frame.listenerForward, &frame.listenerUp);
    frame.voices.reserve(sources_.size() + streams_.size());
    for (auto& h : sources_)
        if (AudioSource* s = h.get(); s && s->isPlaying())
            frame.voices.push_back(
                {s, s->EffectiveVolume(), s->pitch, s->transform()->position(), s->spatialBlend > 0});
    for (auto& h : streams_)
        if (AudioStream* s = h.get(); s && s->isPlaying())
            frame.voices.push_back(
                {s, s->EffectiveVolume(), 1, s->transform()->position(), s->spatialBlend > 0});
    backend_->Update(frame);
}

}  // namespace orva::engine
