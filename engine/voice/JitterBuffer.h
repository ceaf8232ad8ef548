// JitterBuffer.h -- one remote speaker's packets, reordered and held a few frames so that playback is
// steady; a missing frame is rebuilt from the next packet's error correction or concealed.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "engine/voice/VoiceDecoder.h"

namespace orva::engine::voice {

struct JitterStats {
    uint64_t decoded = 0, recovered = 0, concealed = 0, late = 0, duplicates = 0, refused = 0;
};

class JitterBuffer {
  public:
    // Playback starts once `delayFrames` frames are queued; a frame is `kFrameMs` long.
    explicit JitterBuffer(int delayFrames = 3, int maxConcealFrames = 5, size_t maxPackets = 64);

    // Queues a packet by its 16-bit sequence number (wrapping). Late, repeated and oversized packets
    // are counted and dropped; the queue never holds more than maxPackets.
    void Push(uint16_t sequence, std::vector<uint8_t> packet);
    // The next frame to play, every kFrameMs: decoded, recovered or concealed. False (frame silent)
    // when nothing is playing: before the first packets, or after a silence longer than concealment.
    bool Pull(std::vector<int16_t>& frame);
    // Frames arrive or are being concealed: the speaker is talking.
    bool playing() const { return playing_; }
    size_t queued() const { return packets_.size(); }
    const JitterStats& stats() const { return stats_; }

  private:
    static int16_t Distance(uint16_t from, uint16_t to) { return static_cast<int16_t>(to - from); }
    void Stop();

    int delayFrames_, maxConcealFrames_;
    size_t maxPackets_;
    std::map<uint16_t, std::vector<uint8_t>> packets_;  // by sequence; few entries, so a map is enough
    VoiceDecoder decoder_;
    bool playing_ = false;
    uint16_t next_ = 0;  // sequence to play next, while playing
    int missedInRow_ = 0;
    JitterStats stats_;
};

}  // namespace orva::engine::voice
