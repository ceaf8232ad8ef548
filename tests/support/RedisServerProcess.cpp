// RedisServerProcess.cpp -- starting, probing and stopping the test's own redis-server.
#include "tests/support/RedisServerProcess.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "tests/support/FreeTcpPort.h"
#include "tests/support/Wait.h"

namespace orva::test {

// Returns the first path that can be executed, or an empty string, which start() reports as not
// installed.
std::string RedisServerProcess::Binary() {
    for (const char* p : {"/usr/bin/redis-server", "/usr/local/bin/redis-server"})
        if (::access(p, X_OK) == 0) return p;
    return {};
}

std::string RedisServerProcess::MissingMessage() {
    return "redis-server is not installed (apt-get install redis-server, or make deps); skipping";
}

RedisServerProcess::~RedisServerProcess() {
    stop();
}

bool RedisServerProcess::start(std::string* why, const std::string& password) {
    if (Binary().empty()) return *why = MissingMessage(), false;
    if (dir_.path().empty()) return *why = "cannot create a temporary folder", false;
    // Kept because restart() launches again with the same password, and answersPing() needs it to
    // log in.
    password_ = password;
    // Test binaries run side by side: another may take the free port first, so try a few.
    for (int attempt = 0; attempt < 5; ++attempt) {
        port_ = FreeTcpPort();
        if (launch(why)) return true;
    }
    return false;
}

// Keeps the port, so clients can reconnect to the address they know, and for that reason does not
// try others. Saving is turned off in launch(), so the new server starts empty.
bool RedisServerProcess::restart(std::string* why) {
    if (running()) stop();
    return launch(why);
}

bool RedisServerProcess::launch(std::string* why) {
    // Without daemonizing, the server stays the direct child, so pid_ is the server's own id.
    // waitpid, the signals and the check in answersPing() all depend on that.
    std::vector<std::string> args = {Binary(),       "--port",    std::to_string(port_),
                                     "--bind",       "127.0.0.1", "--dir",
                                     dir_.str(),     "--save",    "",
                                     "--appendonly", "no",        "--daemonize",
                                     "no",           "--logfile", dir_.str() + "/redis.log"};
    if (!password_.empty()) {
        // In a file of the server's private folder rather than on a command line, where ps would show it.
        std::string conf = dir_.str() + "/redis.conf";
        std::ofstream(conf) << "requirepass " << password_ << "\n";
        // redis-server takes a configuration file only as its first argument, ahead of the
        // options.
        args.insert(args.begin() + 1, conf);
    }
    pid_t child = ::fork();
    if (child < 0) return *why = "fork failed", false;
    if (child == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // no server outlives a crashed test
        int devnull = ::open("/dev/null", O_RDWR);
        ::dup2(devnull, 0);
        ::dup2(devnull, 1);
        // The pointers refer to the strings in args, which the child has its own copy of until
        // execv replaces it. If execv fails, the child exits with 127 and the parent sees an early
        // exit.
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    pid_ = child;
    // The wait ends in two ways: the child has exited, which sets pid_ to -1, or it answers. The
    // test of pid_ afterwards tells them apart. Noticing the exit lets start() move to another
    // port without sitting out the 20 seconds.
    bool up = WaitFor(
        [&] {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return true;
            }
            return answersPing();
        },
        [] {}, std::chrono::seconds(20));
    if (up && pid_ > 0) return true;
    // The child runs but never answered; it must go before another attempt overwrites pid_.
    if (pid_ > 0) kill();
    *why =
        "redis-server did not start on port " + std::to_string(port_) + " (see " + dir_.str() + "/redis.log)";
    return false;
}

// True when the server on the port answers and is this process's child: under parallel test binaries
// another's server may hold a port that was free a moment ago, and ours then exits on the bind.
bool RedisServerProcess::answersPing() const {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port_));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = false;
    if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        // A server that accepts but stays silent would otherwise block recv, and with it the time
        // limit in launch().
        timeval tv{1, 0};
        ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        std::string req = password_.empty() ? "INFO server\r\n" : "AUTH " + password_ + "\r\nINFO server\r\n";
        // The line ending is part of the match, so that child 123 is not taken for process 1234.
        const std::string mine = "process_id:" + std::to_string(pid_) + "\r\n";
        if (::send(s, req.data(), req.size(), MSG_NOSIGNAL) == ssize_t(req.size())) {
            std::string got;
            char buf[4096];
            // One recv may end in the middle of the line, as in "process_id:12", so reading goes
            // on until its line ending has come too.
            while (got.find("process_id:") == std::string::npos ||
                   got.find("\r\n", got.find("process_id:")) == std::string::npos) {
                // After an error reply the awaited line may never come, so give up now rather than
                // wait for the timeout.
                if (got.find("-ERR") != std::string::npos || got.find("-WRONGPASS") != std::string::npos)
                    break;
                ssize_t n = ::recv(s, buf, sizeof buf, 0);
                if (n <= 0) break;
                got.append(buf, size_t(n));
            }
            ok = got.find(mine) != std::string::npos;
        }
    }
    ::close(s);
    return ok;
}

// Reaps the child so that no zombie stays behind, then marks that there is none. stop() and kill()
// test for this, because passing -1 to the system's kill would signal every process the user may
// signal.
void RedisServerProcess::waitExit() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
}

// SIGTERM lets the server shut down in order; the wait that follows has no time limit.
void RedisServerProcess::stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    waitExit();
}

// Ends the server with no chance to clean up, as a crash would. The system call is written ::kill
// because this method hides its name.
void RedisServerProcess::kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    waitExit();
}

}  // namespace orva::test
