// Log.h -- three-level logging to pluggable sinks; each world has its own logger, plus a process one.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orva::engine {

enum class LogLevel { Info, Warning, Error };
const char* LogLevelName(LogLevel level);

class LogSink {
  public:
    virtual ~LogSink() = default;
    virtual void Write(LogLevel level, std::string_view source, std::string_view message) = 0;
};

// Writes "[level] source: message" lines to stderr.
class StderrSink : public LogSink {
  public:
    void Write(LogLevel level, std::string_view source, std::string_view message) override;
};

// Keeps every message, for tests to assert on.
class CaptureSink : public LogSink {
  public:
    struct Entry {
        LogLevel level;
        std::string message;
    };
    void Write(LogLevel level, std::string_view source, std::string_view message) override;
    const std::vector<Entry>& entries() const { return entries_; }
    bool Contains(std::string_view text, std::optional<LogLevel> level = std::nullopt) const;
    size_t Count(LogLevel level) const;
    void Clear() { entries_.clear(); }

  private:
    std::vector<Entry> entries_;
};

class Logger {
  public:
    explicit Logger(std::string source = {}) : source_(std::move(source)) {}
    void AddSink(std::shared_ptr<LogSink> sink);
    void RemoveSink(const LogSink* sink);
    void ClearSinks();
    void Write(LogLevel level, std::string_view message);
    void Info(std::string_view m) { Write(LogLevel::Info, m); }
    void Warning(std::string_view m) { Write(LogLevel::Warning, m); }
    void Error(std::string_view m) { Write(LogLevel::Error, m); }
    const std::string& source() const { return source_; }

    // Used when no world is current (start-up, tools); writes to stderr until told otherwise.
    static Logger& Process();

  private:
    std::string source_;
    std::vector<std::shared_ptr<LogSink>> sinks_;
};

// Logs to the current world's logger, or the process logger when no world is running.
namespace Log {
Logger& Current();
inline void Info(std::string_view m) {
    Current().Info(m);
}
inline void Warning(std::string_view m) {
    Current().Warning(m);
}
inline void Error(std::string_view m) {
    Current().Error(m);
}
}  // namespace Log

}  // namespace orva::engine
