// AccountServer.h -- the account service on HTTP: routes "<basePath><script>.php" to AccountService.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "services/accounts/AccountMetrics.h"
#include "services/accounts/AccountService.h"
#include "services/accounts/AccountsConfig.h"
#include "services/accounts/Database.h"

namespace orva::accounts {

class SmtpSender;
class HttpServer;
class WorkerPool;
struct HttpRequest;
struct HttpResponse;

using LogSink = std::function<void(const std::string& line)>;

class AccountServer {
  public:
    // Takes the store; migrations run in start().
    AccountServer(std::unique_ptr<Database> db, AccountsConfig config, LogSink log = {});
    ~AccountServer();

    // Binds host:port (0 = any free port) and serves on its own threads. False with `error` set
    // when the store cannot be migrated or the port cannot be bound.
    bool start(const std::string& host, int port, std::string* error);
    // Stops accepting, lets requests in flight finish (their writes are committed before the
    // answer goes out), then returns.
    void stop();
    int port() const { return port_; }
    int connections() const;  // open HTTP connections now
    // The hashing queue and request latencies by script, in the Prometheus text format.
    void renderMetrics(std::string& out) const;
    AccountService& service() { return *service_; }
    Database& database() { return *db_; }

  private:
    void route(HttpRequest&& request, std::function<void(HttpResponse)> reply);
    void serve(ServiceRequest sr, const std::function<void(HttpResponse)>& reply);
    std::string clientAddress(const HttpRequest& request) const;

    std::unique_ptr<Database> db_;
    AccountsConfig config_;
    LogSink log_;
    std::unique_ptr<AccountService> service_;
    std::unique_ptr<SmtpSender> smtp_;
    std::unique_ptr<WorkerPool> workers_, hashWorkers_;
    std::unique_ptr<HttpServer> http_;
    std::map<std::string, Script> byPath_;
    AccountMetrics metrics_;
    int port_ = 0;
};

}  // namespace orva::accounts
