/*
 * Closes a held descriptor once; -1 then marks it empty.
 */
#include "platform/process/fd.h"

#include <unistd.h>

namespace velmora::process {

void Fd::reset() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace velmora::process
