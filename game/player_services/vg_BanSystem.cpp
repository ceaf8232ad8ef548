/*
 * Checks the player against the service's ban list when the login scene starts. Start leads
 * through GetBanList to FetchTask, which fills BanList and calls CheckBan; that compares the
 * device's address and either shows the ban screen through OnBan or enables the guest button.
 * CheckBanAccount searches the same list by account name, so it can only find a ban once the list
 * has arrived.
 */
#include "game/player_services/vg_BanSystem.h"

#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "game/account/AccountUi.h"
#include "game/account/AccountWeb.h"
#include "game/account/vg_LoginPro.h"
#include "game/account/vg_LoginProDataBase.h"
#include "game/core/TextFormat.h"
#include "game/core/vg_GameData.h"

namespace orva::game {

namespace marker = net::account::marker;

void vg_BanSystem::Start() {
    if (!Login) Login = world().FindObjectOfType<vg_LoginPro>(true);
    vg_LoginProDataBase* d = vg_LoginProDataBase::Instance();
    if (d && d->DetectBan) {
        ui::Show(CheckingBanUI, true);
        GetBanList();
    } else {
        // Without ban detection nothing is checked, so nothing holds guest play back.
        EnableGuest();
    }
    // Only an object with a parent has siblings to be ordered among, hence the second check.
    if (BannedUI && BannedUI->transform()->parent()) BannedUI->transform()->SetAsLastSibling();
}

// A call during a running fetch is dropped, so the same answer is not appended to BanList by two
// tasks at once.
void vg_BanSystem::GetBanList() {
    if (isFetching) return;
    StartTask(FetchTask());
}

// Guest play is enabled only by an answer that was understood: a list without this address, or the
// marker for an empty list. A transport error or an unknown answer is logged and leaves the guest
// button as it was.
engine::Task vg_BanSystem::FetchTask() {
    isFetching = true;
    co_await engine::WaitForSeconds(1);
    vg_LoginProDataBase* d = vg_LoginProDataBase::Instance();
    if (d) {
        http::HttpResponse r;
        co_await AccountWeb::Post(d->GetUrl(vg_LoginProDataBase::URLType::BanList), AccountRequests::BanList(), &r);
        if (r.transportError) {
            world().log().Error("Error: " + AccountWeb::ErrorText(r));
        } else if (auto list = AccountAnswers::BanList(r.body)) {
            for (auto& b : *list) BanList.push_back(std::move(b));
            CheckBan();
        } else if (AccountAnswers::Contains(r.body, marker::BanListEmpty)) {
            world().log().Info("Don't have banned users.");
            EnableGuest();
        } else {
            world().log().Warning(r.body);
        }
    }
    // The checking screen stays up until the game data is loaded too. This part also runs after a
    // failed request, so the screen does not stay up because of one.
    if (!vg_GameData::isDataCached()) co_await vg_GameData::AsyncLoadData();
    ui::Show(CheckingBanUI, false);
    isFetching = false;
}

void vg_BanSystem::EnableGuest() {
    if (Login) ui::Interactable(Login->GuestButton, true);
}

void vg_BanSystem::CheckBan() {
    bool matched = false;
    // An empty address is never compared; otherwise it would match entries stored without an IP.
    const std::string ip = Login ? Login->currentIP : std::string();
    // The loop does not stop at a match. With matches at 2 and 5, OnBan runs twice and the text of
    // entry 5 remains.
    for (size_t i = 0; i < BanList.size(); ++i)
        if (!ip.empty() && BanList[i].IP == ip) {
            OnBan(static_cast<int>(i));
            matched = true;
        }
    if (!matched) EnableGuest();
}

// Unlike CheckBan, this stops at the first match and tells the caller; true means that the ban
// screen has already been filled and shown.
bool vg_BanSystem::CheckBanAccount(const std::string& username) {
    for (size_t i = 0; i < BanList.size(); ++i)
        if (BanList[i].User == username) {
            world().log().Warning("Ban detected!");
            OnBan(static_cast<int>(i));
            return true;
        }
    return false;
}

// The id is an index into BanList, not an account number. The sign is tested before the cast,
// since a negative value would turn into a huge size_t.
void vg_BanSystem::OnBan(int id) {
    if (id < 0 || static_cast<size_t>(id) >= BanList.size()) return;
    const BanUserInfo& b = BanList[static_cast<size_t>(id)];
    ui::SetText(BannedText,
                Format("You has been permanently <b>banned</b> from the game due {0} by {1}.", b.Reason, b.BannedBy));
    ui::Show(BannedUI, true);
}

void vg_BanSystem::Bind() {
    using B = vg_BanSystem;
    // BanList and isFetching are not registered; they are filled and changed while the scene runs.
    reflect::Register<B>("vg_BanSystem")
        .base<engine::Component>()
        .field("CheckingBanUI", &B::CheckingBanUI)
        .field("BannedUI", &B::BannedUI)
        .field("BannedText", &B::BannedText)
        .field("Login", &B::Login)
        .method("CheckBanAccount", &B::CheckBanAccount)
        .method("CheckBan", &B::CheckBan)
        .method("OnBan", &B::OnBan)
        .method("GetBanList", &B::GetBanList);
}

}  // namespace orva::game
