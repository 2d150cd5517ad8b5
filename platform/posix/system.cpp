#include "platform/system.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace qv::sys {
namespace {

int Descriptor(TFileId file) {
  return static_cast<int>(file);
}

constexpr size_t kHugePage = size_t{2} << 20;

}  // namespace

// A regular file is opened without truncating it and cut to its new length when it is closed:
// freeing the blocks of an old report at open costs a journal transaction on some file systems,
// many times the whole run, and cutting to the same length afterwards does not. Pipes and devices
// are written as they come. O_NONBLOCK: a FIFO without a reader fails at once instead of stopping
// the run.
int OpenForWriting(const std::string& path, TFileId& file, bool& cutAtClose) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  struct stat st {};
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  // Writes to a regular file never wait, with O_NONBLOCK or without; a FIFO or device that
  // opened is written blocking again.
  const int flags = regular ? 0 : ::fcntl(fd, F_GETFL);
  if (!regular && (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0)) {
    const int error = errno;
    ::close(fd);
    return error;
  }
  file = fd;
  cutAtClose = regular;
  return 0;
}

int WriteSome(TFileId file, const char* data, size_t count, size_t& written) {
  for (;;) {
    const ssize_t n = ::write(Descriptor(file), data, count);
    if (n >= 0) {
      written = static_cast<size_t>(n);
      return 0;
    }
    if (errno != EINTR) return errno;
  }
}

int CutTo(TFileId file, uint64_t length) {
  return ::ftruncate(Descriptor(file), static_cast<off_t>(length)) != 0 ? errno : 0;
}

int Close(TFileId file) {
  // After an interrupted close the descriptor is gone all the same.
  return ::close(Descriptor(file)) != 0 && errno != EINTR ? errno : 0;
}

void Remove(const std::string& path) {
  ::unlink(path.c_str());
}

// Exclusive, so that a file of the same name someone else made is never written into.
int CreateNewLike(const std::string& path, const std::string& like, TFileId& file) {
  struct stat st {};
  if (::stat(like.c_str(), &st) != 0) {
    if (errno != ENOENT) return errno;
    // No file yet: a new file's permissions, as the umask leaves them.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) return errno;
    file = fd;
    return 0;
  }
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  // fchmod, not the mode of open: the umask would take bits away.
  if (::fchmod(fd, st.st_mode & 07777) != 0) {
    const int error = errno;
    ::close(fd);
    ::unlink(path.c_str());
    return error;
  }
  file = fd;
  return 0;
}

int FlushToDisk(TFileId file) {
  return ::fsync(Descriptor(file)) != 0 ? errno : 0;
}

int MoveOver(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) != 0 ? errno : 0;
}

void FlushFolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : path.substr(0, slash);
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

bool MayWrite(const std::string& path) {
  return ::access(path.c_str(), W_OK) == 0;
}

const int kNotOpenError = EBADF;
const int kDiskFullError = ENOSPC;

std::optional<int> MappedInOutErrorCode(int systemError) {
  switch (systemError) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return 3;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return 5;
    case EMFILE:
    case ENFILE:
      return 4;
    case ENOSPC:
    case EDQUOT:
      return 112;
    case EBUSY:
    case ETXTBSY:
      return 32;
    default:
      return std::nullopt;
  }
}

// The program's texts are the bytes it was given: they go to the file unchanged.
std::string_view FileText(std::string_view line, std::string&) {
  return line;
}

// Devices and FIFOs are not even opened (opening some has effects of its own); O_NONBLOCK covers
// one swapped in between the look and the open, and fstat has the last word.
const int kNotAFileError = ENODEV;
const int kReadFailedError = EIO;

int OpenForReading(const std::string& path, TFileId& file, int64_t& size) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return kNotAFileError;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return errno;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return kNotAFileError;
  }
  file = fd;
  size = static_cast<int64_t>(st.st_size);
  return 0;
}

int OpenAsIs(const std::string& path, TFileId& file) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return errno;
  file = fd;
  return 0;
}

int64_t ReadSome(TFileId file, uint8_t* dest, int64_t count, int& error) {
  for (;;) {
    const ssize_t n = ::read(Descriptor(file), dest, static_cast<size_t>(count));
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    error = errno == EISDIR ? kNotAFileError : errno;
    return -1;
  }
}

int RegularFileSize(TFileId file, int64_t& size) {
  struct stat st {};
  if (::fstat(Descriptor(file), &st) != 0) return errno;
  if (!S_ISREG(st.st_mode)) return kNotAFileError;
  size = static_cast<int64_t>(st.st_size);
  return 0;
}

int64_t ReadSomeAt(TFileId file, int64_t offset, uint8_t* dest, int64_t count) {
  for (;;) {
    const ssize_t n =
        ::pread(Descriptor(file), dest, static_cast<size_t>(count), static_cast<off_t>(offset));
    if (n >= 0) return n;
    if (errno != EINTR) return -1;
  }
}

const size_t kMappedBufferSize = kHugePage;

// Large buffers come as 2 MiB pages where the system allows, so that filling several megabytes
// costs a few page faults instead of thousands. One spare huge page, so that the bytes can start
// on a huge-page boundary.
void* MapBuffer(size_t size, uint8_t*& data, size_t& mappedSize) {
  const size_t rounded = (size + kHugePage - 1) / kHugePage * kHugePage;
  const size_t mapped = rounded + kHugePage;
  void* mapping =
      ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) return nullptr;
  const auto start = (reinterpret_cast<uintptr_t>(mapping) + kHugePage - 1) & ~(kHugePage - 1);
  data = reinterpret_cast<uint8_t*>(start);
  mappedSize = mapped;
  ::madvise(data, rounded, MADV_HUGEPAGE);  // a hint; without it the pages are simply smaller
  return mapping;
}

void UnmapBuffer(void* mapping, size_t mappedSize) {
  ::munmap(mapping, mappedSize);
}

uint32_t CodeOffset(const void* address) {
  Dl_info info{};
  auto value = reinterpret_cast<uintptr_t>(address);
  if (dladdr(address, &info) != 0 && info.dli_fbase != nullptr) {
    value -= reinterpret_cast<uintptr_t>(info.dli_fbase);
  }
  return static_cast<uint32_t>(value);
}

// There is no graphics system to ask: the palettes are the layer's own table, with handles
// counted up so that a stale handle finds nothing.
TPaletteHandle NewSystemPalette(const TLogPalette&) {
  static TPaletteHandle nextHandle = 1;
  return nextHandle++;
}

// A palette screen's halftone palette: the 6 x 6 x 6 colour cube. This screen has more than 8
// bits per pixel, so no picture asks for it.
TPaletteHandle NewSystemHalftonePalette(TLogPalette& entries) {
  entries.Entries.clear();
  for (int r = 0; r < 6; ++r) {
    for (int g = 0; g < 6; ++g) {
      for (int b = 0; b < 6; ++b) {
        entries.Entries.push_back({static_cast<uint8_t>(r * 51), static_cast<uint8_t>(g * 51),
                                   static_cast<uint8_t>(b * 51), 0});
      }
    }
  }
  return NewSystemPalette(entries);
}

void FreeSystemPalette(TPaletteHandle) {}

// A POSIX system has no one screen that a run could ask: the defaults hold.
TScreenReadings ReadScreen() {
  return {};
}

}  // namespace qv::sys
