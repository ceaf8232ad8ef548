// SimAccount.cpp -- sign-in of the headless run's account.
#include "apps/orva/SimAccount.h"

#include "apps/orva/AccountCalls.h"
#include "engine/assets/PreferenceStore.h"
#include "engine/core/World.h"
#include "game/account/AccountRequests.h"
#include "game/account/AccountWeb.h"
#include "game/account/CredentialStore.h"
#include "game/account/vg_DataBase.h"
#include "game/account/vg_LoginProDataBase.h"
#include "services/accounts/Crypto.h"

namespace orva::app {
namespace {

using URLType = game::vg_LoginProDataBase::URLType;

// The store key of an account's password: the name "ann" is kept under "sim.account.ann".
std::string KeyOf(const std::string& name) {
    return "sim.account." + name;
}

}  // namespace

// An empty base is passed on as it is; joining it would give the relative path "sim-accounts" and
// put the store in the working directory.
std::filesystem::path SimAccount::Folder() {
    std::filesystem::path base = engine::UserDataDirectory("orva");
    return base.empty() ? base : base / "sim-accounts";
}

// password_ stays empty here; SignIn fills it, from the store or with a newly made one.
SimAccount::SimAccount(std::string name, std::string hostPath, std::string secret)
    : name_(std::move(name)), hostPath_(std::move(hostPath)), secret_(std::move(secret)) {}

std::string SimAccount::Describe(const game::LoginUserInfo& u) {
    return "kills " + std::to_string(u.Kills) + ", deaths " + std::to_string(u.Deaths) + ", score " +
           std::to_string(u.Score) + ", coins " + std::to_string(u.Coins) + ", play time " +
           std::to_string(u.PlayTime) + " s";
}

bool SimAccount::SignIn(engine::World& device, std::string* error) {
    // The scope makes the device's world current, so the Instance() calls and the web client below
    // are that device's.
    engine::World::Scope scope(device);
    game::vg_LoginProDataBase* asset = game::vg_LoginProDataBase::Instance();
    if (!asset) return *error = "the web-service configuration could not be loaded", false;
    asset->PhpHostPath = hostPath_;
    asset->SecretKey = secret_;
    game::CredentialStore store;
    store.Open(Folder());
    bool known = false;
    // A saved password means an earlier run registered the account. "Nothing saved" and "store
    // error" are told apart, because going on after an error would register the name again with a
    // new password.
    if (auto saved = store.Get(KeyOf(name_))) {
        password_ = *saved;
        known = true;
    } else if (!store.error().empty()) {
        return *error = store.error(), false;
    }
    http::HttpClient& web = game::AccountWeb::Client();
    if (!known) {
        password_ = accounts::RandomAlnum(16);
        auto reg = SendAndWait(web, asset->GetUrl(URLType::Register),
                               game::AccountRequests::Registration(*asset, name_, name_, password_, 0, "", ""));
        if (!Registered(reg))
            return *error = "registration of " + name_ + " failed" +
                            (reg ? ": " + game::AccountWeb::ErrorText(*reg) + " " + reg->body : std::string()),
                   false;
        // Saved only once the service has accepted the registration, so a refused one leaves no
        // password behind and the next run tries to register again.
        if (!store.Set(KeyOf(name_), password_)) return *error = store.error(), false;
        std::printf("account: registered %s\n", name_.c_str());
    }
    auto in = SendAndWait(web, asset->GetUrl(URLType::Login), game::AccountRequests::SignIn(name_, password_));
    auto user = in ? game::AccountAnswers::SignIn(in->body, "") : std::nullopt;
    if (!user)
        return *error = "sign-in of " + name_ + " failed" + (in ? ": " + in->body : std::string()) +
                        (known ? " (its password is kept in " + Folder().string() + ")" : std::string()),
               false;
    game::vg_DataBase* db = game::vg_DataBase::Instance();
    if (!db) return *error = "the device has no signed-in user object", false;
    db->OnLogin(*user);
    db->setCacheAccessToken(password_);
    std::printf("account: %s signed in (id %d)\n", user->LoginName.c_str(), user->ID);
    return true;
}

// Builds its own configuration and web client, so it needs no current world and does not touch the
// device's client. It signs in with password_, so SignIn has to succeed first. Unlike in SignIn,
// error may be null.
std::optional<game::LoginUserInfo> SimAccount::Totals(std::string* error) const {
    game::vg_LoginProDataBase asset;
    asset.PhpHostPath = hostPath_;
    asset.SecretKey = secret_;
    http::HttpClient client;
    auto in = SendAndWait(client, asset.GetUrl(URLType::Login), game::AccountRequests::SignIn(name_, password_));
    auto user = in ? game::AccountAnswers::SignIn(in->body, "") : std::nullopt;
    if (!user && error) *error = "the account could not be read back" + (in ? ": " + in->body : std::string());
    return user;
}

}  // namespace orva::app
