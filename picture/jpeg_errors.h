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
// ErrorCode is the message code of the error that ended the work (0: none); DataEnded says that
// the library warned that the data ended early (it then reads a made-up end of image, and fills
// missing rows with grey), the one warning that costs pixels or, in a header, the header.
// No library text is kept: our output words every outcome itself.
struct TJpegErrorManager {
  jpeg_error_mgr Manager{};
  std::jmp_buf Escape;
  int ErrorCode = 0;
  bool DataEnded = false;
};

// Makes manager cinfo's error manager; call before jpeg_create_decompress.
void UseJpegErrorManager(jpeg_decompress_struct& cinfo, TJpegErrorManager& manager);

}  // namespace qv
