/*
 * Keeps the signed-in account in memory and sends its statistics, coins, play time and ban
 * requests to the web service. OnLogin stores the user and may start a periodic ban check; public
 * calls then test for a signed-in user and start a task that posts a form and reads the answer.
 * LocalUser is shared by these tasks and SignOut clears it, so code that runs after an await has
 * to check it again. Listeners hear of confirmed changes through the update event, and of a
 * sign-out through its own event.
 */
#include "game/account/vg_DataBase.h"

#include <cmath>

#include "engine/assets/SceneManager.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/reflect/Registry.h"
#include "game/account/AccountRequests.h"
#include "game/account/AccountWeb.h"
#include "game/account/CredentialStore.h"
#include "game/account/vg_DataBaseUtils.h"
#include "game/account/vg_LoginProDataBase.h"
#include "game/core/vg_GameData.h"
#include "net/AsciiCase.h"

namespace orva::game {

namespace marker = net::account::marker;

namespace {

using URLType = vg_LoginProDataBase::URLType;
using AccountAnswers::Contains;

// Kept per world rather than in the component, so handlers can subscribe before the object exists.
struct DataBaseStatics {
    engine::Handle<vg_DataBase> instance;
    Event<const LoginUserInfo&> onUpdateData;
    Event<const std::string&> onSignedOut;
};

DataBaseStatics& Statics() {
    return engine::WorldStatic<DataBaseStatics>::Get();
}

// Counts a request of the object from start to answer, also when its task is stopped.
struct Pending {
    explicit Pending(int& n) : n_(n) { ++n_; }
    ~Pending() { --n_; }
    int& n_;
};

}  // namespace

Event<const LoginUserInfo&>& vg_DataBase::OnUpdateData() {
    return Statics().onUpdateData;
}

Event<const std::string&>& vg_DataBase::OnSignedOut() {
    return Statics().onSignedOut;
}

// Searches the world only while no instance is remembered, and gives null when there is no world
// or no such object.
vg_DataBase* vg_DataBase::Instance() {
    auto& s = Statics();
    if (!s.instance) {
        engine::World* w = engine::World::Current();
        if (w) s.instance = w->FindObjectOfType<vg_DataBase>(true);
    }
    return s.instance.get();
}

vg_DataBase* vg_DataBase::CreateGuest(engine::World& world) {
    // Instance and Statics work on the current world, so the given world is made current for the
    // length of this call.
    engine::World::Scope scope(world);
    // An existing object is returned unchanged; it is not turned into a guest.
    if (vg_DataBase* existing = Instance()) return existing;
    auto* db = world.CreateGameObject("DataBase")->AddComponent<vg_DataBase>();
    db->setIsGuest(true);
    Statics().instance = db;
    return db;
}

vg_LoginProDataBase* vg_DataBase::Data() const {
    return vg_LoginProDataBase::Instance();
}

void vg_DataBase::Awake() {
    world().DontDestroyOnLoad(gameObject());
    // The first object to wake stays the instance; a later one does not take its place.
    if (!Statics().instance) Statics().instance = this;
}

void vg_DataBase::OnLogin(const LoginUserInfo& info) {
    isLogged_ = true;
    isGuest_ = false;
    // A copy of its own, so later changes to the totals do not touch the caller's record.
    LocalUser = std::make_unique<LoginUserInfo>(info);
    vg_LoginProDataBase* d = Data();
    if (d && d->BanComprobationInMid) {
        // A second sign-in replaces the running loop, so two never poll side by side.
        if (IsTaskRunning(banLoop_)) StopTask(banLoop_);
        // The interval is at least one second: a CheckBanEach of 0 or less gives 1, so the loop
        // cannot spin without waiting.
        banLoop_ = StartTask(BanCheckLoop(static_cast<float>(std::max(1, d->CheckBanEach))));
    }
    RegisterStaff(info);
}

// Adds an admin or moderator to the game team list and makes that entry the current one. Without
// game data nothing happens.
void vg_DataBase::RegisterStaff(const LoginUserInfo& info) {
    using S = LoginUserInfo::Status;
    if (info.UserStatus != S::Admin && info.UserStatus != S::Moderator) return;
    vg_GameData* g = vg_GameData::Instance();
    if (!g) return;
    // The nickname is the key here, so signing in again adds no second entry; the current team
    // user is then left alone too.
    for (const auto& t : g->GameTeam)
        if (t.UserName == info.NickName) return;
    GameTeamInfo t;
    t.UserName = info.NickName;
    t.m_Role = info.UserStatus == S::Admin ? Role::Admin : Role::Moderator;
    t.m_Color = info.UserStatus == S::Admin ? engine::Color(1, 0, 0, 1) : engine::Color(0, 0, 1, 1);
    g->SetCurrentTeamUser(g->AddTeamUser(t));
}

void vg_DataBase::RecordTime() {
    StartPlayTime = world().time().time();
    world().log().Info("Start track play time on : " + std::to_string(StartPlayTime));
}

void vg_DataBase::StopAndSaveTime() {
    // A start of 0 or less means that RecordTime has not marked a start, so there is no span to
    // send.
    if (!isSignedIn() || StartPlayTime <= 0) return;
    // Part seconds are dropped: a start at 12.5 and an end at 75.2 give 62.
    int seconds = static_cast<int>(std::floor(world().time().time() - StartPlayTime));
    StartTask(PlayTimeTask(seconds));
}

void vg_DataBase::SaveData(int score, int kills, int deaths) {
    if (!isSignedIn()) return;
    // The totals grow in memory before the request, so they are kept even if it fails and go out
    // with a later save.
    LocalUser->SetNewData(score, kills, deaths);
    SaveData();
}

void vg_DataBase::SaveData() {
    if (!isSignedIn()) return;
    StartTask(SaveTask());
}

void vg_DataBase::SaveNewCoins(int newCoins) {
    if (newCoins <= 0 || !isSignedIn()) return;
    // With 100 coins and 25 new ones the task gets 125. LocalUser keeps 100 until the service
    // confirms.
    StartTask(CoinsTask(LocalUser->Coins + newCoins));
}

bool vg_DataBase::SubtractCoins(int coins) {
    if (!isSignedIn()) return false;
    int balance = LocalUser->Coins - coins;
    if (balance <= 0) {
        world().log().Warning("User wallet can't be negative, coins will not be saved!.");
        return false;
    }
    // The result true means that the request was started, not that the service stored the new
    // balance.
    StartTask(CoinsTask(balance));
    return true;
}

// Takes the complete new balance, not an amount to add.
void vg_DataBase::SavenAllCoins(int Coins) {
    if (!isSignedIn()) return;
    StartTask(CoinsTask(Coins));
}

void vg_DataBase::BanComprobation() {
    if (!isSignedIn()) return;
    StartTask(BanCheckTask());
}

void vg_DataBase::BanLocalUser(const std::string& reason) {
    if (!isSignedIn()) return;
    StartTask(SelfBanTask(reason));
}

void vg_DataBase::FireUpdateData() {
    if (LocalUser && OnUpdateData().HasHandlers()) OnUpdateData().Invoke(*LocalUser);
}

std::string vg_DataBase::GetUserToken() const {
    vg_LoginProDataBase* d = Data();
    return d ? AccountRequests::RequestHash(*d, "") : std::string();
}

// Ends the session in memory and forgets the stored password. The user is cleared before the event
// fires, so handlers already see the signed-out state.
void vg_DataBase::SignOut(const std::string& why) {
    if (IsTaskRunning(banLoop_)) StopTask(banLoop_);
    isLogged_ = false;
    LocalUser.reset();
    cacheAccessToken_.clear();
    // A banned account must not sign itself in again at the next start.
    CredentialStore& store = CredentialStore::Current();
    // Delete runs only when Get finds an entry, so a missing or refused store is not logged as an
    // error.
    if (store.Get("pass") && !store.Delete("pass")) world().log().Error("Credential store: " + store.error());
    world().log().Warning("Signed out: " + why);
    if (OnSignedOut().HasHandlers()) OnSignedOut().Invoke(why);
}

// Sends the form until an answer comes or the retries run out. Only transport errors are repeated;
// an HTTP error status goes back to the caller at once. Use it only for requests that may arrive
// twice without harm.
engine::Task vg_DataBase::PostWithRetry(int script, http::HttpForm form, http::HttpResponse* out) {
    for (int attempt = 0;; ++attempt) {
        // The address is read again each time: a changed service address applies to the retry.
        vg_LoginProDataBase* d = Data();
        // Without the service asset the task ends and leaves out as it was.
        if (!d) co_return;
        co_await AccountWeb::Post(d->GetUrl(static_cast<URLType>(script)), form, out);
        // TransportRetries counts the extra tries: a value of 2 allows three posts in all.
        if (!out->transportError || attempt >= TransportRetries) co_return;
        world().log().Warning("Web request failed (" + AccountWeb::ErrorText(*out) + "), sending again");
        // The pause grows with each try: RetryDelay after the first failure, twice that after the
        // second. It runs on real time, so a changed game time scale does not affect it.
        co_await engine::WaitForSecondsRealtime(RetryDelay * static_cast<float>(attempt + 1));
    }
}

// Sends the totals of LocalUser, which the caller has checked. One save runs at a time.
engine::Task vg_DataBase::SaveTask() {
    if (isSavingData) co_return;  // the totals added in memory go out with the next save
    vg_LoginProDataBase* d = Data();
    if (!d) co_return;
    Pending p(pending_);
    isSavingData = true;
    http::HttpResponse r;
    // The form is built before the wait, so matches added while the request runs are not part of
    // it.
    co_await PostWithRetry(static_cast<int>(URLType::DataBase), AccountRequests::StatisticsSave(*d, *LocalUser), &r);
    if (r.failed())
        world().log().Error("Error: " + AccountWeb::ErrorText(r));
    else if (Contains(r.body, marker::Success)) {
        world().log().Info("User data save!");
        FireUpdateData();
    } else {
        world().log().Warning(r.body);
    }
    isSavingData = false;
}

// Asks the service to store the balance and changes the local one only after it confirms, so a
// failed request leaves Coins as it was.
engine::Task vg_DataBase::CoinsTask(int balance) {
    vg_LoginProDataBase* d = Data();
    if (!d || !LocalUser) co_return;
    Pending p(pending_);
    http::HttpResponse r;
    co_await PostWithRetry(static_cast<int>(URLType::DataBase), AccountRequests::Coins(*d, *LocalUser, balance), &r);
    if (r.failed()) {
        world().log().Error("Error: " + AccountWeb::ErrorText(r));
    } else if (Contains(r.body, marker::Saved) && LocalUser) {
        // The condition above checks LocalUser again because a sign-out during the wait clears it.
        LocalUser->Coins = balance;
        world().log().Info("Player coins store successfully!");
        FireUpdateData();
    } else {
        world().log().Warning(r.body);
    }
}

// Adds the seconds to the local total only after the service reports them saved, which keeps both
// counts in step.
engine::Task vg_DataBase::PlayTimeTask(int seconds) {
    vg_LoginProDataBase* d = Data();
    if (!d || !LocalUser) co_return;
    Pending p(pending_);
    http::HttpResponse r;
    // Play time is added on the service, so a request that may have arrived is not sent twice.
    co_await AccountWeb::Post(d->GetUrl(URLType::DataBase),
                              AccountRequests::PlayTime(*d, LocalUser->LoginName, seconds), &r);
    if (r.failed()) {
        world().log().Error("Error: " + AccountWeb::ErrorText(r));
        co_return;
    }
    world().log().Info(r.body);
    if (Contains(r.body, marker::PlayTimeSaved) && LocalUser) {
        LocalUser->PlayTime += seconds;
        world().log().Info("Save Time: " + std::to_string(seconds) +
                           " Total Play Time: " + vg_DataBaseUtils::TimeFormat(float(LocalUser->PlayTime)));
        FireUpdateData();
    }
}

// Waits before each check, so the first request goes out one full interval after sign-in. The loop
// ends on sign-out, a missing service asset, a failed request or a ban.
engine::Task vg_DataBase::BanCheckLoop(float every) {
    for (;;) {
        co_await engine::WaitForSecondsRealtime(every);
        if (!isSignedIn()) co_return;
        vg_LoginProDataBase* d = Data();
        if (!d) co_return;
        http::HttpResponse r;
        co_await AccountWeb::Post(d->GetUrl(URLType::BanList), AccountRequests::BanStatus(LocalUser->LoginName),
                                  &r);
        if (r.failed()) {
            world().log().Error("Error: " + AccountWeb::ErrorText(r));
            co_return;  // the repetition stops for good
        }
        if (Contains(r.body, marker::Banned)) {
            world().log().Warning("You're banned");
            // Signing out comes before the level change, so the new scene starts without the
            // banned account.
            SignOut("the account is banned");
            vg_DataBaseUtils::LoadLevel(0);
            co_return;
        }
    }
}

// Makes one check on demand, with the same outcome for a banned account as the loop.
engine::Task vg_DataBase::BanCheckTask() {
    vg_LoginProDataBase* d = Data();
    if (!d || !LocalUser) co_return;
    http::HttpResponse r;
    co_await AccountWeb::Post(d->GetUrl(URLType::BanList), AccountRequests::BanStatus(LocalUser->LoginName), &r);
    if (r.failed()) {
        world().log().Error("Error: " + AccountWeb::ErrorText(r));
        // A failed request here also ends the periodic check, just as a failure inside the loop
        // does.
        if (IsTaskRunning(banLoop_)) StopTask(banLoop_);
    } else if (Contains(r.body, marker::Banned)) {
        world().log().Warning("You're banned");
        SignOut("the account is banned");
        vg_DataBaseUtils::LoadLevel(0);
    }
}

// The reason is taken by value because the task outlives the call that started it, and with it the
// caller's string.
engine::Task vg_DataBase::SelfBanTask(std::string reason) {
    vg_LoginProDataBase* d = Data();
    if (!d || !LocalUser) co_return;
    http::HttpResponse r;
    // The account acts on itself: its own name and the cached token fill the acting fields. Both
    // are copied before the wait, so a sign-out cannot pull them away.
    ActingAccount self{LocalUser->LoginName, cacheAccessToken_};
    co_await AccountWeb::Post(d->GetUrl(URLType::Ban),
                              AccountRequests::Ban(*d, LocalUser->LoginName, reason, LocalUser->IP, self), &r);
    if (r.failed())
        world().log().Error("Error: " + AccountWeb::ErrorText(r));
    else if (Contains(r.body, marker::Success)) {
        world().log().Info("Banned");
        FireUpdateData();
    } else {
        world().log().Warning(r.body);
    }
    // Level 0 is loaded whatever the answer was, also after a failed request.
    vg_DataBaseUtils::LoadLevel(0);
}

void vg_DataBase::Bind() {
    // The names are plain strings, so renaming a member does not rename its registry entry.
    // SaveData and SubtractCoins are not registered and can be reached only from C++.
    reflect::Register<vg_DataBase>("vg_DataBase")
        .base<engine::Component>()
        .field("StartPlayTime", &vg_DataBase::StartPlayTime)
        .field("isSavingData", &vg_DataBase::isSavingData)
        .field("TransportRetries", &vg_DataBase::TransportRetries)
        .field("RetryDelay", &vg_DataBase::RetryDelay)
        .method("RecordTime", &vg_DataBase::RecordTime)
        .method("StopAndSaveTime", &vg_DataBase::StopAndSaveTime)
        .method("SaveNewCoins", &vg_DataBase::SaveNewCoins)
        .method("SavenAllCoins", &vg_DataBase::SavenAllCoins)
        .method("BanComprobation", &vg_DataBase::BanComprobation)
        .method("BanLocalUser", &vg_DataBase::BanLocalUser)
        .method("FireUpdateData", &vg_DataBase::FireUpdateData);
}

}  // namespace orva::game
