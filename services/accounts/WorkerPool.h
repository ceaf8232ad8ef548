// WorkerPool.h -- a fixed set of threads taking jobs from a bounded queue.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace orva::accounts {

class WorkerPool {
  public:
    // `niceness` > 0 runs the threads at a lower priority than the rest of the process (Linux
    // schedules threads one by one), so their work yields the core to others'.
    WorkerPool(int threads, size_t maxQueued, int niceness = 0);
    ~WorkerPool();

    // False when the queue is full or the pool is stopping; the job is not run then.
    bool submit(std::function<void()> job);
    // Runs the jobs already queued, then joins the threads.
    void stop();

  private:
    void run(int niceness);

    size_t maxQueued_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace orva::accounts
