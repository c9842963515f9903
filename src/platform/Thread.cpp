#include "platform/Thread.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <future>
#include <system_error>

namespace qv {
namespace {

constexpr int kNiceStep = 5;

int CurrentKernelThreadId() {
  return static_cast<int>(syscall(SYS_gettid));
}

void ApplyNice(int kernelId, ThreadPriority priority) {
  if (kernelId == 0) {
    return;
  }
  // On Linux a thread's nice value is set through its kernel thread id. A refusal (raising
  // the priority without the right to) leaves the thread as it was.
  setpriority(PRIO_PROCESS, static_cast<id_t>(kernelId), NiceValueFor(priority));
}

}  // namespace

bool IsValidPriorityLevel(int level) {
  return level >= static_cast<int>(ThreadPriority::Highest) &&
         level <= static_cast<int>(ThreadPriority::Lowest);
}

int NiceValueFor(ThreadPriority priority) {
  return (static_cast<int>(priority) - static_cast<int>(ThreadPriority::Normal)) * kNiceStep;
}

Thread::~Thread() {
  Join();
}

bool Thread::Start(std::function<void()> body) {
  if (worker_.joinable()) {
    return false;
  }
  kernelId_.store(0);
  std::promise<void> started;
  std::future<void> ready = started.get_future();
  try {
    worker_ = std::thread([this, started = std::move(started), body = std::move(body)]() mutable {
      workerId_.store(std::this_thread::get_id());
      kernelId_.store(CurrentKernelThreadId());
      started.set_value();
      body();
      // A finished thread's kernel id may be given to another thread: forget it.
      kernelId_.store(0);
    });
  } catch (const std::system_error&) {
    return false;
  }
  ready.wait();
  return true;
}

void Thread::Join() {
  if (worker_.joinable() && !IsCurrent()) {
    worker_.join();
    workerId_.store(std::thread::id());
  }
  kernelId_.store(0);
}

bool Thread::IsCurrent() const {
  return workerId_.load() == std::this_thread::get_id();
}

void Thread::SetPriority(ThreadPriority priority) {
  ApplyNice(kernelId_.load(), priority);
}

void Thread::SetCurrentPriority(ThreadPriority priority) {
  ApplyNice(CurrentKernelThreadId(), priority);
}

}  // namespace qv
