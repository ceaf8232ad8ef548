/*
 * Gives the first simulated device a synthetic voice and, at the end of a run, prints how well the
 * other devices received it. The tone makes a round trip through a temporary WAV file before it
 * becomes the talker world's microphone factory, so the reading path is exercised too. The report
 * then takes the talker's own counters and looks up, in each listener's statistics, the entry
 * under the talker's actor number. The feeding has to come before the talker's microphone is
 * opened, and the same frequency must be passed to both functions for the tone match to mean
 * anything.
 */
#include "apps/orva/SimVoice.h"

#include <cstdio>
#include <filesystem>
#include <memory>

#include "engine/core/World.h"
#include "engine/voice/Microphone.h"
#include "engine/voice/ToneMicrophone.h"
#include "engine/voice/ToneSource.h"
#include "engine/voice/VoiceFormat.h"
#include "game/voice/vg_VoiceChat.h"
#include "net/client/NetworkSession.h"

namespace orva::app {

namespace ev = engine::voice;

bool FeedToneIntoVoice(engine::World& world, float frequencyHz, std::string* error) {
    // Two seconds of tone, looped by the source.
    ev::ToneSource sine = ev::ToneSource::Sine(frequencyHz, 0.4f);
    std::vector<int16_t> samples, frame;
    // Integer division gives the number of frames: a 20 ms frame would need 100 of them. A frame
    // length that does not divide 2000 yields slightly less than two seconds.
    for (int i = 0; i < 2000 / ev::kFrameMs; ++i) {
        sine.Next(frame);
        samples.insert(samples.end(), frame.begin(), frame.end());
    }
    // The process id in the name keeps runs going on at the same time from overwriting each
    // other's file.
    const std::string path =
        (std::filesystem::temp_directory_path() / ("orva-sim-tone-" + std::to_string(::getpid()) + ".wav"))
            .string();
    if (!ev::WriteWav(path, samples, error)) return false;
    ev::ToneSource fromFile;
    const bool ok = ev::ToneSource::FromWav(path, fromFile, error);
    // Removed before ok is looked at, so a failed read leaves no file behind either.
    std::filesystem::remove(path);
    if (!ok) return false;
    // The factory runs after this function has returned, so it captures the source by value; each
    // call builds a new microphone from that copy.
    game::vg_VoiceChat::DevicesOf(world).openMicrophone = [fromFile] {
        return std::make_unique<ev::ToneMicrophone>(fromFile);
    };
    std::printf("voice: %s talks a %.0f Hz tone read from a generated WAV file\n", world.name().c_str(),
                frequencyHz);
    return true;
}

void PrintVoiceReport(const std::vector<engine::World*>& worlds, const std::vector<std::string>& names,
                      float frequencyHz) {
    if (worlds.empty()) return;
    engine::World& talker = *worlds[0];
    game::vg_VoiceChat* sent = nullptr;
    int32_t talkerActor = 0;
    {
        // Instance() takes no world and depends on the current scope, so the talker's objects are
        // fetched inside this block, before the listeners' scopes open.
        engine::World::Scope scope(talker);
        sent = game::vg_VoiceChat::Instance();
        auto& client = net::NetworkSession::Of(talker).client();
        talkerActor = client.localPlayer() ? client.localPlayer()->actorNumber : 0;
    }
    if (!sent) return void(std::printf("voice: %s has no voice chat in this scene\n", names[0].c_str()));
    std::printf("voice: %s sent %llu frame(s)\n", names[0].c_str(),
                static_cast<unsigned long long>(sent->framesSent()));
    // Index 0 is the talker, so the listeners start at 1. The two vectors run in parallel: names
    // needs an entry for every world.
    for (size_t i = 1; i < worlds.size(); ++i) {
        engine::World::Scope scope(*worlds[i]);
        game::vg_VoiceChat* heard = game::vg_VoiceChat::Instance();
        if (!heard) continue;
        auto stats = heard->Stats();
        auto it = stats.find(talkerActor);
        if (it == stats.end()) {
            std::printf("voice: %s heard nothing from %s\n", names[i].c_str(), names[0].c_str());
            continue;
        }
        const auto& s = it->second;
        const float match = ev::ToneCorrelation(heard->Heard(talkerActor), frequencyHz);
        // Both times are in seconds but come from different worlds, so the difference relies on a
        // clock they share. First sent at 12.35 and first heard at 12.50 gives 150 ms.
        const double latencyMs = (s.firstHeardAt - sent->firstSentAt()) * 1000.0;
        std::printf(
            "voice: %s got %llu frame(s) from %s, played %llu (%llu recovered, %llu concealed), tone match "
            "%.2f, mouth-to-ear %.0f ms\n",
            names[i].c_str(), static_cast<unsigned long long>(s.frames), names[0].c_str(),
            static_cast<unsigned long long>(s.played), static_cast<unsigned long long>(s.jitter.recovered),
            static_cast<unsigned long long>(s.jitter.concealed), match, latencyMs);
    }
}

}  // namespace orva::app
