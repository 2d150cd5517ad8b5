#pragma once

// The system calls under the portable classes (TTextFileWriter, TFileStream, TReadBuffer, the
// palette table, the screen): each back end gives exactly these, and nothing of a class's logic.
// Errors are answered as the system's own error numbers (errno on POSIX, GetLastError on
// Windows), never raised.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/palette.h"

namespace qv::sys {

// Appends bytes of a text encoding, named as the WHATWG Encoding standard names it ("Shift_JIS",
// "windows-1251", "EUC-KR", ...), to utf8 as UTF-8, through the system's converter (iconv; the
// code pages on Windows); a byte that begins no character becomes U+FFFD. False, and nothing
// appended, when the system has no converter for the encoding.
bool DecodeToUtf8(std::string_view encoding, std::string_view bytes, std::string& utf8);

// Whether the program runs as the system's superuser (root on POSIX; never on Windows).
bool RunningAsRoot();
// The path of a program found on the PATH under one of the names, or nothing.
std::optional<std::string> FindProgram(std::initializer_list<std::string_view> names);
// Runs a program (no shell: each argument is passed as it stands) with standard input and
// standard error closed off, and collects its standard output; it is ended after
// timeoutSeconds. Answers its exit code, or -1 when it did not start, was ended, or died.
int RunProgram(const std::vector<std::string>& arguments, int timeoutSeconds, std::string& output);

// A file open on the system: a descriptor on POSIX, a handle on Windows.
using TFileId = intptr_t;
inline constexpr TFileId kNoFile = -1;

// Owns an open file: closes it when its scope ends, whichever way.
class TOwnedFile {
 public:
  explicit TOwnedFile(TFileId file) : file_(file) {}
  ~TOwnedFile();
  TOwnedFile(const TOwnedFile&) = delete;
  TOwnedFile& operator=(const TOwnedFile&) = delete;
  TFileId get() const { return file_; }

 private:
  TFileId file_;
};

// Opens path for writing from its start, creating it when missing. cutAtClose: the old bytes stay
// until the file is cut to the length written (CutTo) rather than being dropped at open. Answers
// 0 or the system's error.
int OpenForWriting(const std::string& path, TFileId& file, bool& cutAtClose);
// Writes what one call takes of data; written is set to it. Interrupted calls are repeated.
int WriteSome(TFileId file, const char* data, size_t count, size_t& written);
int CutTo(TFileId file, uint64_t length);
int Close(TFileId file);
// Removes the file; a failure is not reported (the caller has nothing left to tell).
void Remove(const std::string& path);
// The error numbers of an operation on a writer that is not open and of a disk that took nothing.
extern const int kNotOpenError;
extern const int kDiskFullError;
// The error table's code for a system error number it maps (3 for a missing folder, 5 for a
// refused access, ...); nothing for a number it does not, which is shown as that number.
std::optional<int> MappedInOutErrorCode(int systemError);
// A line of the program's text as an 8-bit text file holds it: unchanged, or converted into
// scratch (into the ANSI code page on Windows).
std::string_view FileText(std::string_view line, std::string& scratch);

// For replacing a file in one step (TFileReplacer): creates path new (never an existing file) for
// writing, with the permissions of the file at like (POSIX mode bits; Windows keeps its own), or a
// new file's where there is none yet; writes what is written through to the disk; moves from over
// to in one step.
int CreateNewLike(const std::string& path, const std::string& like, TFileId& file);
int FlushToDisk(TFileId file);
int MoveOver(const std::string& from, const std::string& to);
// After a move: the folder's entries to the disk where the system allows it (POSIX: fsync of the
// folder; Windows moves write through). A failure is not reported.
void FlushFolderOf(const std::string& path);
// Whether the user may write the file itself (its permissions, a read-only attribute); the folder
// may still allow replacing it.
bool MayWrite(const std::string& path);

// Opens a regular file for reading and takes its size. Answers 0, kNotAFileError for anything
// but a regular file (a folder, a device, a pipe), without blocking the run, or the system's error.
int OpenForReading(const std::string& path, TFileId& file, int64_t& size);
extern const int kNotAFileError;
// The error number of a read that failed (ReadSomeAt answers only -1).
extern const int kReadFailedError;
// For a reader that takes what the open and the read tell, in the fewest system calls: opens
// path for reading without a look at what it is first (nothing blocks: a pipe without a writer
// reads as empty, a folder fails at the read). Answers 0 or the system's error.
int OpenAsIs(const std::string& path, TFileId& file);
// Reads on from the file's position what one call delivers: the bytes, 0 at the end, -1 on an
// error (then error is the system's, kNotAFileError for a folder). Interrupted calls are repeated.
int64_t ReadSome(TFileId file, uint8_t* dest, int64_t count, int& error);
// The size of an open file that is a regular one; kNotAFileError for anything else.
int RegularFileSize(TFileId file, int64_t& size);
// Reads at the offset what one call delivers: the bytes, 0 at the end of the file, -1 on an
// error. Interrupted calls are repeated.
int64_t ReadSomeAt(TFileId file, int64_t offset, uint8_t* dest, int64_t count);

// Memory for a large buffer, straight from the system in whole pages: data is where its size
// bytes start, inside the mapping of mappedSize bytes at the answer; nullptr when none is had.
void* MapBuffer(size_t size, uint8_t*& data, size_t& mappedSize);
void UnmapBuffer(void* mapping, size_t mappedSize);
// Buffers from this size on are mapped; smaller ones come from the heap.
extern const size_t kMappedBufferSize;

// Offset of a code address in the loaded program, so that the error box names a place one can
// look up in the executable.
uint32_t CodeOffset(const void* address);

// A palette of the system for the entries, or 0; handles are never reused within a run.
TPaletteHandle NewSystemPalette(const TLogPalette& palette);
// The screen's halftone palette, its entries filled in; 0 when the system has none to give.
TPaletteHandle NewSystemHalftonePalette(TLogPalette& entries);
void FreeSystemPalette(TPaletteHandle handle);

// What the system tells of its screen; 0 when it tells nothing.
struct TScreenReadings {
  int BitsPerPixel = 0;
  int ColorPlanes = 0;
  int LogicalPixelsPerInch = 0;
  int IconWidth = 0;
  int IconHeight = 0;
};
TScreenReadings ReadScreen();

}  // namespace qv::sys
