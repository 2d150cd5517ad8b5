#pragma once

// A process-wide object built on its first use, by whichever thread comes first, and freed on
// request (a later use builds it again). Building and freeing hold a lock; a use after the build
// is one atomic load, so that readers on many threads share it without waiting.
#include <atomic>
#include <memory>
#include <mutex>

namespace qv {

template <typename T>
class TProcessWide {
 public:
  // build() answers the std::unique_ptr<T> to keep.
  template <typename Build>
  T& Get(Build build) {
    if (T* built = published_.load(std::memory_order_acquire)) return *built;
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!owned_) {
      owned_ = build();
      published_.store(owned_.get(), std::memory_order_release);
    }
    return *owned_;
  }
  // Only while no thread uses the object.
  void Free() {
    const std::lock_guard<std::mutex> lock(mutex_);
    published_.store(nullptr, std::memory_order_release);
    owned_.reset();
  }

 private:
  std::mutex mutex_;
  std::unique_ptr<T> owned_;
  std::atomic<T*> published_{nullptr};
};

}  // namespace qv
