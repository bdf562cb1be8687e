// Whether a file is in place: its metadata can be read, links followed. Takes
// the system's own text of the path, as the checks of thousands of files at
// once hold them.
#pragma once

namespace velmora::fs {

bool is_present(const char* path);

}  // namespace velmora::fs
