/*
 * Runs the type registration of the engine, the network client and then the game folders in one
 * fixed sequence, with core first among the game's own. A new folder takes part only once its
 * header is included and its call added to the list.
 */
#include "game/GameTypes.h"

#include "engine/EngineTypes.h"
#include "game/account/AccountTypes.h"
#include "game/ai/AiTypes.h"
#include "game/chat/ChatTypes.h"
#include "game/controls/ControlsTypes.h"
#include "game/core/CoreTypes.h"
#include "game/hud/HudTypes.h"
#include "game/items/ItemsTypes.h"
#include "game/lobby/LobbyTypes.h"
#include "game/match/MatchTypes.h"
#include "game/match_features/MatchFeaturesTypes.h"
#include "game/modes/ModesTypes.h"
#include "game/player/PlayerTypes.h"
#include "game/player_services/PlayerServicesTypes.h"
#include "game/voice/VoiceTypes.h"
#include "game/weapons/WeaponsTypes.h"
#include "net/client/NetClientTypes.h"

namespace orva::game {

// Nothing here guards against a second call, so repeating it is harmless only as long as each
// function called tolerates it.
void RegisterGameTypes() {
    engine::RegisterEngineTypes();
    net::RegisterNetClientTypes();
    RegisterCoreTypes();
    RegisterAccountTypes();
    RegisterPlayerServicesTypes();
    RegisterControlsTypes();
    RegisterLobbyTypes();
    RegisterChatTypes();
    RegisterMatchTypes();
    RegisterMatchFeaturesTypes();
    RegisterPlayerMovementTypes();
    RegisterWeaponsTypes();
    RegisterHudTypes();
    RegisterItemsTypes();
    RegisterModesTypes();
    RegisterVoiceTypes();
    RegisterAiTypes();
}

}  // namespace orva::game
