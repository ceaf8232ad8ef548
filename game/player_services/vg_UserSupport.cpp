/*
 * Lets a player send a support ticket, read the reply and close the ticket. The window stays
 * blocked until OnLogin, which starts CheckTask to look for an open ticket. SubmitTask sends a new
 * one and CloseTask closes the one whose ID is in PendingReplyID. All three tasks bracket their
 * request with Busy, which shows the loading sign and sets the sending flag that Send tests. Show
 * slides the window in and out, independently of the requests.
 */
#include "game/player_services/vg_UserSupport.h"

#include <algorithm>

#include "engine/core/World.h"
#include "engine/reflect/Registry.h"
#include "engine/ui/Button.h"
#include "engine/ui/RectTransform.h"
#include "game/account/AccountRequests.h"
#include "game/account/AccountUi.h"
#include "game/account/AccountWeb.h"
#include "game/account/vg_DataBase.h"
#include "game/account/vg_LoginPro.h"
#include "game/account/vg_LoginProDataBase.h"

namespace orva::game {

namespace marker = net::account::marker;

namespace {
using URLType = vg_LoginProDataBase::URLType;
// Stands in the reply text while a ticket has no answer, both after a check and right after
// sending.
constexpr const char* kAwaitingReply = "AWAITING FOR REPLY...";
}  // namespace

// The form starts locked: OnLogin lifts the login block, CheckTexts enables the submit button, and
// CheckTask enables the close button once a reply exists.
void vg_UserSupport::Awake() {
    if (!LoginPro) LoginPro = world().FindObjectOfType<vg_LoginPro>();
    DataBase = vg_DataBase::Instance();
    ui::Show(LoginBlock, true);
    ui::Show(ReplyWindow, false);
    ui::Show(Loading, false);
    ui::Interactable(SummitButton, false);
    ui::Interactable(CloseButton, false);
}

void vg_UserSupport::OnLogin() {
    // Fetched again because the database instance may not have existed yet when Awake ran.
    DataBase = vg_DataBase::Instance();
    ui::Show(LoginBlock, false);
    StartTask(CheckTask());
}

void vg_UserSupport::CheckTexts() {
    // Counted in characters a player typed, not bytes.
    auto chars = [](const std::string& s) {
        // In UTF-8 the bytes after the first of a character have the form 10xxxxxx, and these are
        // skipped. For "é", bytes C3 A9, C3 masked with C0 gives C0 and counts, A9 gives 80 and
        // does not, so the result is 1.
        return std::count_if(s.begin(), s.end(),
                             [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
    };
    // The title needs at least 3 characters and the content at least 14; a title of 3 with a
    // content of 13 keeps the button off.
    ui::Interactable(SummitButton,
                     chars(ui::FieldText(TitleInput)) >= 3 && chars(ui::FieldText(ContentInput)) >= 14);
}

void vg_UserSupport::Send() {
    // The sending flag stops a second press from posting the ticket twice, and also holds a new
    // ticket back while a check or a close is running.
    if (sending || !DataBase || !DataBase->isSignedIn()) return;
    std::string title = ui::FieldText(TitleInput), content = ui::FieldText(ContentInput);
    if (title.empty() || content.empty()) return;
    StartTask(SubmitTask(std::move(title), std::move(content)));
}

void vg_UserSupport::CloseTicket() {
    // Disabled before the request starts, so a second press cannot send another close for the same
    // ticket.
    ui::Interactable(CloseButton, false);
    StartTask(CloseTask());
}

void vg_UserSupport::Show() {
    ShowWindow = !ShowWindow;
    // Ends a slide still in progress; otherwise two tasks would move the window in opposite
    // directions each frame.
    StopTask(slide_);
    slide_ = StartTask(SlideTask(ShowWindow));
}

// Switching off leaves the submit button disabled; it is CheckTexts that enables it again, based
// on the texts.
void vg_UserSupport::Busy(bool on) {
    ui::Show(Loading, on);
    if (on) ui::Interactable(SummitButton, false);
    sending = on;
}

engine::Task vg_UserSupport::CheckTask() {
    vg_LoginProDataBase* d = vg_LoginProDataBase::Instance();
    // These exits come before Busy(true), so they cannot leave the loading sign on or the sending
    // flag set.
    if (!d || !DataBase || !DataBase->LocalUser) co_return;
    Busy(true);
    http::HttpResponse r;
    co_await AccountWeb::Post(d->GetUrl(URLType::Support),
                              AccountRequests::TicketCheck(*d, DataBase->LocalUser->NickName), &r);
    if (r.failed()) {
        world().log().Error("Error: " + AccountWeb::ErrorText(r));
    } else if (auto open = AccountAnswers::TicketCheck(r.body)) {
        ui::SetText(MessageText, open->Message);
        // An empty reply means that staff have not answered yet. The player can close the ticket
        // only once there is an answer.
        const bool answered = !open->Reply.empty();
        ui::SetText(ReplyText, answered ? open->Reply : kAwaitingReply);
        ui::Interactable(CloseButton, answered);
        // CloseTask sends this ID to say which ticket to close.
        PendingReplyID = open->ID;
        ui::Show(ReplyWindow, true);
    }
    Busy(false);
}

// Title and content are values because the task outlives Send. The content is used again after the
// wait, to show the player's own message.
engine::Task vg_UserSupport::SubmitTask(std::string title, std::string content) {
    vg_LoginProDataBase* d = vg_LoginProDataBase::Instance();
    if (!d || !DataBase || !DataBase->LocalUser) co_return;
    Busy(true);
    http::HttpResponse r;
    co_await AccountWeb::Post(
        d->GetUrl(URLType::Support),
        AccountRequests::TicketSubmit(*d, DataBase->LocalUser->NickName, title, content), &r);
    if (r.failed()) {
        world().log().Error("Error: " + AccountWeb::ErrorText(r));
    } else if (AccountAnswers::Contains(r.body, marker::Success)) {
        if (LoginPro) LoginPro->SetLogText("Summited!");
        ui::SetText(MessageText, content);
        ui::SetText(ReplyText, kAwaitingReply);
        // A ticket just sent has no reply, so it cannot be closed yet, matching the rule in
        // CheckTask.
        ui::Interactable(CloseButton, false);
        ui::Show(ReplyWindow, true);
    } else {
        world().log().Warning(r.body);
    }
    Busy(false);
}

engine::Task vg_UserSupport::CloseTask() {
    vg_LoginProDataBase* d = vg_LoginProDataBase::Instance();
    if (!d || !DataBase || !DataBase->LocalUser) co_return;
    Busy(true);
    http::HttpResponse r;
    co_await AccountWeb::Post(d->GetUrl(URLType::Support),
                              AccountRequests::TicketClose(*d, DataBase->LocalUser->NickName, PendingReplyID),
                              &r);
    if (r.failed()) {
        world().log().Error("Error: " + AccountWeb::ErrorText(r));
    } else if (AccountAnswers::Contains(r.body, marker::Success)) {
        if (LoginPro) LoginPro->SetLogText("Close ticket!");
        // The reply window goes away only on a confirmed close; after a failure the ticket stays
        // visible.
        ui::Show(ReplyWindow, false);
    } else {
        world().log().Warning(r.body);
    }
    Busy(false);
}

// Moves the window a step per frame towards x = 0 when shown or x = WindowSize when hidden. It
// starts from the current position, so a slide reversed halfway continues from there without a
// jump.
engine::Task vg_UserSupport::SlideTask(bool show) {
    if (!WindowTransform) co_return;
    const float target = show ? 0.0f : WindowSize;
    for (;;) {
        engine::Vector2 p = WindowTransform->anchoredPosition();
        const float step = ShowSpeed * 10 * world().time().deltaTime();
        // The min and max stop the step at the target: with target 0, x at 5 and a step of 8, the
        // result is max(0, -3) = 0.
        p.x = p.x < target ? std::min(target, p.x + step) : std::max(target, p.x - step);
        WindowTransform->setAnchoredPosition(p);
        // Exact comparison of floats works here because the clamp above assigns the target value
        // itself on arrival.
        if (p.x == target) co_return;
        co_await engine::NextFrame();
    }
}

void vg_UserSupport::Bind() {
    using S = vg_UserSupport;
    reflect::Register<S>("vg_UserSupport")
        .base<engine::Component>()
        .field("WindowSize", &S::WindowSize)
        .field("ShowSpeed", &S::ShowSpeed)
        .field("LoginBlock", &S::LoginBlock)
        .field("ReplyWindow", &S::ReplyWindow)
        .field("TitleInput", &S::TitleInput)
        .field("ContentInput", &S::ContentInput)
        .field("SummitButton", &S::SummitButton)
        .field("CloseButton", &S::CloseButton)
        .field("MessageText", &S::MessageText)
        .field("ReplyText", &S::ReplyText)
        .field("Loading", &S::Loading)
        .field("WindowTransform", &S::WindowTransform)
        .field("LoginPro", &S::LoginPro)
        .field("DataBase", &S::DataBase)
        .method("OnLogin", &S::OnLogin)
        .method("Send", &S::Send)
        .method("CheckTexts", &S::CheckTexts)
        .method("CloseTicket", &S::CloseTicket)
        .method("Show", &S::Show);
}

}  // namespace orva::game
