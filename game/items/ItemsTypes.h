// ItemsTypes.h -- registers the supply kits' and supply drops' types.
#pragma once

namespace orva::game {

void RegisterItemsTypes();

}  // namespace orva::game
