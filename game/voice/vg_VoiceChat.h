// vg_VoiceChat.h -- a room's voice chat on this device: the local player's microphone to the room (or
// the team) while push-to-talk is held or, without it, while speaking; each remote speaker through a
// jitter buffer into a positional stream on their character, with the talking icon on their plate.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "engine/input/KeyCode.h"
#include "engine/voice/JitterBuffer.h"
#include "engine/voice/Microphone.h"
#include "engine/voice/VoiceTalker.h"
#include "game/core/vg_GameComponent.h"
#include "game/core/Event.h"
#include "net/client/RoomCallbacks.h"

namespace orva::engine {
class AudioStream;
}

namespace orva::game {

class vg_VoiceChat : public vg_GameComponent {
  public:
    static void Bind();
    // Where microphones come from in this world (the window opens the capture device; a headless run
    // may feed a tone); none: this device only listens.
    struct Devices {
        std::function<std::unique_ptr<engine::voice::Microphone>()> openMicrophone;
    };
    static Devices& DevicesOf(engine::World& world);
    static vg_VoiceChat* Instance();

    bool TeamOnly = false;  // in team modes, talk to the own team only
    engine::KeyCode TransmitKey = engine::KeyCode::V;

    // Settings; both apply at once and are kept in the preferences by the settings panels.
    void SetMute(bool mute);
    void SetPushToTalk(bool on);
    bool muted() const { return muted_; }
    bool pushToTalk() const { return talker_.pushToTalk; }
    // One player silenced on this device only.
    void MutePlayer(int32_t actor, bool mute);

    // What happened, for the HUD and the headless report.
    struct SpeakerStats {
        uint64_t frames = 0;       // packets that arrived and were taken
        uint64_t played = 0;       // frames played out (decoded, recovered or concealed)
        double firstHeardAt = -1;  // world time of the first frame played
        engine::voice::JitterStats jitter;
    };
    bool talking() const { return talker_.talking(); }
    bool IsTalking(int32_t actor) const;
    uint64_t framesSent() const { return framesSent_; }
    double firstSentAt() const { return firstSentAt_; }
    uint64_t framesDropped() const { return dropped_; }
    std::map<int32_t, SpeakerStats> Stats() const;
    // The last seconds a speaker was heard, decoded (for checks of what arrived).
    const std::vector<int16_t>& Heard(int32_t actor) const;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnUpdate() override;

  private:
    struct Speaker {
        engine::voice::JitterBuffer buffer;
        engine::Handle<engine::AudioStream> stream;
        double nextPullAt = -1;
        std::vector<int16_t> heard;
        SpeakerStats stats;
    };
    class Receiver : public net::ObjectCallbacks, public net::MatchmakingCallbacks {
      public:
        explicit Receiver(vg_VoiceChat& owner) : owner_(owner) {}
        void onVoice(int32_t sender, const net::Bytes& frame) override { owner_.OnVoice(sender, frame); }
        // Actor numbers belong to one room.
        void onJoinedRoom() override { owner_.kickedActors_.clear(); }

      private:
        vg_VoiceChat& owner_;
    };

    void OnVoice(int32_t sender, const net::Bytes& frame);
    void Silence(int32_t actor);
    void Capture(double now);
    void Play(double now);
    std::vector<int32_t> Recipients();
    void AttachStream(int32_t actor, Speaker& s);
    // On the plates of the character the speaker's stream sits on (found once, by AttachStream).
    void ShowTalking(Speaker& s, bool talking);

    engine::voice::VoiceTalker talker_;
    std::unique_ptr<engine::voice::Microphone> microphone_;
    std::unique_ptr<Receiver> receiver_;
    std::map<int32_t, Speaker> speakers_;
    std::set<int32_t> mutedActors_;   // by this device's player
    std::set<int32_t> kickedActors_;  // by the master, in the current room
    bool muted_ = false;
    bool touchTransmit_ = false;
    uint64_t framesSent_ = 0, dropped_ = 0;
    double firstSentAt_ = -1;
    EventToken transmitToken_, kickedToken_;
    std::vector<int16_t> frame_;
};

}  // namespace orva::game
