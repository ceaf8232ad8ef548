// LegacyAnimation.h -- clips played by name with lengths, speeds and wrap modes, cross-fades, and
// named events at points of a clip.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/AnimatorController.h"
#include "engine/core/Component.h"

namespace orva::engine {

enum class WrapMode { Once, Loop, ClampForever };

struct LegacyClip {
    std::string name{};
    float length = 1;  // seconds at speed 1
    WrapMode wrapMode = WrapMode::Once;
    std::vector<AnimationEvent> events{};  // times in seconds
};

// The playing state of one clip (animation["Reload"] in the engine's terms).
struct AnimationState {
    std::string name{};
    float length = 1;
    float time = 0;
    float speed = 1;
    float weight = 0;
    bool enabled = false;
    WrapMode wrapMode = WrapMode::Once;
    float normalizedTime() const { return length > 0 ? time / length : 1; }
};

class LegacyAnimation : public Component {
  public:
    static void Bind();
    std::vector<LegacyClip> clips{};
    std::string clip{};  // the default clip
    bool playAutomatically = true;

    void AddClip(LegacyClip c);
    int GetClipCount() const { return static_cast<int>(clips.size()); }
    float GetClipLength(std::string_view name) const;  // 0 when unknown

    // Plays the clip (the default when empty) and stops the others; a clip already playing keeps
    // its time. False (logged) when there is no such clip.
    bool Play(std::string_view name = {});
    // Fades the clip in and the others out over fadeSeconds.
    bool CrossFade(std::string_view name, float fadeSeconds = 0.3f);
    void Rewind(std::string_view name);
    void Stop();
    void Stop(std::string_view name);
    bool IsPlaying(std::string_view name) const;
    bool isPlaying() const;
    // The state of a clip, or nullptr.
    AnimationState* operator[](std::string_view name);

    void Start() override;
    void Update() override;

  private:
    void EnsureStates();
    AnimationState* Find(std::string_view name);
    const LegacyClip* FindClip(std::string_view name) const;
    void FireEvents(const LegacyClip& c, float before, float after);
    std::vector<AnimationState> states_;
    std::vector<float> fadeOut_;  // per state: seconds of fade left, 0 when not fading
    float fadeSeconds_ = 0;
};

}  // namespace orva::engine
