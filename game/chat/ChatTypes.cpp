/*
 * Registers the lobby chat component once per process, however often it is called.
 */
#include "game/chat/ChatTypes.h"

#include "game/chat/vg_LobbyChat.h"

namespace orva::game {

void RegisterChatTypes() {
    static const bool once = [] {
        vg_LobbyChat::Bind();
        return true;
    }();
    (void)once;
}

}  // namespace orva::game
