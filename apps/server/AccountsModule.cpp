// AccountsModule.cpp -- runs the account web service inside orva-server.
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "apps/server/ServerConfig.h"
#include "apps/server/ServerOptions.h"
#include "services/accounts/AccountServer.h"
#include "services/accounts/AccountStore.h"
#include "services/accounts/Crypto.h"
#include "services/accounts/Outbox.h"
#include "services/accounts/Schema.h"

namespace orva::server {
namespace {

// An explicit database URL wins over the SQLite path. The module and the operator commands both
// come through here, so with the same options they open the same database.
std::string DatabaseUrl(const ServerOptions& o) {
    return o.databaseUrl.empty() ? "sqlite:" + o.sqlitePathOr("orva.db") : o.databaseUrl;
}

// The secret comes from the config; a data folder written by an earlier version may hold one in
// accounts-secret; otherwise it is the public default that the shipped client uses.
bool ResolveSecret(const ServerOptions& o, std::string& secret, std::string* error) {
    if (secret.empty()) {
        std::filesystem::path file = std::filesystem::path(o.dataDir) / "accounts-secret";
        std::ifstream in(file);
        // Only the first line of the file counts. A file that is missing or unreadable, or whose
        // first line is empty, leads to the default below.
        if (in && std::getline(in, secret) && !secret.empty()) {
            std::printf("accounts: using the request-hash secret in %s\n", file.string().c_str());
        } else {
            secret = kPublicDefaultSecret;
        }
    }
    // Checked after the source is settled, so the rule covers a secret from the config and one
    // from the file alike: 15 characters stop the start, 16 pass. The comma expression fills in
    // the error and returns false.
    if (secret.size() < 16) return *error = "accounts.secret must be at least 16 characters", false;
    // Compares the value, not where it came from, so a config that spells out the default gets the
    // message too. It does not stop the start.
    if (secret == kPublicDefaultSecret)
        std::printf(
            "accounts: warning: the request-hash secret is the public default that ships with the client, so "
            "anyone can sign requests; set the same private value in \"accounts\": {\"secret\"} of %s and in "
            "the "
            "client's settings\n",
            o.loadedConfigPath.empty() ? "the config" : o.loadedConfigPath.c_str());
    return true;
}

// Works on a copy of the config section, so rewriting the asset path leaves the options as they
// were. The order matters: the path is fixed before FromJson reads the section, and the secret is
// resolved afterwards because FromJson fills config.secret.
bool BuildConfig(const ServerOptions& o, accounts::AccountsConfig& config, std::string* error) {
    nlohmann::json section = o.section("accounts");
    // An empty clientAsset means none; relative paths are taken from the data folder.
    if (section.contains("clientAsset") && section["clientAsset"].is_string()) {
        // Only a string is rewritten here; a value of another type goes to FromJson unchanged.
        std::string asset = section["clientAsset"].get<std::string>();
        if (asset.empty())
            section.erase("clientAsset");
        else
            section["clientAsset"] = DataPath(o, asset);
    }
    if (!accounts::AccountsConfig::FromJson(section, o.dataDir, config, error)) return false;
    return ResolveSecret(o, config.secret, error);
}

// Runs the account server through the module interface. The module keeps its own copy of the
// options, so the caller's object may go away after construction. server_ is null before start()
// gets as far as creating it and again after stop(), and both stop() and metrics() allow for that.
class AccountsModule : public ServerModule {
  public:
    explicit AccountsModule(const ServerOptions& o) : options_(o) {}
    const char* name() const override { return "accounts"; }

    bool start(std::string* error) override {
        accounts::AccountsConfig config;
        if (!BuildConfig(options_, config, error)) return false;
        std::unique_ptr<accounts::Database> db;
        // Opening the database reports failure by throwing, while a module reports it by returning
        // false with an error text, so the exception is translated here.
        try {
            db = accounts::OpenDatabase(DatabaseUrl(options_), 4, config.fullSync);
        } catch (const std::exception& e) {
            return *error = e.what(), false;
        }
        // Ownership of the database passes to the server. server_ is set before its start() is
        // tried, so stop() can still clean up after a failed start.
        server_ = std::make_unique<accounts::AccountServer>(std::move(db), config);
        return server_->start(options_.bindHost, options_.httpPort, error);
    }

    void stop() override {
        // The server is stopped before it is destroyed. The null check makes a call without a
        // start, or a second call, harmless.
        if (server_) server_->stop();
        server_.reset();  // closes the store after the last answered write
    }

    void metrics(std::string& out) const override {
        if (!server_) return;
        // Written in the Prometheus text format, where each line must end in a newline; without
        // the last one, the server's own metrics would run into this value.
        out +=
            "# HELP orva_accounts_connections Open HTTP connections of the account service.\n"
            "# TYPE orva_accounts_connections gauge\norva_accounts_connections " +
            std::to_string(server_->connections()) + "\n";
        server_->renderMetrics(out);
    }

  private:
    ServerOptions options_;
    std::unique_ptr<accounts::AccountServer> server_;
};

int PrintOutbox(const ServerOptions& o, bool all) {
    try {
        auto db = accounts::OpenDatabase(DatabaseUrl(o), 1);
        // Run before the query so that the tables exist even when the server has not yet used this
        // database. An empty outbox still counts as success and returns 0.
        accounts::MigrateSchema(*db);
        auto mails = accounts::ListMails(*db, all);
        if (mails.empty()) std::printf("outbox: no %smails\n", all ? "" : "unsent ");
        for (const auto& m : mails) {
            std::printf("--- mail %lld%s\nTo: %s\nSubject: %s\n\n%s\n", static_cast<long long>(m.id),
                        m.sent ? " (sent)" : "", m.recipient.c_str(), m.subject.c_str(), m.body.c_str());
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
}

// Staff accounts start as normal accounts; an operator promotes the first administrator here.
int SetStatus(const ServerOptions& o, const std::string& name, const std::string& status) {
    // Exactly one digit from 0 to 3 is accepted, so "", "4" and "10" are refused with code 2
    // before the database is opened.
    if (status.size() != 1 || status[0] < '0' || status[0] > '3') {
        std::fprintf(stderr, "status must be 0 (normal), 1 (admin), 2 (moderator) or 3 (banned)\n");
        return 2;
    }
    try {
        auto db = accounts::OpenDatabase(DatabaseUrl(o), 1);
        accounts::MigrateSchema(*db);
        auto store = accounts::MakeSqlAccountStore(*db);
        auto tx = store->Begin();
        // The character becomes its number: '2' - '0' is 2. An unknown name gives false, which
        // leads to the second message and exit code 1.
        bool found = tx->SetStatusByName(name, status[0] - '0');
        tx->Commit();
        // Both format strings receive the same two arguments; the one for a missing account uses
        // only the name, and printf ignores the surplus.
        std::printf(found ? "status of %s is now %s\n" : "no account named %s\n", name.c_str(),
                    status.c_str());
        return found ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
}

}  // namespace

std::unique_ptr<ServerModule> MakeAccountsModule(const ServerOptions& options) {
    return std::make_unique<AccountsModule>(options);
}

// args starts after the word "accounts". set-status needs exactly its two values; anything that
// matches neither command prints the usage and returns 2.
int RunAccountsCommand(const ServerOptions& options, const std::vector<std::string>& args) {
    if (!args.empty() && args[0] == "outbox") {
        bool all = args.size() > 1 && args[1] == "--all";
        return PrintOutbox(options, all);
    }
    if (args.size() == 3 && args[0] == "set-status") return SetStatus(options, args[1], args[2]);
    std::fprintf(
        stderr,
        "usage: orva-server accounts outbox [--all]          print queued mails (verification links, reset "
        "keys)\n"
        "       orva-server accounts set-status NAME STATUS  0 normal, 1 admin, 2 moderator, 3 banned\n");
    return 2;
}

}  // namespace orva::server
