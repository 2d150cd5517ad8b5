/*
 * Shows an error as title and text on standard error, repeating partial writes until all is out or
 * a write fails.
 */
#include "platform/error_box.h"

#include <unistd.h>

namespace qv {

void ShowErrorBox(const std::string& title, const std::string& text) {
  const std::string box = title + "\n" + text + "\n";
  size_t done = 0;
  while (done < box.size()) {
    const ssize_t n = ::write(STDERR_FILENO, box.data() + done, box.size() - done);
    if (n <= 0) return;  // nowhere left to tell it
    done += static_cast<size_t>(n);
  }
}

}  // namespace qv
