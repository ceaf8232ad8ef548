/*
 * Turns one player sample into a fixed 18-byte record and back. Encode writes through a Writer
 * that appends to the buffer, and Decode reads through a Reader that advances an offset, so both
 * must handle the fields in the same order with the same steps. Head position and head yaw are
 * stored relative to the body, which lets them fit in single bytes.
 */
#include "game/player/PlayerStateCodec.h"

#include <algorithm>
#include <cmath>

namespace orva::game {

namespace {

using engine::Vector3;

// Counts whole steps: 10 m at 0.02 gives 500. NaN and infinity become 0 before the cast, and
// larger values stop at the end of the range instead of wrapping.
int16_t Quantise(float v, float step) {
    float q = std::round(v / step);
    if (!std::isfinite(q)) q = 0;
    return static_cast<int16_t>(std::clamp(q, -32767.0f, 32767.0f));
}

// Maps a full turn onto 65536 steps: -90 becomes 270, then 49152. The mask turns 359.999, which
// rounds up to 65536, into 0.
uint16_t Angle16(float degrees) {
    float d = std::fmod(degrees, 360.0f);
    if (!std::isfinite(d)) d = 0;
    if (d < 0) d += 360;
    return static_cast<uint16_t>(std::lround(d / 360.0f * 65536.0f) & 0xffff);
}

int8_t Quantise8(float v, float step) {
    float q = std::round(v / step);
    if (!std::isfinite(q)) q = 0;
    return static_cast<int8_t>(std::clamp(q, -127.0f, 127.0f));
}

float Signed180(float degrees) {
    float d = std::fmod(degrees, 360.0f);
    if (!std::isfinite(d)) return 0;
    if (d > 180) d -= 360;
    if (d < -180) d += 360;
    return d;
}

float AngleOf(uint16_t a) {
    float d = a * (360.0f / 65536.0f);
    return d > 180 ? d - 360 : d;
}

struct Writer {
    net::Bytes& b;
    void u8(uint8_t v) { b.push_back(v); }
    void u16(uint16_t v) {
        b.push_back(static_cast<uint8_t>(v));
        b.push_back(static_cast<uint8_t>(v >> 8));
    }
    void vec(Vector3 v, float step) {
        u16(static_cast<uint16_t>(Quantise(v.x, step)));
        u16(static_cast<uint16_t>(Quantise(v.y, step)));
        u16(static_cast<uint16_t>(Quantise(v.z, step)));
    }
    void i8(float v, float step) { u8(static_cast<uint8_t>(Quantise8(v, step))); }
    void vec8(Vector3 v, float step) {
        i8(v.x, step);
        i8(v.y, step);
        i8(v.z, step);
    }
};

// Reads are not bounds-checked here; Decode must test the size first.
struct Reader {
    const net::Bytes& b;
    size_t at = 0;
    uint8_t u8() { return b[at++]; }
    uint16_t u16() {
        uint16_t v = static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
        at += 2;
        return v;
    }
    Vector3 vec(float step) {
        float x = static_cast<int16_t>(u16()) * step;
        float y = static_cast<int16_t>(u16()) * step;
        float z = static_cast<int16_t>(u16()) * step;
        return {x, y, z};
    }
    float i8(float step) { return static_cast<int8_t>(u8()) * step; }
    Vector3 vec8(float step) {
        float x = i8(step);
        float y = i8(step);
        float z = i8(step);
        return {x, y, z};
    }
};

// The movement state, grounded flag and weapon state share one byte: 3 + 1 + 4 bits.
uint8_t PackFlags(const PlayerStateSample& s) {
    return static_cast<uint8_t>((s.state & 7) | (s.grounded ? 8 : 0) | ((s.fpState & 15) << 4));
}

}  // namespace

// Layout: position 6, yaw 2, head target offset from the root 3, head pitch 1, head yaw off the body 1,
// flags 1, weapon 1, velocity 3.
net::Bytes PlayerStateCodec::Encode(const PlayerStateSample& s) {
    net::Bytes b;
    b.reserve(kSizeBytes);
    Writer w{b};
    w.vec(s.position, kPositionStep);
    w.u16(Angle16(s.yaw));
    w.vec8(s.headPosition - s.position, kHeadStep);
    // An Euler pitch of 350 means -10, so it is wrapped before the clamp; clamping first would
    // give 90.
    w.i8(std::clamp(Signed180(s.headEuler.x), -90.0f, 90.0f), kPitchStep);
    // Wrapping keeps the difference short across north: head 10 and body 350 give 20, not -340.
    w.i8(Signed180(s.headEuler.y - s.yaw), kHeadYawStep);
    w.u8(PackFlags(s));
    // 255 is reserved for no gun, so ids outside 0 to 254 decode as -1.
    w.u8(static_cast<uint8_t>(s.gunID < 0 || s.gunID > 254 ? 255 : s.gunID));
    w.vec8(s.velocity, kVelocityStep);
    return b;
}

std::optional<PlayerStateSample> PlayerStateCodec::Decode(const net::Bytes& b) {
    if (b.size() != kSizeBytes) return std::nullopt;
    Reader r{b};
    PlayerStateSample s;
    s.position = r.vec(kPositionStep);
    s.yaw = AngleOf(r.u16());
    s.headPosition = s.position + r.vec8(kHeadStep);
    float pitch = r.i8(kPitchStep);
    // The sum can leave the half turn, so it is wrapped again: 170 + 20 becomes -170.
    float headYaw = Signed180(s.yaw + r.i8(kHeadYawStep));
    s.headEuler = {pitch, headYaw, 0};
    uint8_t flags = r.u8();
    s.state = flags & 7;
    s.grounded = (flags & 8) != 0;
    s.fpState = flags >> 4;
    uint8_t gun = r.u8();
    s.gunID = gun == 255 ? -1 : gun;
    s.velocity = r.vec8(kVelocityStep);
    return s;
}

}  // namespace orva::game
