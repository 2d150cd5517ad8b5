#pragma once

namespace qv {

// A caller may have closed its end of our standard error, or limited the size of the files we
// write, or named a drive without a medium: from here on such a write fails (quietly for the
// beep, in the error box for the report and the marker) instead of a signal or a system prompt
// ending or stopping the run before the marker. Called once at start.
void KeepRunningOnFailedWrites();

// How the system's paths are written: which characters end a folder name and how the report's
// folder is found. The driver and the picture service follow the rules of the system they run on.
enum class TPathStyle {
  Posix,    // "/" ends a folder name
  Windows,  // "\" ends a folder name (and ":" a drive); "/" is an ordinary character
};
TPathStyle SystemPathStyle();

}  // namespace qv
