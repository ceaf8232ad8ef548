// PostgresServerProcess.h -- a throw-away PostgreSQL server in a temporary folder, for tests of the
// services that keep their data there.
#pragma once

#include <optional>
#include <string>

namespace orva::test {

// One server for the whole test binary, started on first use; nullopt (with the reason) when the
// programs are missing or it cannot start. Each call hands out the connection string of a fresh
// database.
std::optional<std::string> FreshPostgresDatabase(std::string* whyNot);

}  // namespace orva::test
