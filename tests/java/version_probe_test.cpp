/*
 * Checks how a Java program's major version is found, first by giving banner texts to
 * parse_version_banner, then by running scripts through java_major_version. Whatever goes wrong,
 * be it a missing program, an unreadable banner or a timeout, the result is an empty optional.
 */
#include "java/version_probe.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <optional>
#include <ostream>

#include "support/temp_dir.h"

namespace velmora::java {
namespace {

using namespace std::chrono_literals;

struct Banner {
  const char* error_stream;
  std::optional<std::uint32_t> major;
};

void PrintTo(const Banner& c, std::ostream* out) { *out << c.error_stream; }

class VersionBanner : public testing::TestWithParam<Banner> {};

TEST_P(VersionBanner, GivesTheMajorVersion) {
  EXPECT_EQ(parse_version_banner(GetParam().error_stream), GetParam().major) << GetParam().error_stream;
}

// The version must stand between two double quotes. A leading "1." marks the old scheme, so
// 1.8.0_392 gives 8, while "1" and "1.x" have no usable second number and give nothing. 4294967296
// is one more than a 32-bit unsigned number can hold.
INSTANTIATE_TEST_SUITE_P(
    Banners, VersionBanner,
    testing::Values(Banner{"openjdk version \"1.8.0_392\"\nOpenJDK Runtime Environment", 8},
                    Banner{"openjdk version \"17.0.9\" 2023-10-17\n", 17},
                    Banner{"java version \"21\" 2023-09-19 LTS\n", 21},
                    Banner{"openjdk version \"21-ea\" 2023-09-19\n", std::nullopt},
                    Banner{"openjdk version \"+11.0.2\"", 11}, Banner{"openjdk version \"1\"", std::nullopt},
                    Banner{"openjdk version \"1.x\"", std::nullopt},
                    Banner{"openjdk version \"\"", std::nullopt},
                    Banner{"openjdk version \"4294967296\"", std::nullopt},
                    Banner{"openjdk version 17.0.9", std::nullopt},
                    Banner{"openjdk version \"17.0.9", std::nullopt}, Banner{"", std::nullopt}));

void write_script(const std::filesystem::path& path, const std::string& body) {
  test::write_text(path, "#!/bin/sh\n" + body);
  ::chmod(path.c_str(), 0755);
}

TEST(JavaMajorVersion, ReadsOnlyTheErrorStream) {
  test::TempDir dir;
  write_script(dir / "stderr-java", "echo 'openjdk version \"17.0.9\"' >&2\nexit 1\n");
  write_script(dir / "stdout-java", "echo 'openjdk version \"17.0.9\"'\n");
  EXPECT_EQ(java_major_version(dir / "stderr-java"), 17u);  // the exit status does not count
  EXPECT_EQ(java_major_version(dir / "stdout-java"), std::nullopt);
  EXPECT_EQ(java_major_version(dir / "missing-java"), std::nullopt);
}

TEST(JavaMajorVersion, AProbeThatDoesNotEndInTimeGivesNothing) {
  test::TempDir dir;
  write_script(dir / "slow-java", "echo 'openjdk version \"17.0.9\"' >&2\nexec /bin/sleep 60\n");
  // The banner is written at once, well within the 200 ms, but it does not count because the
  // program is still running at the limit.
  EXPECT_EQ(java_major_version(dir / "slow-java", 200ms), std::nullopt);
}

// VELMORA_JAVA is set by the build and has to name a Java 17.
TEST(JavaMajorVersion, ReadsTheRealJavaOfThisMachine) { EXPECT_EQ(java_major_version(VELMORA_JAVA), 17u); }

}  // namespace
}  // namespace velmora::java
