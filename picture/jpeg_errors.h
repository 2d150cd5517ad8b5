#pragma once

// libjpeg's error manager for every reader of ours (the frame header, the browser sizes' decode):
// nothing goes to standard error, and an error returns to our frame instead of ending the process.
// jpeglib.h needs size_t and FILE declared before it.
#include <csetjmp>
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

namespace qv {

// error_exit goes back with longjmp to the frame that called setjmp on Escape (an exception must
// not unwind through the library's C frames, so that frame holds nothing with a destructor).
// Message holds the text of the error that ended the work; before one, the text of the first
// warning that the data ended early (the library then fills the missing rows with grey), the one
// warning that costs pixels; empty when neither came. Manager.msg_code keeps the last code.
struct TJpegErrorManager {
  jpeg_error_mgr Manager{};
  std::jmp_buf Escape;
  char Message[JMSG_LENGTH_MAX] = {};
};

// Makes manager cinfo's error manager; call before jpeg_create_decompress.
void UseJpegErrorManager(jpeg_decompress_struct& cinfo, TJpegErrorManager& manager);

}  // namespace qv
