/*
 * Runs queued tasks on a fixed set of threads that share one mutex over the queue, the running
 * count and the stop flag. spawn appends a task and wakes one worker. Each worker takes tasks from
 * the front, runs them unlocked, and signals idle once the queue is empty and nothing runs. The
 * destructor sets the stop flag, wakes every worker and joins them after the queue drains.
 */
#include "commands/task_runtime.hpp"

#include <algorithm>

namespace kestrum {

TaskRuntime::TaskRuntime(std::size_t workers) {
  threads_.reserve(workers);
  for (std::size_t i = 0; i < workers; ++i)
    threads_.emplace_back([this] { work(); });
}

TaskRuntime::~TaskRuntime() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& thread : threads_)
    thread.join();
}

std::size_t TaskRuntime::default_workers() {
  // At least four workers, even when hardware_concurrency reports 0 or fewer cores.
  return std::max<std::size_t>(4, std::thread::hardware_concurrency());
}

void TaskRuntime::spawn(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void TaskRuntime::wait_idle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return queue_.empty() && running_ == 0; });
}

bool TaskRuntime::idle() {
  std::lock_guard lock(mutex_);
  return queue_.empty() && running_ == 0;
}

void TaskRuntime::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopping, and nothing left to do
    std::function<void()> task = std::move(queue_.front());
    queue_.pop_front();
    ++running_;
    // Unlocked while the task runs, so spawn and the other workers are not held up by it.
    lock.unlock();
    task();  // tasks answer their own failures (commands/call_guard.hpp)
    lock.lock();
    --running_;
    if (queue_.empty() && running_ == 0) idle_.notify_all();
  }
}

}  // namespace kestrum
