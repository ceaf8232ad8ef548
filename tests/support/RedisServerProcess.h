// RedisServerProcess.h -- a private redis-server for tests: its own temporary folder, a free port on
// 127.0.0.1, no persistence; stopped (or killed, to play a crash) and started again on the same port.
#pragma once

#include <sys/types.h>

#include <string>

#include "tests/support/TempDir.h"

namespace orva::test {

class RedisServerProcess {
  public:
    RedisServerProcess() = default;
    ~RedisServerProcess();
    RedisServerProcess(const RedisServerProcess&) = delete;
    RedisServerProcess& operator=(const RedisServerProcess&) = delete;

    // The redis-server program, or empty when it is not installed.
    static std::string Binary();
    // What a test prints when it skips for lack of the program.
    static std::string MissingMessage();

    // Starts and waits until the server answers PING; false with `why` set otherwise.
    bool start(std::string* why, const std::string& password = "");
    void stop();                     // SIGTERM, then waits for the exit
    void kill();                     // SIGKILL, as a crash
    bool restart(std::string* why);  // again on the same port and password

    bool running() const { return pid_ > 0; }
    int port() const { return port_; }
    pid_t pid() const { return pid_; }
    std::string url() const { return "redis://127.0.0.1:" + std::to_string(port_); }
    std::string directory() const { return dir_.str(); }

  private:
    bool launch(std::string* why);
    bool answersPing() const;
    void waitExit();

    TempDir dir_{"orva-redis"};
    std::string password_;
    int port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace orva::test
