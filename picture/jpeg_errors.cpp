#include "picture/jpeg_errors.h"

// After jpeglib.h, which it needs.
#include <jerror.h>

namespace qv {
namespace {

[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
  auto* manager = reinterpret_cast<TJpegErrorManager*>(cinfo->err);
  cinfo->err->format_message(cinfo, manager->Message);
  std::longjmp(manager->Escape, 1);
}

void EmitMessage(j_common_ptr cinfo, int level) {
  auto* manager = reinterpret_cast<TJpegErrorManager*>(cinfo->err);
  if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF && manager->Message[0] == '\0') {
    cinfo->err->format_message(cinfo, manager->Message);
  }
}

void OutputMessage(j_common_ptr) {}

}  // namespace

void UseJpegErrorManager(jpeg_decompress_struct& cinfo, TJpegErrorManager& manager) {
  cinfo.err = jpeg_std_error(&manager.Manager);
  manager.Manager.error_exit = ErrorExit;
  manager.Manager.emit_message = EmitMessage;
  manager.Manager.output_message = OutputMessage;
  manager.Message[0] = '\0';
}

}  // namespace qv
