// Wait.h -- waiting in tests for work done by other threads or processes (sockets, child servers): a
// condition with a generous deadline, never a fixed stretch of wall time. Simulated clusters step
// frames instead (NetCluster::StepUntil).
#pragma once

#include <chrono>
#include <thread>

namespace orva::test {

// Runs step() and checks done() until done() holds or timeout passes; true when it held. The short
// pause between checks only keeps a shared machine's cores free; correctness never depends on it.
template <class Done, class Step>
bool WaitFor(Done&& done, Step&& step, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        step();
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
}

template <class Done>
bool WaitFor(Done&& done, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    return WaitFor(
        done, [] {}, timeout);
}

}  // namespace orva::test
