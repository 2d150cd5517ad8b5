#include "platform/process.h"

#include <windows.h>

namespace qv {

void KeepRunningOnFailedWrites() {
  // The tool asks nothing: a drive without a medium fails the open instead of asking for a disk.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

TPathStyle SystemPathStyle() {
  return TPathStyle::Windows;
}

}  // namespace qv
