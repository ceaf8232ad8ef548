/*
 * Each update first drains the microphone through the talker and sends the packets it yields, then
 * plays the due frames of the remote speakers. Incoming packets come through Receiver, which
 * OnEnable hands to the network client and OnDisable takes back, and OnVoice files them in a
 * jitter buffer per actor. That map of speakers is the shared state: an accepted packet creates an
 * entry, and muting, silencing or disabling removes it. Capture and playback use the same scratch
 * frame, so its content must not be relied on from one to the other.
 */
#include "game/voice/vg_VoiceChat.h"

#include <algorithm>

#include "engine/audio/AudioStream.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/reflect/Registry.h"
#include "engine/voice/VoicePacket.h"
#include "game/controls/vg_TouchHelper.h"
#include "game/core/PropertiesKeys.h"
#include "game/core/vg_GameData.h"
#include "game/core/vg_NetworkGame.h"
#include "game/player/vg_DrawName.h"
#include "game/player/vg_PlayerSync.h"
#include "net/client/NetworkSession.h"
#include "net/client/NetworkView.h"

namespace orva::game {
namespace {

using engine::voice::kFrameMs;
using engine::voice::kSampleRateHz;
// Playback clock step: nextPullAt moves by this much per pull, whether or not the buffer gives a
// frame.
constexpr double kFrameSeconds = kFrameMs / 1000.0;
constexpr size_t kHeardSamples = 2 * kSampleRateHz;  // two seconds kept per speaker for checks
constexpr size_t kMaxSpeakers = 64;                   // more than any room holds

net::NetworkView* ViewOf(engine::GameObject* go) {
    return go ? go->GetComponent<net::NetworkView>() : nullptr;
}

// The character of a room member on this device, or nullptr (dead, spectating, not spawned yet).
engine::GameObject* CharacterOf(engine::World& world, int32_t actor) {
    // Matches on the owner of the network view, so a character without a view is passed over.
    for (vg_PlayerSync* sync : world.FindObjectsOfType<vg_PlayerSync>()) {
        net::NetworkView* view = ViewOf(sync->gameObject());
        if (view && view->ownerActor() == actor) return sync->gameObject();
    }
    return nullptr;
}

}  // namespace

void vg_VoiceChat::Bind() {
    using V = vg_VoiceChat;
    reflect::Register<V>("vg_VoiceChat")
        .base<vg_GameComponent>()
        .field("TeamOnly", &V::TeamOnly)
        .field("TransmitKey", &V::TransmitKey)
        .method("SetMute", &V::SetMute)
        .method("SetPushToTalk", &V::SetPushToTalk);
}

vg_VoiceChat::Devices& vg_VoiceChat::DevicesOf(engine::World& world) {
    return world.Static<Devices>();
}

vg_VoiceChat* vg_VoiceChat::Instance() {
    engine::World* w = engine::World::Current();
    return w ? w->FindObjectOfType<vg_VoiceChat>() : nullptr;
}

void vg_VoiceChat::Awake() {
    vg_GameComponent::Awake();
    // Voice chat turned off for the game: the object goes as soon as the configuration is known.
    if (vg_GameData* data = vg_GameData::Instance(); data && !data->UseVoiceChat) {
        // Returning here leaves the mute and push-to-talk settings at their defaults; OnEnable
        // makes the same test and then subscribes to nothing.
        world().Destroy(gameObject());
        return;
    }
    muted_ = PropertiesKeys::GetBoolPrefs(PropertiesKeys::MuteVoiceChat, false);
    talker_.pushToTalk = PropertiesKeys::GetBoolPrefs(PropertiesKeys::PushToTalk, false);
}

void vg_VoiceChat::OnEnable() {
    vg_GameComponent::OnEnable();
    if (vg_GameData* data = vg_GameData::Instance(); data && !data->UseVoiceChat) return;
    // The handlers capture this, so OnDisable has to remove both tokens.
    transmitToken_ = vg_TouchHelper::OnTransmit().Add([this](bool held) { touchTransmit_ = held; });
    // A kicked player is silent at once, though the relay only removes it after the kick's grace.
    kickedToken_ = vg_NetworkGame::OnPlayerKicked().Add([this](int32_t actor) {
        // Marked before silencing: OnVoice then refuses later packets, which would otherwise
        // create the speaker again. The mark stays until the next room is joined.
        kickedActors_.insert(actor);
        Silence(actor);
    });
    // OnDisable keeps the microphone, so enabling again reuses it. With no opener it stays null
    // and Capture returns at once.
    if (auto& open = DevicesOf(world()).openMicrophone; open && !microphone_) microphone_ = open();
    auto& session = net::NetworkSession::Of(world());
    if (session.attached()) {
        receiver_ = std::make_unique<Receiver>(*this);
        session.client().addCallbackTarget(receiver_.get());
    }
    SetPushToTalk(talker_.pushToTalk);  // shows or hides the touch button
}

void vg_VoiceChat::OnDisable() {
    vg_GameComponent::OnDisable();
    vg_TouchHelper::OnTransmit().Remove(&transmitToken_);
    vg_NetworkGame::OnPlayerKicked().Remove(&kickedToken_);
    auto& session = net::NetworkSession::Of(world());
    // The client holds a raw pointer to the receiver, so it is withdrawn before the reset below
    // destroys it.
    if (receiver_ && session.attached()) session.client().removeCallbackTarget(receiver_.get());
    receiver_.reset();
    // The icons go off first, because the plates are reached through the stream handles that
    // clear() discards.
    for (auto& [actor, s] : speakers_) ShowTalking(s, false);
    speakers_.clear();
}

// Muting throws away the speakers with their buffers and statistics. Unmuting has nothing to
// rebuild: the next accepted packet makes a new entry.
void vg_VoiceChat::SetMute(bool mute) {
    muted_ = mute;
    if (!mute) return;
    for (auto& [actor, s] : speakers_) {
        ShowTalking(s, false);
        if (s.stream) s.stream->Stop();
    }
    speakers_.clear();
}

void vg_VoiceChat::SetPushToTalk(bool on) {
    talker_.pushToTalk = on;
    for (vg_TouchHelper* touch : world().FindObjectsOfType<vg_TouchHelper>(true)) touch->OnPushToTalkChange(on);
}

// Lifting the mute only removes the mark; the player is heard again from the next packet on.
void vg_VoiceChat::MutePlayer(int32_t actor, bool mute) {
    if (!mute) return void(mutedActors_.erase(actor));
    mutedActors_.insert(actor);
    Silence(actor);
}

void vg_VoiceChat::Silence(int32_t actor) {
    auto it = speakers_.find(actor);
    if (it == speakers_.end()) return;
    ShowTalking(it->second, false);
    if (it->second.stream) it->second.stream->Stop();
    // Also discards this actor's buffered frames, statistics and heard samples.
    speakers_.erase(it);
}

// Follows the jitter buffer's playing state, not the arrival of packets.
bool vg_VoiceChat::IsTalking(int32_t actor) const {
    auto it = speakers_.find(actor);
    return it != speakers_.end() && it->second.buffer.playing();
}

std::map<int32_t, vg_VoiceChat::SpeakerStats> vg_VoiceChat::Stats() const {
    std::map<int32_t, SpeakerStats> out;
    for (const auto& [actor, s] : speakers_) {
        out[actor] = s.stats;
        // The buffer keeps the jitter figures itself, so they are merged into the copy only when
        // asked for.
        out[actor].jitter = s.buffer.stats();
    }
    return out;
}

// The reference is good only while the speaker's entry exists, so copy the samples to keep them.
// Unknown actors get a shared empty vector.
const std::vector<int16_t>& vg_VoiceChat::Heard(int32_t actor) const {
    static const std::vector<int16_t> none;
    auto it = speakers_.find(actor);
    return it == speakers_.end() ? none : it->second.heard;
}

// Arrivals are taken only from members of this room, and never while muted.
void vg_VoiceChat::OnVoice(int32_t sender, const net::Bytes& frame) {
    net::RoomClient& client = net::NetworkSession::Of(world()).client();
    // The room is looked at only after inRoom() holds.
    const bool member = client.inRoom() && client.room()->players.count(sender) > 0;
    uint16_t sequence = 0;
    std::span<const uint8_t> opus;
    // Unpacking comes after the sender tests, so a refused sender's bytes are not parsed. The
    // limit concerns new speakers only: with 64 present, a 65th is dropped while the others go on.
    if (muted_ || mutedActors_.count(sender) || kickedActors_.count(sender) || !member || !engine::voice::UnpackVoice(frame, sequence, opus) ||
        (!speakers_.count(sender) && speakers_.size() >= kMaxSpeakers)) {
        ++dropped_;
        return;
    }
    Speaker& s = speakers_[sender];
    // The span does not own its bytes, so the buffer is given a copy.
    s.buffer.Push(sequence, std::vector<uint8_t>(opus.begin(), opus.end()));
    ++s.stats.frames;
}

void vg_VoiceChat::OnUpdate() {
    const double now = engine::Time::Current().unscaledTime();
    // Set before Capture, which passes the frames to the talker in this same update. Either the
    // touch button or the key is enough.
    talker_.transmitting = touchTransmit_ || engine::Input::Of(world()).GetKey(TransmitKey);
    Capture(now);
    Play(now);
}

void vg_VoiceChat::Capture(double now) {
    if (!microphone_) return;
    auto& session = net::NetworkSession::Of(world());
    // Several frames may be waiting. They are read and stepped even outside a room, so speech from
    // before joining is not left to be sent afterwards.
    while (microphone_->Read(frame_, now)) {
        auto packet = talker_.Step(frame_);
        if (!packet || !session.attached() || !session.client().inRoom()) continue;
        if (session.client().sendVoice(*packet, Recipients())) {
            // A negative value means nothing was sent yet; only the first success sets the time.
            if (firstSentAt_ < 0) firstSentAt_ = now;
            ++framesSent_;
        }
    }
}

// Everyone in the room, or in team modes with TeamOnly the own team (an empty list means everyone).
std::vector<int32_t> vg_VoiceChat::Recipients() {
    std::vector<int32_t> to;
    if (!TeamOnly || isOneTeamMode()) return to;
    net::RoomClient& client = net::NetworkSession::Of(world()).client();
    const net::Player* me = client.localPlayer();
    if (!me) return to;
    const std::string team = GetTeam(me);
    for (const auto& [actor, player] : client.room()->players)
        if (actor != me->actorNumber && GetTeam(&player) == team) to.push_back(actor);
    // An empty list would reach everyone, the other team included. If actor 3 is alone against 5
    // and 7, the list becomes {3}; with a team mate 4 it is {4}.
    if (to.empty()) to.push_back(me->actorNumber);  // nobody to hear it: the relay drops it
    return to;
}

void vg_VoiceChat::Play(double now) {
    for (auto it = speakers_.begin(); it != speakers_.end();) {
        const int32_t actor = it->first;
        Speaker& s = it->second;
        if (s.nextPullAt < 0) s.nextPullAt = now;
        // A stalled frame loop resumes at the present instead of playing a backlog at once.
        if (now - s.nextPullAt > 0.2) s.nextPullAt = now;
        // Catches up on the frames due since the last update. With frames of 20 ms, nextPullAt
        // 10.00 and now 10.05, it pulls for 10.00, 10.02 and 10.04 and leaves 10.06 for later.
        while (s.nextPullAt <= now) {
            // Advanced before the pull, because the continue below would otherwise loop forever on
            // a buffer that gives nothing.
            s.nextPullAt += kFrameSeconds;
            if (!s.buffer.Pull(frame_)) continue;
            if (s.stats.firstHeardAt < 0) s.stats.firstHeardAt = now;
            ++s.stats.played;
            s.heard.insert(s.heard.end(), frame_.begin(), frame_.end());
            // Trims from the front, so the newest samples remain.
            if (s.heard.size() > kHeardSamples) s.heard.erase(s.heard.begin(), s.heard.end() - kHeardSamples);
            // Tried again with each pulled frame until the character exists. Until then frames
            // count as played and enter heard, but are not queued for sound.
            AttachStream(actor, s);
            if (s.stream) s.stream->Queue(frame_, kSampleRateHz);
        }
        // Runs even when no frame was due, so the icon goes out once the buffer stops playing.
        ShowTalking(s, s.buffer.playing());
        ++it;
    }
}

void vg_VoiceChat::AttachStream(int32_t actor, Speaker& s) {
    if (s.stream) return;
    engine::GameObject* body = CharacterOf(world(), actor);
    if (!body) return;
    s.stream = body->AddComponent<engine::AudioStream>();
    s.stream->spatialBlend = 1;  // heard from where the speaker stands
}

void vg_VoiceChat::ShowTalking(Speaker& s, bool talking) {
    // Without a stream there is no known character, and so no plate to mark.
    if (!s.stream) return;
    engine::GameObject* body = s.stream->gameObject();
    for (vg_DrawName* plate : body->GetComponentsInChildren<vg_DrawName>(true)) plate->Talking = talking;
}

}  // namespace orva::game
