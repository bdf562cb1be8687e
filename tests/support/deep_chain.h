// A chain of folders deeper than any path can name, as an archive or a
// program below an open folder can lay one out.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace velmora::test {

// The folder `depth` steps of "d" below `top` (made as needed), open (-1 when
// it could not be made); each step is made from its parent's descriptor, as
// no path can name the last ones.
inline int make_chain(const std::filesystem::path& top, int depth) {
  std::filesystem::create_directories(top);
  int at = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (int i = 0; i < depth && at >= 0; ++i) {
    ::mkdirat(at, "d", 0755);
    const int next = ::openat(at, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(at);
    at = next;
  }
  return at;
}

}  // namespace velmora::test
