/*
 * Turns voice packets that arrive late, twice or out of order into a steady run of frames. Push
 * files packets by sequence number; Pull waits until delayFrames_ of them are there, then plays
 * one number per call, filling gaps by recovery or concealment, and stops when too many are missed
 * in a row. While nothing plays, Pull returns false with a silent frame.
 */
#include "engine/voice/JitterBuffer.h"

#include <algorithm>

#include "engine/voice/VoiceFormat.h"

namespace orva::engine::voice {

JitterBuffer::JitterBuffer(int delayFrames, int maxConcealFrames, size_t maxPackets)
    : delayFrames_(std::max(1, delayFrames)),
      maxConcealFrames_(std::max(0, maxConcealFrames)),
      maxPackets_(std::max<size_t>(2, maxPackets)) {}

void JitterBuffer::Push(uint16_t sequence, std::vector<uint8_t> packet) {
    if (packet.empty() || packet.size() > kMaxPacketBytes) {
        ++stats_.refused;
        return;
    }
    if (playing_ && Distance(next_, sequence) < 0) {
        ++stats_.late;
        return;
    }
    if (packets_.count(sequence)) {
        ++stats_.duplicates;
        return;
    }
    // A sequence far from what plays is a new talk spurt (or junk): start over from it.
    if (playing_ && Distance(next_, sequence) > static_cast<int16_t>(maxPackets_)) Stop();
    packets_.emplace(sequence, std::move(packet));
    while (packets_.size() > maxPackets_) packets_.erase(packets_.begin());
}

void JitterBuffer::Stop() {
    playing_ = false;
    missedInRow_ = 0;
    packets_.clear();
}

bool JitterBuffer::Pull(std::vector<int16_t>& frame) {
    if (!playing_) {
        frame.assign(kFrameSamples, 0);
        if (packets_.size() < static_cast<size_t>(delayFrames_)) return false;
        // Oldest first, in wrapping order.
        uint16_t first = packets_.begin()->first;
        // With 65534, 65535, 0 and 1 waiting, the map starts at 0 but the search ends at 65534.
        for (auto& [seq, p] : packets_)
            if (Distance(first, seq) < 0) first = seq;
        next_ = first;
        playing_ = true;
        missedInRow_ = 0;
    }
    auto it = packets_.find(next_);
    if (it != packets_.end()) {
        decoder_.Decode(it->second, frame);
        packets_.erase(it);
        ++stats_.decoded;
        missedInRow_ = 0;
    } else if (auto after = packets_.find(static_cast<uint16_t>(next_ + 1)); after != packets_.end()) {
        // The later packet stays in the map: with 7 missing and 8 here, this call rebuilds 7 from
        // 8 and the next one decodes 8.
        decoder_.Recover(after->second, frame);
        ++stats_.recovered;
        ++missedInRow_;
    } else if (missedInRow_ < maxConcealFrames_) {
        decoder_.Conceal(frame);
        ++stats_.concealed;
        ++missedInRow_;
    } else {
        Stop();  // the speaker stopped: wait for the next spurt
        frame.assign(kFrameSamples, 0);
        return false;
    }
    // Moves on after a missed frame too, so that playback keeps its pace.
    ++next_;
    return true;
}

}  // namespace orva::engine::voice
