// quorvel-pages: checks and fixes the sizes of the pictures of HTML pages, as the browser shows
// them; `sizes` measures picture files.
#include <iostream>
#include <string>
#include <vector>

#include "pages/program.h"
#include "platform/cmdline.h"
#include "platform/console.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  // The arguments in UTF-8 (on Windows from the wide command line, so that every name arrives).
  std::vector<std::string> arguments = qv::ProcessArguments(argc, argv);
  if (!arguments.empty()) arguments.erase(arguments.begin());
  qv::sys::UseBinaryStandardInput();
  qv::TStandardStreamBuffer out(qv::sys::TStandardStream::Output);
  qv::TStandardStreamBuffer err(qv::sys::TStandardStream::Error);
  std::ostream outStream(&out), errStream(&err);
  // As std::cerr: each message (a progress line too) goes out at once.
  errStream.setf(std::ios::unitbuf);
  const int status = qv::pages::RunQuorvelPages(
      arguments,
      {std::cin, outStream, errStream, qv::sys::IsTerminal(qv::sys::TStandardStream::Error)});
  outStream.flush();
  errStream.flush();
  return status;
}
