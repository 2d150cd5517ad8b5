#include "platform/file_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/errors.h"

namespace qv {

class TFileStream::TSystemFile {
 public:
  explicit TSystemFile(int fd) : fd_(fd) {}
  ~TSystemFile() { ::close(fd_); }
  TSystemFile(const TSystemFile&) = delete;
  TSystemFile& operator=(const TSystemFile&) = delete;

  int Descriptor() const { return fd_; }

 private:
  int fd_;
};

TFileStream::TFileStream(const std::string& path) {
  // Devices and FIFOs are not even opened (opening some has effects of its own); O_NONBLOCK
  // covers one swapped in between the look and the open, and fstat has the last word.
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    throw EFOpenError("Datei " + path + " kann nicht geöffnet werden");
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) throw EFOpenError("Datei " + path + " kann nicht geöffnet werden");
  file_ = std::make_unique<TSystemFile>(fd);
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    file_.reset();
    throw EFOpenError("Datei " + path + " kann nicht geöffnet werden");
  }
  size_ = static_cast<int64_t>(st.st_size);
}

TFileStream::~TFileStream() = default;

int64_t TFileStream::ReadAt(int64_t offset, uint8_t* dest, int64_t count) {
  int64_t done = 0;
  while (done < count) {
    const ssize_t n = ::pread(file_->Descriptor(), dest + done, static_cast<size_t>(count - done),
                              static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw EReadError("Stream-Lesefehler");
    }
    if (n == 0) break;  // the file has shrunk since it was opened
    done += n;
  }
  return done;
}

}  // namespace qv
