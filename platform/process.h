#pragma once

namespace qv {

// A caller may have closed its end of our standard error, or limited the size of the files we
// write: from here on such a write fails (quietly for the beep, in the error box for the report
// and the marker) instead of a signal ending the run before the marker. Called once at start.
void KeepRunningOnFailedWrites();

}  // namespace qv
