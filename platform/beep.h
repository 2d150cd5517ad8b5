#pragma once

namespace qv {

// The default message sound: one BEL byte on standard error, so that the terminal or the calling
// program can make it heard.
void RingBell();

}  // namespace qv
