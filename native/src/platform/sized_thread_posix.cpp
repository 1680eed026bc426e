#include <pthread.h>

#include "platform/os_error.hpp"
#include "platform/sized_thread.hpp"

namespace kestrum {
namespace {

void* run_work(void* work) {
  (*static_cast<const std::function<void()>*>(work))();
  return nullptr;
}

// Owns the attribute object from its successful init to the end of the call.
class ThreadAttributes {
 public:
  ThreadAttributes() : status_(pthread_attr_init(&attributes_)) {}
  ~ThreadAttributes() {
    if (status_ == 0) pthread_attr_destroy(&attributes_);
  }
  ThreadAttributes(const ThreadAttributes&) = delete;
  ThreadAttributes& operator=(const ThreadAttributes&) = delete;

  int status() const { return status_; }
  pthread_attr_t* get() { return &attributes_; }

 private:
  pthread_attr_t attributes_{};
  int status_;
};

}  // namespace

Status<> run_on_sized_thread(std::size_t stack_bytes, const std::function<void()>& work) {
  ThreadAttributes attributes;
  if (attributes.status() != 0) return Err(os_error_text(attributes.status()));
  if (const int error = pthread_attr_setstacksize(attributes.get(), stack_bytes); error != 0) {
    return Err(os_error_text(error));
  }
  pthread_t thread{};
  // The work is passed by address: the thread is joined before this frame ends.
  if (const int error = pthread_create(&thread, attributes.get(), run_work,
                                       const_cast<std::function<void()>*>(&work));
      error != 0) {
    return Err(os_error_text(error));
  }
  if (const int error = pthread_join(thread, nullptr); error != 0) {
    return Err(os_error_text(error));
  }
  return Ok{};
}

}  // namespace kestrum
