// A child sees none of the launcher's descriptors beyond its standard streams,
// even those the launcher left without close-on-exec.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "platform/fs/whole_io.h"
#include "platform/process/capture.h"
#include "platform/process/child.h"
#include "support/planted_descriptors.h"

namespace velmora::process {
namespace {

using namespace std::chrono_literals;

// Where each planted descriptor number leads inside the child ("" when closed):
// readlink runs as the child itself, so /proc/self is the child.
std::string targets_in_child(const test::PlantedDescriptors& planted, bool long_lived) {
  std::string script;
  for (int fd : planted.numbers()) script += "readlink /proc/self/fd/" + std::to_string(fd) + "; ";
  script += "readlink /proc/self/fd/1";
  const std::vector<std::string> argv{"/bin/sh", "-c", "exec /bin/sh -c '" + script + "'"};
  if (!long_lived) {
    auto run = run_capture(argv, 60s);
    return run ? run->out : "start failed";
  }
  auto child = start(argv, {std::filesystem::temp_directory_path()});
  if (!child) return "start failed";
  const fs::Fd stream = child->take_stdout();
  auto out = fs::read_all(stream.get());
  child->wait_for(60s);
  return out.value_or("read failed");
}

TEST(InheritedDescriptors, OnlyTheStandardStreamsReachTheChild) {
  const test::PlantedDescriptors planted;
  for (bool long_lived : {false, true}) {
    const std::string seen = targets_in_child(planted, long_lived);
    EXPECT_NE(seen.find("pipe:["), std::string::npos) << seen;  // the child did run and list its output
    for (const std::string& target : planted.targets())
      EXPECT_EQ(seen.find(target), std::string::npos)
          << (long_lived ? "start" : "run_capture") << " leaked " << target;
  }
}

}  // namespace
}  // namespace velmora::process
