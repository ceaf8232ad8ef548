/*
 * Holds one ticket for a list row, shows its title and passes a selection on to the manager that
 * created the row.
 */
#include "game/player_services/vg_SupportTicket.h"

#include "engine/reflect/Registry.h"
#include "game/account/AccountUi.h"
#include "game/player_services/vg_SupportTicketManager.h"

namespace orva::game {

void vg_SupportTicket::GetInfo(const Ticket& info, vg_SupportTicketManager* ma) {
    // Kept as a copy, because the manager builds its rows from a temporary list that is gone once
    // they exist.
    cacheInfo_ = info;
    Manager = ma;
    ui::SetText(TitleText, info.Title);
}

void vg_SupportTicket::Select() {
    if (Manager) Manager->SelectTicket(this);
}

void vg_SupportTicket::Bind() {
    using S = vg_SupportTicket;
    reflect::Register<S>("vg_SupportTicket")
        .base<engine::Component>()
        .field("TitleText", &S::TitleText)
        .field("Manager", &S::Manager)
        .method("Select", &S::Select);
}

}  // namespace orva::game
