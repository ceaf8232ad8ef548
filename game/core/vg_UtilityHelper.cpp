/*
 * Stateless helpers. Number and time texts share one padding routine, and the vector helpers
 * measure, project or average what they are given. CorrectForceSize, LockCursor and isMobile look
 * the current world up on each call and fall back to a plain result, or do nothing, when there is
 * none.
 */
#include "game/core/vg_UtilityHelper.h"

#include <cmath>

#include "engine/assets/SceneManager.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"

namespace orva::game {

namespace {

// The sign is taken off before padding and put back afterwards, so digits counts digits only:
// Padded(-5, 2) gives "-05", and a longer number such as 123 stays whole.
std::string Padded(float f, int digits) {
    long n = std::lround(f);
    std::string s = std::to_string(n < 0 ? -n : n);
    if (static_cast<int>(s.size()) < digits) s.insert(0, static_cast<size_t>(digits) - s.size(), '0');
    return n < 0 ? "-" + s : s;
}

}  // namespace

void vg_UtilityHelper::LoadLevel(const std::string& scene) {
    engine::SceneManager::LoadSceneAsync(scene);
}
void vg_UtilityHelper::LoadLevel(int scene) {
    engine::SceneManager::LoadSceneAsync(scene);
}

float vg_UtilityHelper::ClampAngle(float ang, float min, float max) {
    // At most one turn is added or removed: 370 becomes 10, while 800 becomes 440 and then meets
    // the clamp.
    if (ang < -360) ang += 360;
    if (ang > 360) ang -= 360;
    return ang < min ? min : ang > max ? max : ang;
}

float vg_UtilityHelper::GetDistance(engine::Vector3 a, engine::Vector3 b) {
    return engine::Vector3::Distance(a, b);
}
float vg_UtilityHelper::Distance(engine::Vector3 a, engine::Vector3 b) {
    return engine::Vector3::Distance(a, b);
}

std::string vg_UtilityHelper::GetDoubleChar(float f) {
    return Padded(f, 2);
}
std::string vg_UtilityHelper::GetThreefoldChar(float f) {
    return Padded(f, 3);
}
std::string vg_UtilityHelper::GetTimeFormat(float m, float s) {
    return Padded(m, 2) + ":" + Padded(s, 2);
}

engine::Vector3 vg_UtilityHelper::CorrectForceSize(engine::Vector3 force) {
    engine::World* w = engine::World::Current();
    return w ? force * w->time().timeScale() : force;
}

void vg_UtilityHelper::LockCursor(bool mLock) {
    engine::World* w = engine::World::Current();
    if (!w) return;
    engine::Input& input = engine::Input::Of(*w);
    input.setCursorVisible(!mLock);
    input.setCursorLockState(engine::CursorLockMode::None);
}

float vg_UtilityHelper::AngleAroundAxis(engine::Vector3 dirA, engine::Vector3 dirB, engine::Vector3 axis) {
    dirA = dirA - engine::Vector3::Project(dirA, axis);
    dirB = dirB - engine::Vector3::Project(dirB, axis);
    float angle = engine::Vector3::Angle(dirA, dirB);
    // Angle is unsigned, so the cross product supplies the sign: around (0, 1, 0), going from (0,
    // 0, 1) to (1, 0, 0) crosses to (0, 1, 0) and gives +90.
    return angle * (engine::Vector3::Dot(axis, engine::Vector3::Cross(dirA, dirB)) < 0 ? -1.0f : 1.0f);
}

engine::Vector3 vg_UtilityHelper::CalculateCenter(std::span<engine::Transform* const> aObjects) {
    engine::Vector3 sum;
    int n = 0;
    for (engine::Transform* t : aObjects)
        if (t) sum += t->position(), ++n;
    // Null entries add to neither sum nor n; the test avoids dividing by zero.
    return n ? sum / static_cast<float>(n) : sum;
}

bool vg_UtilityHelper::isMobile() {
    engine::World* w = engine::World::Current();
    return !w || engine::Input::Of(*w).touchScreen();
}

}  // namespace orva::game
