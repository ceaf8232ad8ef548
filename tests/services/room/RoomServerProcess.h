// RoomServerProcess.h -- orva-server (or another program) as a child process, its output collected for the
// test to read.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/Wait.h"

namespace orva::test {

class ServerProcess {
  public:
    // `program` defaults to the build's orva-server.
    bool start(std::vector<std::string> args, std::string program = "") {
        int fds[2];
        if (pipe(fds) != 0) return false;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(fds[1], 1);
            dup2(fds[1], 2);
            close(fds[0]);
            std::string bin =
                program.empty() ? std::string(ORVA_BINARY_DIR) + "/apps/server/orva-server" : program;
            std::vector<char*> argv{bin.data()};
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(bin.c_str(), argv.data());
            _exit(127);
        }
        close(fds[1]);
        reader_ = std::thread([this, fd = fds[0]] {
            char buf[512];
            ssize_t n;
            while ((n = read(fd, buf, sizeof buf)) > 0) {
                std::lock_guard<std::mutex> lock(mu_);
                out_.append(buf, static_cast<size_t>(n));
            }
            close(fd);
        });
        return pid_ > 0;
    }
    std::string output() {
        std::lock_guard<std::mutex> lock(mu_);
        return out_;
    }
    // Sends a signal without waiting (SIGSTOP, SIGUSR1, ...).
    void signal(int sig) {
        if (pid_ > 0) ::kill(pid_, sig);
    }
    // Exit status after `sig` (SIGTERM unless told), or -1.
    int terminate(int sig = SIGTERM) {
        if (pid_ <= 0) return -1;
        kill(pid_, sig);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = 0;
        if (reader_.joinable()) reader_.join();
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    ~ServerProcess() {
        if (pid_ > 0) terminate();
        if (reader_.joinable()) reader_.join();
    }

  private:
    pid_t pid_ = 0;
    std::thread reader_;
    std::mutex mu_;
    std::string out_;
};

// The port a child printed right after `prefix` on a whole line, or 0 when it did not come up.
inline int PrintedPort(ServerProcess& child, const std::string& prefix) {
    int port = 0;
    WaitFor([&] {
        auto out = child.output();
        auto at = out.find(prefix);
        if (at != std::string::npos && out.find('\n', at) != std::string::npos)
            port = std::atoi(out.c_str() + at + prefix.size());
        return port != 0;
    });
    return port;
}

// The UDP ports of the first `count` relay threads in the order they were printed; fewer when they did
// not all come up.
inline std::vector<int> RelayPorts(ServerProcess& server, size_t count) {
    const std::string prefix = "room: listening on UDP 127.0.0.1:";
    std::vector<int> ports;
    WaitFor([&] {
        ports.clear();
        auto out = server.output();
        for (auto at = out.find(prefix); at != std::string::npos && ports.size() < count;
             at = out.find(prefix, at + 1))
            if (out.find('\n', at) != std::string::npos) ports.push_back(std::atoi(out.c_str() + at + prefix.size()));
        return ports.size() == count;
    });
    return ports;
}

// The UDP port the relay printed.
inline int RelayPort(ServerProcess& server) {
    return PrintedPort(server, "room: listening on UDP 127.0.0.1:");
}

}  // namespace orva::test
