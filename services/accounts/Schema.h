// Schema.h -- the account store's tables, created and upgraded by numbered migrations at start-up.
#pragma once

#include <functional>
#include <string>

#include "services/accounts/Database.h"

namespace orva::accounts {

// Gets what a migration did to existing rows that an operator should know (empty: standard error).
using SchemaLog = std::function<void(const std::string& line)>;

// Applies every migration newer than the stored schema version, each in its own transaction.
// Returns the version now in the store. Throws DatabaseError.
int MigrateSchema(Database& db, const SchemaLog& log = {});
// The same, stopping at `version` (a store as an older release left it).
int MigrateSchemaTo(Database& db, int version, const SchemaLog& log = {});

}  // namespace orva::accounts
