// Preloaded into a run of the program by the end-to-end tests: makes write(), close() or fsync()
// fail with a chosen error number on the file descriptors of one file, or rename() of it, so that
// every failure of the report and marker writer and of the page replace can be seen from outside.
// Set by the environment:
//   QV_FAIL_FILE   the file's name (the last part of the path given to open or rename); a name
//                  that ends in '*' stands for every name it begins
//   QV_FAIL_CALL   "write", "close", "fsync" or "rename"
//   QV_FAIL_ERRNO  the error number the call answers
// A failing close still closes the descriptor, as the system does.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kMaxDescriptors = 1024;
bool watched[kMaxDescriptors];

const char* Setting(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

bool NamesWatchedFile(const char* path) {
  const char* file = Setting("QV_FAIL_FILE");
  if (path == nullptr || file[0] == '\0') return false;
  const char* slash = std::strrchr(path, '/');
  const char* name = slash != nullptr ? slash + 1 : path;
  const size_t length = std::strlen(file);
  if (file[length - 1] == '*') return std::strncmp(name, file, length - 1) == 0;
  return std::strcmp(name, file) == 0;
}

bool Fails(int fd, const char* call) {
  return fd >= 0 && fd < kMaxDescriptors && watched[fd] &&
         std::strcmp(Setting("QV_FAIL_CALL"), call) == 0;
}

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

int Opened(int fd, const char* path) {
  if (fd >= 0 && fd < kMaxDescriptors) watched[fd] = NamesWatchedFile(path);
  return fd;
}

using OpenFunction = int (*)(const char*, int, ...);

// Opens through the next library's open or open64, passing the mode on when the flags create a
// file (only then does the caller pass one), and watches the descriptor.
int OpenThrough(OpenFunction next, const char* path, int flags, va_list args) {
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0) mode = static_cast<mode_t>(va_arg(args, int));
  return Opened(next(path, flags, mode), path);
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  static auto next = Next<OpenFunction>("open");
  va_list args;
  va_start(args, flags);
  const int fd = OpenThrough(next, path, flags, args);
  va_end(args);
  return fd;
}

int open64(const char* path, int flags, ...) {
  static auto next = Next<OpenFunction>("open64");
  va_list args;
  va_start(args, flags);
  const int fd = OpenThrough(next, path, flags, args);
  va_end(args);
  return fd;
}

ssize_t write(int fd, const void* buffer, size_t count) {
  if (Fails(fd, "write")) {
    errno = std::atoi(Setting("QV_FAIL_ERRNO"));
    return -1;
  }
  static auto next = Next<ssize_t (*)(int, const void*, size_t)>("write");
  return next(fd, buffer, count);
}

int fsync(int fd) {
  if (Fails(fd, "fsync")) {
    errno = std::atoi(Setting("QV_FAIL_ERRNO"));
    return -1;
  }
  static auto next = Next<int (*)(int)>("fsync");
  return next(fd);
}

int rename(const char* from, const char* to) {
  if (std::strcmp(Setting("QV_FAIL_CALL"), "rename") == 0 && NamesWatchedFile(from)) {
    errno = std::atoi(Setting("QV_FAIL_ERRNO"));
    return -1;
  }
  static auto next = Next<int (*)(const char*, const char*)>("rename");
  return next(from, to);
}

int close(int fd) {
  static auto next = Next<int (*)(int)>("close");
  const bool fails = Fails(fd, "close");
  if (fd >= 0 && fd < kMaxDescriptors) watched[fd] = false;
  const int result = next(fd);
  if (!fails) return result;
  errno = std::atoi(Setting("QV_FAIL_ERRNO"));
  return -1;
}

}  // extern "C"
