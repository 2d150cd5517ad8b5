#include "platform/text_file.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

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

// The open report or marker. A regular file is opened without truncating it, written from its
// start, and cut to the length written when it is closed, on every path: freeing the blocks of an
// old report at open costs a journal transaction on some file systems, many times the whole run,
// and cutting to the same length afterwards does not. Pipes and devices are written as they come.
class TTextFileWriter::TSystemFile {
 public:
  TSystemFile(int fd, bool cutAtClose) : fd_(fd), cutAtClose_(cutAtClose) {}
  ~TSystemFile() {
    if (fd_ >= 0) {
      CutToWritten();  // a failed run keeps what it wrote, and no old bytes after it
      ::close(fd_);
    }
  }
  TSystemFile(const TSystemFile&) = delete;
  TSystemFile& operator=(const TSystemFile&) = delete;

  int Descriptor() const { return fd_; }
  void Wrote(size_t bytes) { written_ += bytes; }
  // Cuts a regular file to the bytes written; answers the system error, or 0.
  int CutToWritten() {
    if (!cutAtClose_) return 0;
    cutAtClose_ = false;
    return ::ftruncate(fd_, static_cast<off_t>(written_)) != 0 ? errno : 0;
  }
  // Cuts and closes the file; answers the first system error, or 0.
  int Close() {
    const int cut = CutToWritten();
    const int fd = fd_;
    fd_ = -1;
    const int closed = ::close(fd) != 0 && errno != EINTR ? errno : 0;
    return cut != 0 ? cut : closed;
  }

 private:
  int fd_;
  bool cutAtClose_;
  uint64_t written_ = 0;
};

namespace {

// The table's code for the numbers it maps; nothing for the others.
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

}  // namespace

int InOutErrorCode(int systemError) {
  return MappedInOutErrorCode(systemError).value_or(systemError);
}

const int TTextFileWriter::kNotOpenError = EBADF;

TTextFileWriter::TTextFileWriter() = default;
TTextFileWriter::~TTextFileWriter() = default;

__attribute__((noinline)) void TTextFileWriter::Fail(int systemError) {
  const uint32_t where = CodeOffset(__builtin_return_address(0));
  file_.reset();
  buffer_.clear();
  // Only a mapped number takes the table's words: an unlisted one that equals a table code (EIO
  // is 5, "access denied" there) is shown as its number.
  const std::optional<int> mapped = MappedInOutErrorCode(systemError);
  const std::string message =
      mapped ? InOutErrorMessage(*mapped) : "E/A-Fehler " + std::to_string(systemError);
  throw EInOutError(message, mapped.value_or(systemError), where);
}

void TTextFileWriter::Open(const std::string& path) {
  if (file_) Close();
  createdPath_.clear();
  // O_NONBLOCK: a FIFO without a reader fails at once instead of stopping the run. No O_TRUNC:
  // the file is cut to its new length at close (see TSystemFile).
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) Fail(errno);
  struct stat st {};
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  file_ = std::make_unique<TSystemFile>(fd, regular);
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) Fail(errno);
  buffer_.clear();
  buffer_.reserve(kBufferSize);
  createdPath_ = path;
}

void TTextFileWriter::Flush() {
  size_t done = 0;
  while (done < buffer_.size()) {
    const ssize_t n = ::write(file_->Descriptor(), buffer_.data() + done, buffer_.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail(errno);
    }
    if (n == 0) Fail(ENOSPC);
    done += static_cast<size_t>(n);
    file_->Wrote(static_cast<size_t>(n));
  }
  buffer_.clear();
}

int TTextFileWriter::CloseFile() {
  const std::unique_ptr<TSystemFile> file = std::move(file_);
  return file->Close();
}

// The program's texts are the bytes it was given: they go to the file unchanged.
std::string_view TTextFileWriter::FileText(std::string_view line, std::string&) {
  return line;
}

void TTextFileWriter::Discard() noexcept {
  file_.reset();
  buffer_.clear();
  if (!createdPath_.empty()) ::unlink(createdPath_.c_str());
  createdPath_.clear();
}

}  // namespace qv
