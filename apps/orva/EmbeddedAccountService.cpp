// EmbeddedAccountService.cpp -- the account service in this process, for runs without a server.
#include "apps/orva/EmbeddedAccountService.h"

#include <cstdio>
#include <filesystem>

#include "apps/orva/AccountCalls.h"
#include "game/account/AccountRequests.h"
#include "game/account/vg_LoginProDataBase.h"
#include "services/accounts/Crypto.h"
#include "services/accounts/EmbeddedAccounts.h"

namespace orva::app {
namespace {

using URLType = game::vg_LoginProDataBase::URLType;

}  // namespace

// Defined here, where AccountServer is a complete type; the header only declares it, and
// unique_ptr needs the full type to delete it.
EmbeddedAccountService::EmbeddedAccountService() = default;

// The service goes first so that it no longer uses the store when the folder is deleted. dir_ is
// set only for a temporary store, so a keepIn folder is left alone.
EmbeddedAccountService::~EmbeddedAccountService() {
    server_.reset();
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
}

// Runs in a fixed order: choose the store, start the service, point the asset at it, then register
// and sign in each client. A failure after the start leaves server_ set, and the destructor cleans
// up.
bool EmbeddedAccountService::Start(int clients, std::string* error, const std::string& keepIn) {
    game::vg_LoginProDataBase* asset = game::vg_LoginProDataBase::Instance();
    if (!asset)
        return *error = "the web-service configuration \"LoginDataBasePro\" could not be loaded", false;
    std::string store = keepIn;
    if (store.empty()) {
        std::string tmpl = (std::filesystem::temp_directory_path() / "orva-sim-accounts-XXXXXX").string();
        // mkdtemp creates the folder and replaces the X's in tmpl itself, so tmpl holds the real
        // name afterwards.
        if (!::mkdtemp(tmpl.data())) return *error = "cannot make a temporary folder", false;
        store = dir_ = tmpl;
    }
    server_ = accounts::StartEmbeddedAccounts(asset->ToJson(), store, error, [](const std::string&) {});
    if (!server_) return false;
    // The port is known only once the service runs, and the requests below take their URLs from
    // this asset.
    asset->PhpHostPath = accounts::LoopbackHostPath(asset->PhpHostPath, server_->port());
    std::printf("accounts: embedded service on %s\n", asset->PhpHostPath.c_str());

    // A kept store already holds the sample accounts of an earlier run; only the named account matters.
    if (!keepIn.empty()) clients = 0;
    http::HttpClient client;
    // Accounts are named sim1, sim2 and so on, each with a random password that is used for the
    // sign-in and then dropped.
    for (int i = 1; i <= clients; ++i) {
        std::string name = "sim" + std::to_string(i), password = accounts::RandomAlnum(12);
        auto reg = SendAndWait(client, asset->GetUrl(URLType::Register),
                               game::AccountRequests::Registration(*asset, name, "Sim " + std::to_string(i),
                                                                   password, 0, "", "127.0.0.1"));
        if (!Registered(reg)) return *error = "registration of " + name + " failed", false;
        auto in =
            SendAndWait(client, asset->GetUrl(URLType::Login), game::AccountRequests::SignIn(name, password));
        // A timeout and a refused sign-in both end up as no user and give the same error.
        auto user = in ? game::AccountAnswers::SignIn(in->body, "127.0.0.1") : std::nullopt;
        if (!user) return *error = "sign-in of " + name + " failed", false;
        std::printf("accounts: client %d signed in as %s (id %d)\n", i, user->LoginName.c_str(), user->ID);
    }
    return true;
}

}  // namespace orva::app
