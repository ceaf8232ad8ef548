/*
 * Passes each message from a Logger to its sinks in the order they were added, tagged with the
 * logger's source name. Log::Current picks the logger: the current world's, or a process-wide one
 * that starts with a stderr sink.
 */
#include "engine/core/Log.h"

#include <algorithm>
#include <cstdio>

#include "engine/core/World.h"

namespace orva::engine {

const char* LogLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Info:
            return "info";
        case LogLevel::Warning:
            return "warning";
        case LogLevel::Error:
            return "error";
    }
    // Reached only by a value cast from outside the enum.
    return "?";
}

// Views need not end in a null character, so their lengths are passed explicitly. An empty source
// also drops the ": " separator.
void StderrSink::Write(LogLevel level, std::string_view source, std::string_view message) {
    std::fprintf(stderr, "[%s] %.*s%s%.*s\n", LogLevelName(level), static_cast<int>(source.size()),
                 source.data(), source.empty() ? "" : ": ", static_cast<int>(message.size()), message.data());
}

void CaptureSink::Write(LogLevel level, std::string_view, std::string_view message) {
    entries_.push_back({level, std::string(message)});
}

// Without a level, entries of every level are searched; an empty text matches any entry.
bool CaptureSink::Contains(std::string_view text, std::optional<LogLevel> level) const {
    return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) {
        return (!level || e.level == *level) && e.message.find(text) != std::string::npos;
    });
}

size_t CaptureSink::Count(LogLevel level) const {
    return std::count_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.level == level; });
}

void Logger::AddSink(std::shared_ptr<LogSink> sink) {
    sinks_.push_back(std::move(sink));
}

// Matches by address and removes every registration of that sink, so one added twice goes
// completely.
void Logger::RemoveSink(const LogSink* sink) {
    sinks_.erase(std::remove_if(sinks_.begin(), sinks_.end(), [&](auto& s) { return s.get() == sink; }),
                 sinks_.end());
}

void Logger::ClearSinks() {
    sinks_.clear();
}

void Logger::Write(LogLevel level, std::string_view message) {
    // Indexing stays valid if a sink adds another while writing; the new one then receives this
    // message too.
    for (size_t i = 0; i < sinks_.size(); ++i) sinks_[i]->Write(level, source_, message);
}

Logger& Logger::Process() {
    // Created once on first use and never deleted, so logging still works while other statics are
    // being destroyed.
    static Logger* logger = [] {
        auto* l = new Logger("orva");
        l->AddSink(std::make_shared<StderrSink>());
        return l;
    }();
    return *logger;
}

Logger& Log::Current() {
    World* w = World::Current();
    return w ? w->log() : Logger::Process();
}

}  // namespace orva::engine
