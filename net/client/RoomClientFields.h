// RoomClientFields.h -- value-table helpers shared by the room client's source files.
#pragma once

#include "net/Value.h"

namespace orva::net::room_client {

// Applies a property change: a null value removes the key.
inline void Merge(ValueTable& into, const ValueTable& changed) {
    for (auto& [k, v] : changed) v.isNull() ? void(into.erase(k)) : void(into[k] = v);
}

}  // namespace orva::net::room_client
