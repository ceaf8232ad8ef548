// vg_SupportTicketManager.h -- the staff's ticket list in the administration scene: every open ticket,
// one selected, and the reply to it.
#pragma once

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "game/account/AccountRequests.h"

namespace orva::engine::ui {
class InputField;
class Text;
}  // namespace orva::engine::ui

namespace orva::game {

class vg_SupportTicket;

class vg_SupportTicketManager : public engine::Component {
  public:
    static void Bind();
    template <class T>
    using H = engine::Handle<T>;

    H<engine::GameObject> TicketTemplate, TicketsPanel;
    H<engine::ui::Text> MessageText, TitleText, NameText;
    H<engine::ui::InputField> ReplyInput;
    H<vg_SupportTicket> CurrentTicket;

    void LoadTickets();
    void SelectTicket(vg_SupportTicket* ticket);
    void Reply();
    void InstanceTickets(const std::vector<Ticket>& tickets);

    void Start() override;

  private:
    engine::Task ListTask();
    engine::Task ReplyTask(int id, std::string reply);
};

}  // namespace orva::game
