// AccountDefaults.h -- where the account service listens unless told otherwise; shared by orva-server
// and by the clients that find it from a server's host name.
#pragma once

#include <cstdint>

namespace orva::accounts {

inline constexpr uint16_t kDefaultAccountsPort = 8080;  // TCP

}  // namespace orva::accounts
