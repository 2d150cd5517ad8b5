#pragma once

#include <string>

#include "platform/cmdline.h"
#include "platform/regional.h"

namespace qv {

// How the system's paths are written: which characters end a folder name and how the report's
// folder is found. The driver and the picture service follow the rules of the system they run on.
enum class TPathStyle {
  Posix,    // "/" ends a folder name
  Windows,  // "\" ends a folder name (and ":" a drive); "/" is an ordinary character
};
TPathStyle SystemPathStyle();

// Sets the process up for a run: a caller that closed our standard error or limits our file
// sizes must make a write fail, not end the process.
void PrepareProcess();

// The command line of this run, parameter 0 being the program's own full path.
TCommandLine ProcessCommandLine(int argc, const char* const* argv);

// The user's regional date and time settings.
TRegionalSettings UserRegionalSettings();

// Removes a file; answers whether it is gone.
bool RemoveFile(const std::string& path);

}  // namespace qv
