// Log.h -- the log sink type the wire layer, the relay and the client report through.
#pragma once

#include <functional>
#include <string>

namespace orva::net {

enum class LogLevel { Info, Warning, Error };
using LogSink = std::function<void(LogLevel, const std::string&)>;

}  // namespace orva::net
