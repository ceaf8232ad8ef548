// AudioListener.h -- marks where the player hears from (distance attenuation of spatial sources); its statics
// are the listener's volume and pause.
#pragma once

#include "engine/core/Component.h"

namespace orva::engine {

class AudioListener : public Component {
  public:
    static void Bind();
    static float volume();
    static void setVolume(float v);
    static bool pause();
    static void setPause(bool p);

    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace orva::engine
