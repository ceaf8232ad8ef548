// vg_UIReferencesChat.cpp -- the in-room HUD's chat operation (the chat lives in the match features).
#include "game/match/vg_UIReferences.h"
#include "game/match_features/vg_ChatRoom.h"

namespace orva::game {

void vg_UIReferences::SetChat(engine::ui::InputField* field) {
    if (!field) return;
    std::string typed = field->text();  // read before the chat empties the field
    if (vg_ChatRoom* chat = vg_ChatRoom::Instance()) chat->SetChat(typed);
    field->setText("");
}

}  // namespace orva::game
