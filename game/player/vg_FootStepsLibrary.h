// vg_FootStepsLibrary.h -- footstep clips per surface (each list needs two clips or more).
#pragma once

#include <string>
#include <vector>

#include "engine/core/DataAsset.h"

namespace orva::game {

class vg_FootStepsLibrary : public engine::DataAsset {
  public:
    static void Bind();
    std::vector<std::string> m_FootstepSounds;
    std::vector<std::string> WatertepSounds;
    std::vector<std::string> MetalStepSounds;
};

}  // namespace orva::game
