/*
 * Replaces a file's content by writing a temporary file in the same folder and moving it over the
 * target once its bytes are flushed and it is closed. A failure on the way removes the temporary
 * file and reports the step with its error code.
 */
#include "platform/file_replace.h"

#include <random>

#include "platform/system.h"

namespace qv {
namespace {

// ".name.quorvel-123456789.tmp" beside path: hidden, and not a page name a folder walk takes.
std::string TemporaryBeside(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  const size_t name = slash == std::string::npos ? 0 : slash + 1;
  std::random_device random;
  return path.substr(0, name) + "." + path.substr(name) + ".quorvel-" +
         std::to_string(random() % 1000000000u) + ".tmp";
}

// Loops because one call may write just part of the bytes; a call that writes nothing without an
// error counts as a full disk, or the loop would not end.
int WriteAll(sys::TFileId file, std::string_view bytes) {
  while (!bytes.empty()) {
    size_t written = 0;
    if (const int error = sys::WriteSome(file, bytes.data(), bytes.size(), written)) return error;
    if (written == 0) return sys::kDiskFullError;
    bytes.remove_prefix(written);
  }
  return 0;
}

}  // namespace

TReplaceOutcome ReplaceFileBytes(const std::string& path, std::string_view bytes) {
  using TStep = TReplaceOutcome::TStep;
  const std::string temporary = TemporaryBeside(path);
  sys::TFileId file = sys::kNoFile;
  if (const int error = sys::CreateNewLike(temporary, path, file)) return {TStep::Create, error};
  TReplaceOutcome outcome;
  if (const int error = WriteAll(file, bytes)) {
    outcome = {TStep::Write, error};
  } else if (const int flushed = sys::FlushToDisk(file)) {
    outcome = {TStep::Flush, flushed};
  }
  // Closing happens after a failed write too, and its own error counts only when no earlier step
  // failed.
  const int closed = sys::Close(file);
  if (outcome.FailedStep == TStep::None && closed != 0) outcome = {TStep::Write, closed};
  if (outcome.FailedStep == TStep::None) {
    if (const int error = sys::MoveOver(temporary, path)) outcome = {TStep::Move, error};
  }
  if (outcome.FailedStep != TStep::None) {
    sys::Remove(temporary);
    return outcome;
  }
  // The move has already succeeded, so the result of this flush does not change the outcome.
  sys::FlushFolderOf(path);
  return outcome;
}

}  // namespace qv
