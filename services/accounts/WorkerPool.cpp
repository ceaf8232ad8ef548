// WorkerPool.cpp -- threads, their priority and the queue bound.
#include "services/accounts/WorkerPool.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>

namespace orva::accounts {

// Starts at least one thread, each looping in run() to take jobs that submit() queues. The queue
// and the stop flag are shared under mutex_, and ready_ wakes sleeping threads.
WorkerPool::WorkerPool(int threads, size_t maxQueued, int niceness) : maxQueued_(maxQueued) {
    for (int i = 0; i < std::max(1, threads); ++i) threads_.emplace_back([this, niceness] { run(niceness); });
}

WorkerPool::~WorkerPool() {
    stop();
}

bool WorkerPool::submit(std::function<void()> job) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_ || jobs_.size() >= maxQueued_) return false;
        jobs_.push_back(std::move(job));
    }
    ready_.notify_one();
    return true;
}

void WorkerPool::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_ && threads_.empty()) return;
        stopping_ = true;
    }
    ready_.notify_all();
    // Joins without the lock, which the threads need to empty the queue. A job must not call
    // stop(): its thread would join itself.
    for (auto& t : threads_)
        if (t.joinable()) t.join();
    threads_.clear();
}

void WorkerPool::run(int niceness) {
    // Failing to lower the priority only means these jobs compete on equal terms.
    if (niceness > 0) (void)setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), niceness);
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            ready_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
            // An empty queue here means stopping; jobs still queued are run first.
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // Runs unlocked so other threads can proceed. An exception escaping the job ends the
        // process.
        job();
    }
}

}  // namespace orva::accounts
