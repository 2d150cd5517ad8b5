/*
 * Turns libjpeg's fatal errors into a jump to the caller's setjmp and keeps its messages silent.
 */
#include "picture/jpeg_errors.h"

// After jpeglib.h, which it needs.
#include <jerror.h>

namespace qv {
namespace {

[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
  // The cast holds only while Manager sits at the very start of TJpegErrorManager.
  auto* manager = reinterpret_cast<TJpegErrorManager*>(cinfo->err);
  manager->ErrorCode = cinfo->err->msg_code;
  std::longjmp(manager->Escape, 1);
}

void EmitMessage(j_common_ptr cinfo, int level) {
  auto* manager = reinterpret_cast<TJpegErrorManager*>(cinfo->err);
  // Negative levels are warnings; decoding goes on after them.
  if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) manager->DataEnded = true;
}

void OutputMessage(j_common_ptr) {}

}  // namespace

void UseJpegErrorManager(jpeg_decompress_struct& cinfo, TJpegErrorManager& manager) {
  // Fills in every default handler, so the replacements must follow.
  cinfo.err = jpeg_std_error(&manager.Manager);
  manager.Manager.error_exit = ErrorExit;
  manager.Manager.emit_message = EmitMessage;
  manager.Manager.output_message = OutputMessage;
  manager.ErrorCode = 0;
  manager.DataEnded = false;
}

}  // namespace qv
