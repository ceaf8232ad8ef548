// PlayCommand.h -- `orva play`: the game world with its services, run in the desktop window.
#pragma once

#include "apps/orva/SimOptions.h"

namespace orva::app {

int RunPlay(const PlayOptions& options);

}  // namespace orva::app
