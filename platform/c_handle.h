#pragma once

// Owners of the handles of C libraries: a std::unique_ptr whose deleter is the library's own free
// function, so that every way out of a scope frees the handle once.
#include <memory>

namespace qv {

template <auto Free>
struct TFreeWith {
  template <typename T>
  void operator()(T* handle) const noexcept {
    Free(handle);
  }
};

// TCHandle<spng_ctx, spng_ctx_free> owns a spng_ctx* and frees it with spng_ctx_free; a null
// handle is not freed.
template <typename T, auto Free>
using TCHandle = std::unique_ptr<T, TFreeWith<Free>>;

}  // namespace qv
