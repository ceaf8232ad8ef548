// vg_SupportTicket.h -- one row of the staff's ticket list.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "game/account/AccountRequests.h"

namespace orva::engine::ui {
class Text;
}

namespace orva::game {

class vg_SupportTicketManager;

class vg_SupportTicket : public engine::Component {
  public:
    static void Bind();
    // The record of one ticket (AccountRequests.h has the one the answers fill).
    using Ticket = game::Ticket;

    engine::Handle<engine::ui::Text> TitleText;
    engine::Handle<vg_SupportTicketManager> Manager;

    const Ticket& cacheInfo() const { return cacheInfo_; }
    void setCacheInfo(Ticket t) { cacheInfo_ = std::move(t); }

    void GetInfo(const Ticket& info, vg_SupportTicketManager* ma);
    void Select();

  private:
    Ticket cacheInfo_;
};

}  // namespace orva::game
