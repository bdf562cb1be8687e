/*
 * Counts any stat() failure as absence, a dangling link's included.
 */
#include "platform/fs/presence.h"

#include <sys/stat.h>

namespace velmora::fs {

bool is_present(const char* path) {
  struct stat info {};
  return ::stat(path, &info) == 0;
}

}  // namespace velmora::fs
