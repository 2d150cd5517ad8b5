#pragma once

// A shared library loaded when a feature first needs it rather than at the program's start: the
// page tool's start then does not pay for the dozens of libraries that libcurl and libavif bring
// along. Symbols are looked up by name.
#include <memory>
#include <string>

namespace qv::sys {

class TSharedLibrary {
 public:
  // The library by its file name (its soname on Linux: "libavif.so.15"); nothing when the
  // system cannot load it.
  static std::unique_ptr<TSharedLibrary> Open(const std::string& name);

 private:
  struct TKey {
    explicit TKey() = default;
  };

 public:
  // For Open only: none but the class has a key.
  TSharedLibrary(TKey, void* handle) : handle_(handle) {}
  ~TSharedLibrary();
  TSharedLibrary(const TSharedLibrary&) = delete;
  TSharedLibrary& operator=(const TSharedLibrary&) = delete;
  // The address of a function or object; nullptr when the library has none of that name.
  void* Symbol(const char* name) const;

 private:
  void* handle_;
};

// The function of that name, typed as the pointer F (decltype(&avifDecoderCreate)).
template <typename F>
bool Resolve(const TSharedLibrary& library, const char* name, F& function) {
  function = reinterpret_cast<F>(library.Symbol(name));
  return function != nullptr;
}

}  // namespace qv::sys
