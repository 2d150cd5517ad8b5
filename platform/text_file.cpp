#include "platform/text_file.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/errors.h"

namespace qv {
namespace {

// Offset of a code address in the loaded program, so that the error box names a place one can
// look up in the executable.
uint32_t CodeOffset(const void* address) {
  Dl_info info{};
  auto value = reinterpret_cast<uintptr_t>(address);
  if (dladdr(address, &info) != 0 && info.dli_fbase != nullptr) {
    value -= reinterpret_cast<uintptr_t>(info.dli_fbase);
  }
  return static_cast<uint32_t>(value);
}

}  // namespace

int InOutErrorCode(int errnoValue) {
  switch (errnoValue) {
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
      return errnoValue;
  }
}

std::string InOutErrorMessage(int code) {
  switch (code) {
    case 2:
      return "Datei nicht gefunden";
    case 3:
      return "Ungültiger Dateiname";
    case 4:
      return "Zu viele geöffnete Dateien";
    case 5:
      return "Dateizugriff verweigert";
    case 100:
      return "Versuch hinter dem Dateiende zu lesen";
    case 101:
      return "Zu wenig Speicherplatz";
    case 106:
      return "Ungültige numerische Eingabe";
    default:
      return "E/A-Fehler " + std::to_string(code);
  }
}

TTextFileWriter::~TTextFileWriter() {
  if (fd_ >= 0) ::close(fd_);
}

__attribute__((noinline)) void TTextFileWriter::Fail(int errnoValue) {
  const uint32_t where = CodeOffset(__builtin_return_address(0));
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  buffer_.clear();
  const int code = InOutErrorCode(errnoValue);
  throw EInOutError(InOutErrorMessage(code), code, where);
}

void TTextFileWriter::Open(const std::string& path) {
  if (fd_ >= 0) Close();
  // O_NONBLOCK: a FIFO without a reader fails at once instead of stopping the run.
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) Fail(errno);
  fd_ = fd;
  const int flags = ::fcntl(fd_, F_GETFL);
  if (flags < 0 || ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) < 0) Fail(errno);
  buffer_.clear();
  buffer_.reserve(kBufferSize);
}

void TTextFileWriter::WriteLine(std::string_view line) {
  if (fd_ < 0) Fail(EBADF);
  for (const char c : line) {
    buffer_.push_back(c);
    if (buffer_.size() >= kBufferSize) Flush();
  }
  buffer_.push_back('\r');
  if (buffer_.size() >= kBufferSize) Flush();
  buffer_.push_back('\n');
  if (buffer_.size() >= kBufferSize) Flush();
}

void TTextFileWriter::Flush() {
  size_t done = 0;
  while (done < buffer_.size()) {
    const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail(errno);
    }
    if (n == 0) Fail(ENOSPC);
    done += static_cast<size_t>(n);
  }
  buffer_.clear();
}

void TTextFileWriter::Close() {
  if (fd_ < 0) Fail(EBADF);
  Flush();
  const int fd = fd_;
  fd_ = -1;
  buffer_.clear();
  if (::close(fd) != 0 && errno != EINTR) Fail(errno);
}

}  // namespace qv
