// The soft limit on open descriptors lowered for one test and put back after,
// so that a writer keeping a descriptor per folder it reaches runs out of them
// with a few hundred folders instead of a thousand.
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>

namespace velmora::test {

class DescriptorLimit {
 public:
  explicit DescriptorLimit(rlim_t soft) {
    EXPECT_EQ(::getrlimit(RLIMIT_NOFILE, &old_), 0);
    rlimit lowered = old_;
    lowered.rlim_cur = soft;
    EXPECT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
  }
  ~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &old_); }
  DescriptorLimit(const DescriptorLimit&) = delete;
  DescriptorLimit& operator=(const DescriptorLimit&) = delete;

 private:
  rlimit old_{};
};

}  // namespace velmora::test
