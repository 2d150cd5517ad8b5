#include "platform/system.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "platform/win32/wide.h"

namespace qv::sys {
namespace {

HANDLE Handle(TFileId file) {
  return reinterpret_cast<HANDLE>(file);
}

int LastError() {
  return static_cast<int>(GetLastError());
}

}  // namespace

// Created anew or truncated; others may read it while it is written.
int OpenForWriting(const std::string& path, TFileId& file, bool& cutAtClose) {
  const HANDLE handle = CreateFileW(win32::SystemPath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                    nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastError();
  file = reinterpret_cast<TFileId>(handle);
  cutAtClose = false;
  return 0;
}

int WriteSome(TFileId file, const char* data, size_t count, size_t& written) {
  DWORD done = 0;
  const auto want = static_cast<DWORD>(std::min<size_t>(count, DWORD{1} << 30));
  if (!WriteFile(Handle(file), data, want, &done, nullptr)) return LastError();
  written = done;
  return 0;
}

int CutTo(TFileId file, uint64_t length) {
  LARGE_INTEGER at{};
  at.QuadPart = static_cast<LONGLONG>(length);
  if (!SetFilePointerEx(Handle(file), at, nullptr, FILE_BEGIN) || !SetEndOfFile(Handle(file))) {
    return LastError();
  }
  return 0;
}

int Close(TFileId file) {
  return CloseHandle(Handle(file)) ? 0 : LastError();
}

// The new file gets the access list of the file at like (ReplaceFileW keeps it too, where the
// system's ReplaceFileW does; this way it holds wherever the new file ends up).
int CreateNewLike(const std::string& path, const std::string& like, TFileId& file) {
  const std::wstring target = win32::SystemPath(path);
  const HANDLE handle = CreateFileW(target.c_str(), GENERIC_WRITE | WRITE_DAC, 0, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastError();
  file = reinterpret_cast<TFileId>(handle);
  const std::wstring old = win32::SystemPath(like);
  DWORD needed = 0;
  GetFileSecurityW(old.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &needed);
  if (needed > 0) {
    std::vector<BYTE> descriptor(needed);
    if (GetFileSecurityW(old.c_str(), DACL_SECURITY_INFORMATION, descriptor.data(), needed,
                         &needed)) {
      SetFileSecurityW(target.c_str(), DACL_SECURITY_INFORMATION, descriptor.data());
    }
  }
  return 0;
}

int FlushToDisk(TFileId file) {
  return FlushFileBuffers(Handle(file)) ? 0 : LastError();
}

// Over an existing file, ReplaceFileW: the file keeps its attributes, its security descriptor
// (who may read and write it), its creation time and its other streams, all of which a move would
// take from the new file. ReplaceFileW has no write-through; the new bytes are on the disk
// already (FlushToDisk) and the change of names is the file system's own. Where no file is yet,
// and where ReplaceFileW took the old file away but did not move the new one in, the move with
// write-through: it is on the disk when the call returns.
int MoveOver(const std::string& from, const std::string& to) {
  const std::wstring source = win32::SystemPath(from), target = win32::SystemPath(to);
  const auto move = [&] {
    return MoveFileExW(source.c_str(), target.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
               ? 0
               : LastError();
  };
  const DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return move();
  // Hidden, system, archive and the like, as the page had them (a read-only page is not replaced).
  SetFileAttributesW(source.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY});
  if (ReplaceFileW(target.c_str(), source.c_str(), nullptr,
                   REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr,
                   nullptr)) {
    return 0;
  }
  const int error = LastError();
  return error == ERROR_UNABLE_TO_MOVE_REPLACEMENT ? move() : error;
}

void FlushFolderOf(const std::string&) {}

bool MayWrite(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(win32::SystemPath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) == 0;
}

void Remove(const std::string& path) {
  DeleteFileW(win32::SystemPath(path).c_str());
}

const int kNotOpenError = ERROR_INVALID_HANDLE;
const int kDiskFullError = ERROR_HANDLE_DISK_FULL;

// The table is the system's own: its error codes go in unchanged.
std::optional<int> MappedInOutErrorCode(int systemError) {
  return systemError;
}

// The program's texts are UTF-8; the file holds them in the ANSI code page.
std::string_view FileText(std::string_view line, std::string& scratch) {
  scratch = win32::Ansi(line);
  return scratch;
}

const int kNotAFileError = ERROR_BAD_FILE_TYPE;
const int kReadFailedError = ERROR_READ_FAULT;

// Others may read the picture while it is read, not write it. A folder does not open without
// FILE_FLAG_BACKUP_SEMANTICS, so it fails here; devices (NUL, CON, COM1) and pipes are no
// pictures.
int OpenForReading(const std::string& path, TFileId& file, int64_t& size) {
  const std::wstring wide = win32::SystemPath(path);
  if (wide.empty()) return ERROR_FILE_NOT_FOUND;
  const HANDLE handle =
      CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const int error = LastError();
    // A folder does not open for reading: it answers "access denied".
    if (error != ERROR_ACCESS_DENIED) return error;
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0
               ? kNotAFileError
               : error;
  }
  LARGE_INTEGER bytes{};
  if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileSizeEx(handle, &bytes)) {
    CloseHandle(handle);
    return kNotAFileError;
  }
  file = reinterpret_cast<TFileId>(handle);
  size = static_cast<int64_t>(bytes.QuadPart);
  return 0;
}

// Devices (NUL, CON, COM1) and pipes are refused at the open here: Windows tells their kind
// without a system call of its own.
int OpenAsIs(const std::string& path, TFileId& file) {
  int64_t size = 0;
  return OpenForReading(path, file, size);
}

int64_t ReadSome(TFileId file, uint8_t* dest, int64_t count, int& error) {
  const auto want = static_cast<DWORD>(std::min<int64_t>(count, int64_t{1} << 30));
  DWORD got = 0;
  if (!ReadFile(Handle(file), dest, want, &got, nullptr)) {
    error = LastError();
    return error == ERROR_HANDLE_EOF ? 0 : -1;
  }
  return got;
}

int RegularFileSize(TFileId file, int64_t& size) {
  LARGE_INTEGER bytes{};
  if (!GetFileSizeEx(Handle(file), &bytes)) return LastError();
  size = static_cast<int64_t>(bytes.QuadPart);
  return 0;
}

int64_t ReadSomeAt(TFileId file, int64_t offset, uint8_t* dest, int64_t count) {
  const auto at = static_cast<uint64_t>(offset);
  OVERLAPPED where{};
  where.Offset = static_cast<DWORD>(at & 0xFFFFFFFFu);
  where.OffsetHigh = static_cast<DWORD>(at >> 32);
  const auto want = static_cast<DWORD>(std::min<int64_t>(count, int64_t{1} << 30));
  DWORD got = 0;
  if (!ReadFile(Handle(file), dest, want, &got, &where)) {
    return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
  }
  return got;
}

const size_t kMappedBufferSize = size_t{2} << 20;

// Whole pages straight from VirtualAlloc, zeroed on first touch only.
void* MapBuffer(size_t size, uint8_t*& data, size_t& mappedSize) {
  void* mapping = VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (mapping == nullptr) return nullptr;
  data = static_cast<uint8_t*>(mapping);
  mappedSize = size;
  return mapping;
}

void UnmapBuffer(void* mapping, size_t) {
  VirtualFree(mapping, 0, MEM_RELEASE);
}

uint32_t CodeOffset(const void* address) {
  HMODULE module = nullptr;
  auto value = reinterpret_cast<uintptr_t>(address);
  if (GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          static_cast<LPCWSTR>(address), &module) &&
      module != nullptr) {
    value -= reinterpret_cast<uintptr_t>(module);
  }
  return static_cast<uint32_t>(value);
}

TPaletteHandle NewSystemPalette(const TLogPalette& palette) {
  // LOGPALETTE ends in a one-entry array that really holds them all.
  const size_t count = std::min<size_t>(palette.Entries.size(), 0xFFFF);
  std::vector<unsigned char> storage(sizeof(LOGPALETTE) + count * sizeof(PALETTEENTRY));
  auto* log = reinterpret_cast<LOGPALETTE*>(storage.data());
  log->palVersion = palette.Version;
  log->palNumEntries = static_cast<WORD>(count);
  for (size_t i = 0; i < count; ++i) {
    const TPaletteEntry& e = palette.Entries[i];
    log->palPalEntry[i] = PALETTEENTRY{e.Red, e.Green, e.Blue, e.Flags};
  }
  return reinterpret_cast<TPaletteHandle>(CreatePalette(log));
}

TPaletteHandle NewSystemHalftonePalette(TLogPalette& entries) {
  HDC screen = GetDC(nullptr);
  HPALETTE gdi = screen != nullptr ? CreateHalftonePalette(screen) : nullptr;
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  if (gdi == nullptr) return 0;
  const UINT count = GetPaletteEntries(gdi, 0, 0, nullptr);
  std::vector<PALETTEENTRY> system(count);
  if (count > 0) GetPaletteEntries(gdi, 0, count, system.data());
  entries.Entries.clear();
  for (const PALETTEENTRY& e : system) {
    entries.Entries.push_back({e.peRed, e.peGreen, e.peBlue, e.peFlags});
  }
  return reinterpret_cast<TPaletteHandle>(gdi);
}

void FreeSystemPalette(TPaletteHandle handle) {
  DeleteObject(reinterpret_cast<HGDIOBJ>(handle));
}

namespace {

int ScreenCaps(int index) {
  HDC dc = GetDC(nullptr);
  if (dc == nullptr) return 0;
  const int value = GetDeviceCaps(dc, index);
  ReleaseDC(nullptr, dc);
  return value;
}

}  // namespace

TScreenReadings ReadScreen() {
  return {ScreenCaps(BITSPIXEL), ScreenCaps(PLANES), ScreenCaps(LOGPIXELSY),
          GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON)};
}

}  // namespace qv::sys
