// EmbeddedAccountService.h -- the account service run inside `orva sim` and `orva play`: started on
// loopback, the world's LoginDataBasePro asset pointed at it, and one account per simulated client signed in.
#pragma once

#include <memory>
#include <string>

namespace orva::accounts {
class AccountServer;
}

namespace orva::app {

class EmbeddedAccountService {
  public:
    EmbeddedAccountService();
    ~EmbeddedAccountService();  // stops the service and removes its temporary store
    // Needs the current world (for its asset). False with `error` set when anything fails. With
    // keepIn the store lives in that folder and survives the run (accounts of `orva sim --account`).
    bool Start(int clients, std::string* error, const std::string& keepIn = {});

  private:
    std::string dir_;
    std::unique_ptr<accounts::AccountServer> server_;
};

}  // namespace orva::app
