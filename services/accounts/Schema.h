// Schema.h -- the account store's tables, created and upgraded by numbered migrations at start-up.
#pragma once

#include "services/accounts/Database.h"

namespace orva::accounts {

// Applies every migration newer than the stored schema version, each in its own transaction.
// Returns the version now in the store. Throws DatabaseError.
int MigrateSchema(Database& db);

}  // namespace orva::accounts
