/*
 * Plays clips by name, with one runtime state per clip and a matching list of fade time left;
 * index i stands for the same clip in all of them. Play, CrossFade and Stop only set flags, times
 * and weights. Update then moves the enabled states on, blends weights, sends events and applies
 * the wrap mode, in that order. The lists are filled on demand by EnsureStates.
 */
#include "engine/anim/LegacyAnimation.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/reflect/Registry.h"

namespace orva::engine {

// A state copies its clip's name, length and wrap mode when it is made, and equal sizes count as
// up to date. Appending a clip therefore leaves the time and weight of existing states alone.
void LegacyAnimation::EnsureStates() {
    if (states_.size() == clips.size()) return;
    for (size_t i = states_.size(); i < clips.size(); ++i) {
        AnimationState s;
        s.name = clips[i].name;
        s.length = clips[i].length;
        s.wrapMode = clips[i].wrapMode;
        states_.push_back(s);
    }
    fadeOut_.resize(states_.size(), 0);
}

void LegacyAnimation::AddClip(LegacyClip c) {
    for (auto& existing : clips) {
        if (existing.name == c.name) {
            existing = std::move(c);
            // The size has not changed, so EnsureStates would keep the old length and wrap mode.
            // Clearing forces a rebuild, which also resets playback of the other clips.
            states_.clear();
            fadeOut_.clear();
            EnsureStates();
            return;
        }
    }
    clips.push_back(std::move(c));
    EnsureStates();
}

const LegacyClip* LegacyAnimation::FindClip(std::string_view name) const {
    for (auto& c : clips)
        if (c.name == name) return &c;
    return nullptr;
}

AnimationState* LegacyAnimation::Find(std::string_view name) {
    EnsureStates();
    for (auto& s : states_)
        if (s.name == name) return &s;
    return nullptr;
}

// The pointer goes into states_, so adding or replacing a clip can invalidate it.
AnimationState* LegacyAnimation::operator[](std::string_view name) {
    return Find(name);
}

float LegacyAnimation::GetClipLength(std::string_view name) const {
    const LegacyClip* c = FindClip(name);
    return c ? c->length : 0;
}

bool LegacyAnimation::Play(std::string_view name) {
    if (name.empty()) name = clip;
    AnimationState* target = Find(name);
    if (!target) {
        world().log().Warning("Animation clip '" + std::string(name) + "' not found on " +
                              gameObject()->name());
        return false;
    }
    for (size_t i = 0; i < states_.size(); ++i) {
        if (&states_[i] == target) continue;
        states_[i].enabled = false;
        states_[i].time = 0;
        states_[i].weight = 0;
        fadeOut_[i] = 0;
    }
    if (!target->enabled) target->time = 0;
    target->enabled = true;
    target->weight = 1;
    return true;
}

bool LegacyAnimation::CrossFade(std::string_view name, float fadeSeconds) {
    AnimationState* target = Find(name);
    if (!target) {
        world().log().Warning("Animation clip '" + std::string(name) + "' not found on " +
                              gameObject()->name());
        return false;
    }
    if (fadeSeconds <= 0) return Play(name);
    // One fade length serves all states: Update divides by it in both directions, so a new
    // cross-fade also changes the pace of one still running.
    fadeSeconds_ = fadeSeconds;
    for (size_t i = 0; i < states_.size(); ++i)
        if (&states_[i] != target && states_[i].enabled) fadeOut_[i] = fadeSeconds;
    size_t ti = static_cast<size_t>(target - states_.data());
    fadeOut_[ti] = 0;
    if (!target->enabled) target->time = 0, target->weight = 0;
    target->enabled = true;
    return true;
}

void LegacyAnimation::Rewind(std::string_view name) {
    if (AnimationState* s = Find(name)) s->time = 0;
}

void LegacyAnimation::Stop() {
    EnsureStates();
    for (size_t i = 0; i < states_.size(); ++i)
        states_[i].enabled = false, states_[i].time = 0, fadeOut_[i] = 0;
}

void LegacyAnimation::Stop(std::string_view name) {
    if (AnimationState* s = Find(name)) s->enabled = false, s->time = 0;
}

bool LegacyAnimation::IsPlaying(std::string_view name) const {
    for (auto& s : states_)
        if (s.name == name) return s.enabled;
    return false;
}

bool LegacyAnimation::isPlaying() const {
    return std::any_of(states_.begin(), states_.end(), [](const AnimationState& s) { return s.enabled; });
}

void LegacyAnimation::Start() {
    EnsureStates();
    if (playAutomatically && !clip.empty()) Play(clip);
}

void LegacyAnimation::FireEvents(const LegacyClip& c, float before, float after) {
    for (const AnimationEvent& e : c.events) {
        // Open at the start, closed at the end: with an event at 0.5, a step from 0.4 to 0.5 sends
        // it and the next step from 0.5 does not repeat it.
        if (!(before < e.time && after >= e.time)) continue;
        std::vector<net::Value> args;
        if (!e.argument.isNull()) args.push_back(e.argument);
        gameObject()->SendMessage(e.function, args);
    }
}

void LegacyAnimation::Update() {
    EnsureStates();
    float dt = world().time().deltaTime();
    for (size_t i = 0; i < states_.size(); ++i) {
        AnimationState& s = states_[i];
        if (!s.enabled) continue;
        float before = s.time;
        s.time += dt * s.speed;
        if (fadeOut_[i] > 0) {
            fadeOut_[i] -= dt;
            // With a 0.3 s fade and a 0.1 s frame, the outgoing weight becomes 0.2 / 0.3 = 0.67
            // while an incoming one goes from 0 to 0.33.
            s.weight = std::max(0.0f, fadeOut_[i] / fadeSeconds_);
            if (fadeOut_[i] <= 0) {
                s.enabled = false;
                s.time = 0;
                continue;
            }
        } else if (s.weight < 1) {
            s.weight = fadeSeconds_ > 0 ? std::min(1.0f, s.weight + dt / fadeSeconds_) : 1;
        }
        // Runs on the time before wrapping: a step from 0.9 to 1.1 in a clip of length 1 still
        // reaches an event at 1.0.
        if (i < clips.size()) FireEvents(clips[i], before, s.time);
        // Without a positive length there is no end to wrap at, and fmod by 0 would give NaN.
        if (s.length <= 0) continue;
        if (s.time >= s.length || s.time < 0) {
            if (s.wrapMode == WrapMode::Loop) {
                // fmod keeps the sign: with length 2, 2.3 becomes 0.3, while -0.3 stays negative
                // until the length is added, giving 1.7.
                s.time = std::fmod(s.time, s.length);
                if (s.time < 0) s.time += s.length;
            } else if (s.wrapMode == WrapMode::Once) {
                s.enabled = false;  // a clip played once stops at its end and rewinds
                s.time = 0;
            } else {
                s.time = std::clamp(s.time, 0.0f, s.length);
            }
        }
    }
}

void LegacyAnimation::Bind() {
    reflect::Register<LegacyAnimation>("Animation")
        .base<Component>()
        .field("clips", &LegacyAnimation::clips)
        .field("clip", &LegacyAnimation::clip)
        .field("playAutomatically", &LegacyAnimation::playAutomatically);
}

}  // namespace orva::engine
