#include "driver/picture_modules.h"
#include "driver/run.h"
#include "platform/beep.h"
#include "platform/error_box.h"
#include "platform/process.h"

// The version information stays in the executable, where `strings` finds it.
[[gnu::used]] static const char kVersionInfo[] =
    "FileVersion=" QUORVEL_VERSION "\0ProductVersion=" QUORVEL_VERSION
    "\0ProductName=" QUORVEL_PRODUCT_NAME "\0InternalName=" QUORVEL_PRODUCT_NAME
    "\0FileDescription=" QUORVEL_FILE_DESCRIPTION;

// The program takes no options: its parameters are positional (picture, report).
int main(int argc, char** argv) {
  qv::KeepRunningOnFailedWrites();
  const qv::PictureModules units;
  qv::TSystemClock clock;
  qv::TRunEnvironment environment{qv::ProcessCommandLine(argc, argv), clock,
                                  qv::RegionalSettingsFromEnvironment(), qv::RingBell,
                                  qv::ShowErrorBox};
  return qv::RunQuorvel(environment);
}
