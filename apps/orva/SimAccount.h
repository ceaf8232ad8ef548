// SimAccount.h -- the account of `orva sim --account NAME`: registered on the first run, signed in on
// the first device through that device's own web client (so its session cookie rides with every save),
// and its totals read back from the service before and after the match.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "game/account/LoginUserInfo.h"

namespace orva::engine {
class World;
}

namespace orva::app {

class SimAccount {
  public:
    // The folder that keeps the embedded service's store and the account's password between runs:
    // <user data>/orva/sim-accounts; empty when there is no home folder.
    static std::filesystem::path Folder();

    // hostPath and secret: where the current run's account service answers.
    SimAccount(std::string name, std::string hostPath, std::string secret);

    // In the device world: signs in, registering the account first when the service does not know it.
    // The device's signed-in user object gets the account. False with `error` set.
    bool SignIn(engine::World& device, std::string* error);
    // The account as the service has it now (a fresh sign-in of its own).
    std::optional<game::LoginUserInfo> Totals(std::string* error) const;

    static std::string Describe(const game::LoginUserInfo& u);

  private:
    std::string name_, hostPath_, secret_, password_;
};

}  // namespace orva::app
