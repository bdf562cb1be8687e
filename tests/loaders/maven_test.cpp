/*
 * Each case here gives maven_path one coordinate and compares the relative jar path it builds, or
 * the empty optional for a coordinate with fewer than three parts.
 */
#include "loaders/maven.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace velmora::loaders {
namespace {

struct Case {
  const char* coordinate;
  std::optional<std::string> path;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.coordinate; }

class MavenPath : public testing::TestWithParam<Case> {};

TEST_P(MavenPath, GivesTheRelativeLibraryPath) {
  EXPECT_EQ(maven_path(GetParam().coordinate), GetParam().path) << GetParam().coordinate;
}

// The extension is what follows the last "@", cut off before the colons are split: "a:b:c@x@y"
// keeps version "c@x", while "a:b@x:c" leaves only "a:b" and is refused. A fifth part is ignored,
// and empty parts stay, so "a::c" gives "a//c/-c.jar".
INSTANTIATE_TEST_SUITE_P(
    Coordinates, MavenPath,
    testing::Values(
        Case{"x.y.z:art:1.0", "x/y/z/art/1.0/art-1.0.jar"},
        Case{"x.y.z:art:1.0:cls", "x/y/z/art/1.0/art-1.0-cls.jar"}, Case{"a:b:c:d@zip", "a/b/c/b-c-d.zip"},
        Case{"x.y:art:1.0@txt", "x/y/art/1.0/art-1.0.txt"}, Case{"a:b", std::nullopt},
        Case{"a:b:c:d:e", "a/b/c/b-c-d.jar"}, Case{"foo:bar:1.0", "foo/bar/1.0/bar-1.0.jar"},
        Case{"a:b:1.2.3", "a/b/1.2.3/b-1.2.3.jar"}, Case{"a::c", "a//c/-c.jar"},
        Case{"a:b:c:", "a/b/c/b-c-.jar"}, Case{"a:b:c@", "a/b/c/b-c."}, Case{"a:b@x:c", std::nullopt},
        Case{"a:b:c@x@y", "a/b/c@x/b-c@x.y"}, Case{"", std::nullopt},
        Case{"net.fabricmc:sponge-mixin:0.13.3+mixin.0.8.5",
             "net/fabricmc/sponge-mixin/0.13.3+mixin.0.8.5/sponge-mixin-0.13.3+mixin.0.8.5.jar"}));

}  // namespace
}  // namespace velmora::loaders
