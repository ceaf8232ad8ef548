// TestMain.cpp -- the test programs' main: registers the reflected types as a program's start-up does,
// then runs the tests. ORVA_TEST_GAME_TYPES picks the game's whole list over the engine's.
#include <gtest/gtest.h>

#if ORVA_TEST_GAME_TYPES
#include "game/GameTypes.h"
#else
#include "engine/EngineTypes.h"
#include "net/client/NetClientTypes.h"
#endif

int main(int argc, char** argv) {
#if ORVA_TEST_GAME_TYPES
    orva::game::RegisterGameTypes();
#else
    orva::engine::RegisterEngineTypes();
    orva::net::RegisterNetClientTypes();
#endif
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
