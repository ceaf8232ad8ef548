// ContentSizeFitter.h -- resizes its object to the preferred size of the layout group on it.
#pragma once

#include "engine/core/Component.h"

namespace orva::engine::ui {

enum class FitMode { Unconstrained, PreferredSize };

class ContentSizeFitter : public Component {
  public:
    static void Bind();
    void OnEnable() override;
    void OnDisable() override;
    FitMode horizontalFit = FitMode::Unconstrained;
    FitMode verticalFit = FitMode::Unconstrained;
    void Fit();
};

}  // namespace orva::engine::ui
