// Descriptors a careless part of the launcher might leave open across exec: a
// file and both ends of a socket pair, all opened without close-on-exec, with
// the targets /proc shows for them ("/tmp/.../planted", "socket:[1234]"). A
// child that lists its descriptors must show none of these targets.
#pragma once

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace velmora::test {

class PlantedDescriptors {
 public:
  PlantedDescriptors();
  ~PlantedDescriptors();
  PlantedDescriptors(const PlantedDescriptors&) = delete;
  PlantedDescriptors& operator=(const PlantedDescriptors&) = delete;

  const std::vector<int>& numbers() const { return numbers_; }
  const std::vector<std::string>& targets() const { return targets_; }

 private:
  TempDir dir_;
  std::vector<int> numbers_;
  std::vector<std::string> targets_;
};

// The target of descriptor `fd` of this process as /proc shows it.
std::string descriptor_target(int fd);

}  // namespace velmora::test
