// DataAsset.h -- base of configuration assets loaded by name (their fields come from data files).
#pragma once

#include "engine/core/Object.h"

namespace orva::engine {

class DataAsset : public Object {
  public:
    static void Bind();
    DataAsset() = default;
    // Called once the asset's fields have been filled from its file.
    virtual void OnLoaded() {}
    // Called when the asset is unloaded from its world.
    virtual void OnUnloaded() {}
    // Objects are not owned by a world's scenes; the resource cache drops the asset.
    void MarkUnloaded() { MarkDestroyed(); }
};

}  // namespace orva::engine
