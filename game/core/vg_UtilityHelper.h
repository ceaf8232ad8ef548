// vg_UtilityHelper.h -- small shared utilities: scene loads, angles, distances, number and time texts.
#pragma once

#include <span>
#include <string>

#include "engine/core/Vector3.h"

namespace orva::engine {
class Transform;
}

namespace orva::game {

struct vg_UtilityHelper {
    // Starts an asynchronous single-scene load by name or by build index.
    static void LoadLevel(const std::string& scene);
    static void LoadLevel(int scene);

    // Wraps once by 360 beyond +-360, then clamps to [min, max].
    static float ClampAngle(float ang, float min, float max);
    static float GetDistance(engine::Vector3 posA, engine::Vector3 posB);
    static float Distance(engine::Vector3 from, engine::Vector3 to);
    // f rounded (halves away from zero) and zero-padded to two / three digits.
    static std::string GetDoubleChar(float f);
    static std::string GetThreefoldChar(float f);
    // "mm:ss" of whole minutes and seconds, each rounded and zero-padded to two digits.
    static std::string GetTimeFormat(float m, float s);
    // force times the current world's time scale.
    static engine::Vector3 CorrectForceSize(engine::Vector3 force);
    // Hides the pointer when mLock is true, shows it otherwise; it is never confined.
    static void LockCursor(bool mLock);
    static bool GetCursorState() { return true; }
    // The current world plays with touches (engine::Input::touchScreen).
    static bool isMobile();
    // Signed degrees from dirA to dirB in the plane normal to axis.
    static float AngleAroundAxis(engine::Vector3 dirA, engine::Vector3 dirB, engine::Vector3 axis);
    static engine::Vector3 CalculateCenter(std::span<engine::Transform* const> aObjects);
};

}  // namespace orva::game
