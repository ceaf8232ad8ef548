/*
 * Registers DataAsset with the reflection registry under its own name.
 */
#include "engine/core/DataAsset.h"

#include "engine/reflect/Registry.h"

namespace orva::engine {

void DataAsset::Bind() {
    reflect::Register<DataAsset>("DataAsset");
}

}  // namespace orva::engine
