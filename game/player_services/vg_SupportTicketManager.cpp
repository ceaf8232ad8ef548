/*
 * Lets staff read support tickets and answer them. Start loads the list through ListTask, and
 * InstanceTickets makes a row for each ticket that knows this manager. A row's Select comes back
 * to SelectTicket, which sets CurrentTicket and fills the detail texts; Reply then sends the typed
 * answer for that ticket. Both requests carry the account returned by Staff, and a successful
 * reply removes the ticket's row.
 */
#include "game/player_services/vg_SupportTicketManager.h"

#include "engine/assets/Assets.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/reflect/Registry.h"
#include "game/account/AccountUi.h"
#include "game/account/AccountWeb.h"
#include "game/account/vg_DataBase.h"
#include "game/account/vg_LoginProDataBase.h"
#include "game/player_services/vg_SupportTicket.h"

namespace orva::game {

namespace marker = net::account::marker;

namespace {
using URLType = vg_LoginProDataBase::URLType;

// The signed-in staff account that the service checks.
ActingAccount Staff() {
    // Without a database or a local user the result is an empty ActingAccount, so callers need no
    // null check of their own.
    vg_DataBase* db = vg_DataBase::Instance();
    if (!db || !db->LocalUser) return {};
    return {db->LocalUser->LoginName, db->CacheAccessToken()};
}
}  // namespace

void vg_SupportTicketManager::Start() {
    LoadTickets();
}

void vg_SupportTicketManager::LoadTickets() {
    StartTask(ListTask());
}

engine::Task vg_SupportTicketManager::ListTask() {
    vg_LoginProDataBase* d = vg_LoginProDataBase::Instance();
    if (!d) co_return;
    http::HttpResponse r;
    co_await AccountWeb::Post(d->GetUrl(URLType::Support), AccountRequests::TicketList(*d, Staff()), &r);
    // A failed request ends here, before any row is created from its body.
    if (r.failed()) {
        world().log().Error("Error: " + AccountWeb::ErrorText(r));
        co_return;
    }
    InstanceTickets(AccountAnswers::TicketList(r.body));
}

void vg_SupportTicketManager::InstanceTickets(const std::vector<Ticket>& tickets) {
    if (!TicketTemplate) return;
    for (const Ticket& t : tickets) {
        engine::GameObject* row =
            engine::Instantiate(TicketTemplate.get(), TicketsPanel ? TicketsPanel->transform() : nullptr);
        if (!row) continue;
        row->SetActive(true);
        // Passing this manager along is what lets the row's Select reach SelectTicket.
        if (auto* ui = row->GetComponent<vg_SupportTicket>()) ui->GetInfo(t, this);
    }
}

// A null ticket clears the selection, after which Reply does nothing until another row is
// selected.
void vg_SupportTicketManager::SelectTicket(vg_SupportTicket* ticket) {
    CurrentTicket = ticket;
    if (!ticket) return;
    const Ticket& t = ticket->cacheInfo();
    ui::SetText(MessageText, t.Message);
    ui::SetText(TitleText, t.Title);
    ui::SetText(NameText, t.User);
    if (ReplyInput) ReplyInput->setText(t.Reply.empty() ? "Reply..." : t.Reply);
}

void vg_SupportTicketManager::Reply() {
    if (!CurrentTicket || ui::FieldText(ReplyInput).empty()) return;
    // The ticket's ID and the text are taken now, so selecting another row or editing the field
    // during the request does not change what is sent.
    StartTask(ReplyTask(CurrentTicket->cacheInfo().ID, ui::FieldText(ReplyInput)));
}

// The reply is taken by value because the task goes on after Reply has returned; a reference to
// the caller's string could dangle across the wait.
engine::Task vg_SupportTicketManager::ReplyTask(int id, std::string reply) {
    vg_LoginProDataBase* d = vg_LoginProDataBase::Instance();
    if (!d) co_return;
    http::HttpResponse r;
    co_await AccountWeb::Post(d->GetUrl(URLType::Support),
                              AccountRequests::TicketReply(*d, id, reply, Staff()), &r);
    if (r.failed()) {
        world().log().Error("Error: " + AccountWeb::ErrorText(r));
    } else if (AccountAnswers::Contains(r.body, marker::Success)) {
        // The selection may have changed during the wait. If the answer for ticket 7 arrives while
        // ticket 9 is selected, the selection of 9, its texts and the reply being typed stay
        // untouched.
        if (CurrentTicket && CurrentTicket->cacheInfo().ID == id) {
            // The row is reached through CurrentTicket, so it is destroyed before the handle is
            // cleared.
            world().Destroy(CurrentTicket->gameObject());
            CurrentTicket = {};
            if (ReplyInput) ReplyInput->setText("");
            ui::SetText(MessageText, "");
            ui::SetText(TitleText, "");
            ui::SetText(NameText, "");
        }
    } else {
        // An answer without the success marker is only logged; the selection and the typed reply
        // remain, so the reply can be sent again.
        world().log().Warning(r.body);
    }
}

void vg_SupportTicketManager::Bind() {
    using M = vg_SupportTicketManager;
    reflect::Register<M>("vg_SupportTicketManager")
        .base<engine::Component>()
        .field("TicketTemplate", &M::TicketTemplate)
        .field("TicketsPanel", &M::TicketsPanel)
        .field("MessageText", &M::MessageText)
        .field("TitleText", &M::TitleText)
        .field("NameText", &M::NameText)
        .field("ReplyInput", &M::ReplyInput)
        .method("LoadTickets", &M::LoadTickets)
        .method("Reply", &M::Reply);
}

}  // namespace orva::game
