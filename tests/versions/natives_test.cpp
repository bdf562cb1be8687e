/*
 * Builds small jars, some damaged or with names that lead outside, unpacks them with
 * extract_natives and compares the folder's listing, the returned names or the error with what is
 * expected. Shared libraries are lifted out of their sub-folders to the top of the natives folder,
 * while other files keep their path; the call returns the libraries that lie at the top.
 * natives_already_extracted is tried on folders made by hand, whose marker file lists such names,
 * and must notice when one is no longer in place. natives_classifier is tested apart, on library
 * records alone.
 */
#include "versions/natives.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "support/zip_builder.h"

namespace velmora::versions {
namespace {

namespace fsys = std::filesystem;

// Every file under `root`, as relative names with "/".
std::vector<std::string> files_under(const fsys::path& root) {
  std::vector<std::string> out;
  // A root that does not exist gives an empty list; the iterator would throw on it.
  if (!fsys::exists(root)) return out;
  for (const auto& entry : fsys::recursive_directory_iterator(root))
    if (entry.is_regular_file()) out.push_back(fsys::relative(entry.path(), root).generic_string());
  // Directory order is not fixed, so the list is sorted to compare as a vector. Expected lists
  // must therefore be in byte order: "lib/libfoo.so.1" comes before "liblwjgl.dylib" because "/"
  // sorts before "l".
  std::sort(out.begin(), out.end());
  return out;
}

std::string repeated(const std::string& text, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}

struct ExtractCase {
  const char* label;
  // Name, content and, where given, the zip method. The order counts, because a later entry
  // replaces an earlier one that lands on the same path.
  std::vector<test::ZipEntry> entries;
  // Prefixes, compared with the name stored in the jar and not with the place a library is lifted
  // to.
  std::vector<std::string> exclude;
  // Paths as they end up on disk, after the lifting, sorted as files_under sorts them.
  std::vector<std::string> written;
};

// The parameterised tests run as suite "Cases/Extraction", so the plain tests below that are also
// named Extraction form a suite of their own, without a parameter.
class Extraction : public testing::TestWithParam<ExtractCase> {};

TEST_P(Extraction, WritesExactlyTheKeptEntries) {
  test::TempDir dir;
  test::write_zip(dir / "n.jar", GetParam().entries);
  const fsys::path natives = dir / "game" / "natives";
  fsys::create_directories(natives);
  auto done = extract_natives(dir / "n.jar", natives, GetParam().exclude);
  ASSERT_TRUE(done) << done.error().text();
  EXPECT_EQ(files_under(natives), GetParam().written);
  // What it names as placed at the top: the libraries written there.
  std::set<std::string> at_top;
  // A library already at the top of the jar counts as well as a lifted one. "lib/libfoo.so.1"
  // keeps its folder, so it is written but not named in the result.
  for (const std::string& name : GetParam().written)
    if (name.find('/') == std::string::npos && is_shared_library(name)) at_top.insert(name);
  EXPECT_EQ(*done, at_top);
  // Nothing lands beside the natives folder, whatever the names said.
  EXPECT_EQ(files_under(dir / "game"), [&] {
    // Listing the parent folder reveals an entry that climbed one level up. The same prefix goes
    // before each name, so the sorted order is kept.
    std::vector<std::string> inside;
    for (const auto& name : GetParam().written) inside.push_back("natives/" + name);
    return inside;
  }());
}

// With exclude "a", the entries "a.dll" and "ab.dll" are dropped, but "x64/a.dll" does not begin
// with "a": it is kept and lifted, so the "a.dll" on disk is that one. "META-INF/x64/c.so" is
// skipped by its own name before any lifting, and so is "../x64/lifted.so", which would otherwise
// land harmlessly at the top. The cases with a repeated name compare listings only; which content
// wins is checked in ReplacesFilesAlreadyThere.
INSTANTIATE_TEST_SUITE_P(
    Cases, Extraction,
    testing::Values(
        ExtractCase{
            "layout_kept_meta_inf_skipped",
            {{"META-INF/", "", 0}, {"META-INF/MANIFEST.MF", "m"}, {"a.dll", "A"}, {"x64/sub/b.txt", "B"}},
            {},
            {"a.dll", "x64/sub/b.txt"}},
        // LWJGL 3.3's own layout: each library under "<os>/<arch>/<package>/"
        // beside its digest and its source revision.
        ExtractCase{"lwjgl3_libraries_at_the_top",
                    {{"META-INF/", "", 0},
                     {"META-INF/MANIFEST.MF", "m"},
                     {"linux/", "", 0},
                     {"linux/x64/", "", 0},
                     {"linux/x64/org/", "", 0},
                     {"linux/x64/org/lwjgl/", "", 0},
                     {"linux/x64/org/lwjgl/glfw/", "", 0},
                     {"linux/x64/org/lwjgl/glfw/libglfw.so", "G"},
                     {"linux/x64/org/lwjgl/glfw/libglfw.so.git", "rev"},
                     {"linux/x64/org/lwjgl/glfw/libglfw.so.sha1", "digest"}},
                    {},
                    {"libglfw.so", "linux/x64/org/lwjgl/glfw/libglfw.so.git",
                     "linux/x64/org/lwjgl/glfw/libglfw.so.sha1"}},
        ExtractCase{"every_platforms_libraries_at_the_top",
                    {{"windows/x64/org/lwjgl/lwjgl.dll", "W"},
                     {"macos/arm64/org/lwjgl/liblwjgl.dylib", "M"},
                     {"osx/liblwjgl.jnilib", "J"},
                     {"x64\\sub\\b.dll", "B"},
                     {"lib/libfoo.so.1", "versioned"}},
                    {},
                    {"b.dll", "lib/libfoo.so.1", "liblwjgl.dylib", "liblwjgl.jnilib", "lwjgl.dll"}},
        ExtractCase{"lower_case_meta_inf_is_written", {{"meta-inf/x.txt", "x"}}, {}, {"meta-inf/x.txt"}},
        // The exclude list and META-INF judge the entry's own name.
        ExtractCase{"exclude_is_a_plain_prefix",
                    {{"a.dll", "A"}, {"ab.dll", "AB"}, {"x64/a.dll", "X"}, {"META-INF/x64/c.so", "C"}},
                    {"a"},
                    {"a.dll"}},
        ExtractCase{"exclude_meta_inf_like_the_rule",
                    {{"META-INF/MANIFEST.MF", "m"}, {"c.so", "C"}},
                    {"META-INF/"},
                    {"c.so"}},
        ExtractCase{"empty_exclude_skips_all", {{"c.so", "C"}}, {""}, {}},
        ExtractCase{"traversal_and_absolute_names_skipped",
                    {{"../escape.so", "E"},
                     {"/abs.so", "A"},
                     {"ok/../../up.so", "U"},
                     {"..\\win.so", "W"},
                     {"C:evil.so", "C"},
                     {"../x64/lifted.so", "L"},
                     {"/x64/lifted.so", "L"},
                     {"good.so", "G"}},
                    {},
                    {"good.so"}},
        ExtractCase{"every_method",
                    {{"s.so", "S", 0}, {"d.so", "D", 8}, {"b.so", "B", 12}, {"z.so", "Z", 93}},
                    {},
                    {"b.so", "d.so", "s.so", "z.so"}},
        ExtractCase{"later_entry_wins", {{"twice.so", "first"}, {"twice.so", "second"}}, {}, {"twice.so"}},
        ExtractCase{"a_library_too_long_to_place_is_neither_written_nor_named",
                    {{"linux/x64/" + std::string(300, 'n') + ".so", "L"}, {"ok.so", "K"}},
                    {},
                    {"ok.so"}},
        ExtractCase{"later_library_of_one_name_wins",
                    {{"linux/x64/org/lwjgl/libtwice.so", "first"}, {"libtwice.so", "second"}},
                    {},
                    {"libtwice.so"}}),
    [](const auto& info) { return std::string(info.param.label); });

// Both "libother.so" entries are lifted to one path, which also holds an old file: the old content
// goes first, then the first entry's, and the last entry's remains. Contents are compared because
// a listing would look the same in each case.
TEST(Extraction, ReplacesFilesAlreadyThere) {
  test::TempDir dir;
  test::write_zip(dir / "n.jar", {{"a.dll", "new"},
                                  {"twice.so", "first"},
                                  {"twice.so", "second"},
                                  {"linux/x64/org/lwjgl/libother.so", "first"},
                                  {"linux/x64/org/lwjgl/glfw/libother.so", "second"}});
  test::write_text(dir / "natives" / "a.dll", "old");
  test::write_text(dir / "natives" / "libother.so", "old");
  ASSERT_TRUE(extract_natives(dir / "n.jar", dir / "natives", {}));
  EXPECT_EQ(test::read_text(dir / "natives" / "a.dll"), "new");
  EXPECT_EQ(test::read_text(dir / "natives" / "twice.so"), "second");
  EXPECT_EQ(test::read_text(dir / "natives" / "libother.so"), "second");
}

TEST(Extraction, ABrokenJarIsAParsingErrorAndWritesNothing) {
  test::TempDir dir;
  test::write_text(dir / "n.jar", "<html>error page</html>");
  fsys::create_directories(dir / "natives");
  // The text is no zip at all, so the failure comes on opening the jar, before an entry is
  // written. That makes it a parsing error, whereas an entry that fails while unpacking is a disk
  // error.
  auto done = extract_natives(dir / "n.jar", dir / "natives", {});
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().kind, VersionError::Kind::parsing);
  EXPECT_TRUE(done.error().text().starts_with("erreur de parsing: jar de natives invalide: "))
      << done.error().text();
  EXPECT_TRUE(files_under(dir / "natives").empty());
}

TEST(Extraction, DamagedEntryDataLeavesNoPartialFile) {
  test::TempDir dir;
  std::string content(50000, 'q');
  // A run of one letter would compress to almost nothing. Every seventh byte takes the low eight
  // bits of its index, a pattern that repeats only after 7 * 256 = 1792 bytes, which leaves enough
  // compressed data to damage.
  for (std::size_t i = 0; i < content.size(); i += 7) content[i] = static_cast<char>(i);
  std::string jar = test::build_zip({{"first.so", "ok"}, {"broken.so", content, 93}});
  const std::size_t data = test::entry_data_offset(jar, "broken.so");
  // Changes 40 bytes inside the entry's data, leaving its first 20 and the zip's own records
  // intact, so the jar still opens. XOR with a non-zero value is sure to alter each byte it
  // touches.
  for (std::size_t i = 20; i < 60; ++i) jar[data + i] = static_cast<char>(jar[data + i] ^ 0x33);
  test::write_text(dir / "n.jar", jar);
  fsys::create_directories(dir / "natives");
  auto done = extract_natives(dir / "n.jar", dir / "natives", {});
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().kind, VersionError::Kind::disk);
  // Nothing is rolled back: an entry finished before the failure stays, and only the failing one
  // leaves no file. A failed extraction can thus leave a folder that is not empty.
  EXPECT_EQ(files_under(dir / "natives"), std::vector<std::string>{"first.so"});
}

// A small jar whose entry declares 10 bytes but inflates to megabytes: the
// extraction stops there and leaves no file of that entry.
TEST(Extraction, AnEntryLargerThanDeclaredIsRefusedAndWritesNothing) {
  for (std::uint16_t method : {0, 8, 12, 93}) {
    test::TempDir dir;
    // Method 0 stores data uncompressed, so 100000 bytes keep that jar small; with the other
    // methods 16 MiB of one letter shrinks to little.
    std::string jar =
        test::build_zip({{"liblwjgl.so", std::string(method == 0 ? 100000 : 16 * 1024 * 1024, 'x'), method}});
    // Must follow build_zip, which records the true size; the finished jar is then altered to
    // claim 10 bytes while its data stays as it was.
    test::declare_size(jar, "liblwjgl.so", 10);
    test::write_text(dir / "n.jar", jar);
    fsys::create_directories(dir / "natives");
    auto done = extract_natives(dir / "n.jar", dir / "natives", {});
    ASSERT_FALSE(done) << "method " << method;
    EXPECT_EQ(done.error().text(), "erreur disque: Zip archive inconsistent") << "method " << method;
    // Stricter than an empty files_under list: a leftover folder or a temporary file would fail
    // this too.
    EXPECT_TRUE(fsys::is_empty(dir / "natives")) << "method " << method;
  }
}

// A link planted as a sub-folder of the natives folder is never written
// through: the entry below it is the disk error and nothing lands outside.
TEST(Extraction, AnEntryBelowAPlantedLinkIsTheDiskErrorAndWritesNothingOutside) {
  const struct {
    std::string link;   // planted in the natives folder, pointing outside
    // The names end in ".sha1" on purpose: a plain "x.so" would be lifted to the top and never
    // pass through the link. The last row shows that a backslash also leads into the folder.
    std::string entry;  // below it
  } cases[] = {{"lnk", "lnk/x.so.sha1"},
               {"a/lnk", "a/lnk/x.so.sha1"},
               {"lnk", "lnk/deeper/x.so.sha1"},
               {"lnk", "lnk\\x.so.sha1"}};
  for (const auto& c : cases) {
    test::TempDir dir;
    test::write_zip(dir / "n.jar", {{c.entry, "X"}});
    const fsys::path natives = dir / "natives";
    // For "a/lnk" the folder "a" must exist before the link can be made in it; for "lnk" this just
    // creates the natives folder.
    fsys::create_directories((natives / c.link).parent_path());
    fsys::create_directories(dir / "outside");
    fsys::create_directory_symlink(dir / "outside", natives / c.link);
    auto done = extract_natives(dir / "n.jar", natives, {});
    ASSERT_FALSE(done) << c.entry;
    EXPECT_EQ(done.error().kind, VersionError::Kind::disk) << c.entry;
    // Error 20 is ENOTDIR: the link is treated as something other than a folder, although it
    // points to one. The deeper entry fails alike, so no folder is created through the link
    // either.
    EXPECT_EQ(done.error().text(), "erreur disque: Not a directory (os error 20)") << c.entry;
    EXPECT_TRUE(fsys::is_empty(dir / "outside")) << c.entry;
  }
}

TEST(NativesClassifier, LooksUpTheTargetKeyExactly) {
  LibraryEntry library;
  library.natives =
      std::map<std::string, std::string>{{"windows", "natives-windows-${arch}"}, {"linux", "natives-linux"}};
  // "${arch}" becomes the word size, 64 for x86_64 and 32 for x86, not the architecture's name. A
  // value without the placeholder is returned as it stands.
  EXPECT_EQ(natives_classifier(library, {"windows", "x86_64"}), "natives-windows-64");
  EXPECT_EQ(natives_classifier(library, {"windows", "x86"}), "natives-windows-32");
  EXPECT_EQ(natives_classifier(library, {"linux", "x86_64"}), "natives-linux");
  EXPECT_FALSE(natives_classifier(library, {"osx", "x86_64"}));
  // Keys are compared with their case, so "Windows" does not serve the target "windows".
  library.natives = std::map<std::string, std::string>{{"Windows", "natives-windows"}};
  EXPECT_FALSE(natives_classifier(library, {"windows", "x86_64"}));
  library.natives = std::map<std::string, std::string>{{"linux", "${arch}-${arch}"}};
  // Each occurrence of the placeholder is replaced, not just the first. No target is given here,
  // so the expected value holds only where the default one is linux with a 64-bit architecture.
  EXPECT_EQ(natives_classifier(library), "64-64");
  library.natives.reset();
  EXPECT_FALSE(natives_classifier(library));
}

TEST(NativesDoneTest, NeedsTheMarkerAndSomethingElse) {
  struct Case {
    const char* label;
    bool marker;
    bool file;
    bool folder;
    bool done;
  };
  // The marker alone is not enough, but an empty sub-folder beside it is. The "a.so" at the top
  // need not be listed in the marker: extra libraries there do no harm.
  for (const Case& c : std::vector<Case>{{"nothing", false, false, false, false},
                                         {"marker only", true, false, false, false},
                                         {"marker and a folder", true, false, true, true},
                                         {"marker and a file", true, true, false, true},
                                         {"files without marker", false, true, true, false}}) {
    test::TempDir dir;
    fsys::create_directories(dir / "natives");
    if (c.marker) test::write_text(dir / "natives" / ".extracted", "ok\n");
    if (c.file) test::write_text(dir / "natives" / "a.so", "a");
    if (c.folder) fsys::create_directories(dir / "natives" / "sub");
    EXPECT_EQ(natives_already_extracted(dir / "natives"), c.done) << c.label;
  }
  test::TempDir dir;
  // A folder that does not exist is simply not done, with no exception.
  EXPECT_FALSE(natives_already_extracted(dir / "absent"));
}

// A natives folder for the done test: its marker, files in it and links at
// its top to a file outside.
struct FolderCase {
  const char* label;
  std::vector<std::string> files;  // beside the marker
  std::vector<std::string> links;  // at the top, to a file outside
  bool done;
  std::string marker = "ok\n";  // as this build writes it, naming no library
};

// Each case gets a fresh folder, so no file carries over, and a failed expectation does not stop
// the later cases; the label tells them apart.
void expect_done_test(const std::vector<FolderCase>& cases) {
  for (const FolderCase& c : cases) {
    test::TempDir dir;
    const fsys::path natives = dir / "natives";
    test::write_text(natives / ".extracted", c.marker);
    for (const std::string& file : c.files) test::write_text(natives / file, "x");
    test::write_text(dir / "outside.so", "x");
    // The target is a real regular file, so a check that followed links would accept it. The rows
    // with links rely on this.
    for (const std::string& link : c.links) fsys::create_symlink(dir / "outside.so", natives / link);
    EXPECT_EQ(natives_already_extracted(natives), c.done) << c.label;
  }
}

// A folder an earlier build extracted from LWJGL 3's jars holds the libraries
// only below "linux/x64/...", which LWJGL 3 tries but LWJGL 2 and JInput never
// look below: not done, until each of them also lies at the top as a file.
TEST(NativesDoneTest, ALibraryOnlyInASubFolderIsNotInPlace) {
  const std::string lwjgl = "linux/x64/org/lwjgl/liblwjgl.so";
  const std::string glfw = "linux/x64/org/lwjgl/glfw/libglfw.so";
  // These rows use the default marker, which names no library, so the verdict rests on the
  // sub-folders. In the second row both nested libraries are found but only "liblwjgl.so" is at
  // the top; "libglfw.so" is not, so the answer is false. A ".sha1" file is no library and asks
  // for nothing at the top.
  expect_done_test({
      {"nested only, as an earlier build left them", {lwjgl, lwjgl + ".sha1", glfw}, {}, false},
      {"one of two at the top", {lwjgl, glfw, "liblwjgl.so"}, {}, false},
      {"every one at the top", {lwjgl, glfw, "liblwjgl.so", "libglfw.so"}, {}, true},
      {"at the top only", {"liblwjgl.so", "libglfw.so", lwjgl + ".sha1"}, {}, true},
      {"a link at the top is no file", {lwjgl}, {"liblwjgl.so"}, false},
      {"a folder of that name at the top", {lwjgl, "liblwjgl.so/x"}, {}, false},
      {"other platforms' names count too", {"windows/x64/lwjgl.dll", "macos/liblwjgl.dylib"}, {}, false},
      {"no library anywhere", {"sub/readme.txt"}, {}, true},
  });
}

// The marker names the libraries placed at the top, so that one deleted
// since (the marker and the files beside LWJGL 3's libraries kept) is seen
// from the folder's listing alone; a marker that is not one this build
// writes means the natives are extracted again, once.
TEST(NativesDoneTest, EveryLibraryTheMarkerNamesLiesAtTheTop) {
  // The format is a first line "ok", then one bare file name per line, each line ended by a
  // newline, the last one included.
  const std::string listed = "ok\nlibglfw.so\nliblwjgl.so\n";
  const std::string digests = "linux/x64/org/lwjgl/liblwjgl.so.sha1";
  const std::string lwjgl = "liblwjgl.so";
  // No row has a library in a sub-folder, so here the marker decides. A malformed one gives false
  // even when the files are all present. On the bound: "liblwjgl.so" with its newline is 12 bytes,
  // so 5000 lines make 3 + 60000 = 60003 bytes, below 65536, and 6000 make 72003, above it. The
  // repeated name is itself accepted.
  expect_done_test({
      {"every one present", {lwjgl, "libglfw.so", digests}, {}, true, listed},
      {"one missing", {lwjgl, digests}, {}, false, listed},
      {"every one gone, the digests kept", {digests}, {}, false, listed},
      {"a folder of that name", {lwjgl, "libglfw.so/x"}, {}, false, listed},
      {"a link of that name", {lwjgl}, {"libglfw.so"}, false, listed},
      {"naming none, as for natives without libraries", {"readme.txt"}, {}, true, "ok\n"},
      {"an earlier build's marker", {lwjgl, "libglfw.so", digests}, {}, false, "ok"},
      {"a name with a folder", {lwjgl, digests}, {}, false, "ok\nlinux/x64/org/lwjgl/liblwjgl.so\n"},
      {"a name leaving the folder", {lwjgl}, {}, false, "ok\n../liblwjgl.so\n"},
      {"an empty line", {lwjgl}, {}, false, "ok\n\nliblwjgl.so\n"},
      {"a name without its line end", {lwjgl}, {}, false, "ok\nliblwjgl.so"},
      {"another first line", {lwjgl}, {}, false, "done\nliblwjgl.so\n"},
      {"just under the bound", {lwjgl}, {}, true, "ok\n" + repeated("liblwjgl.so\n", 5000)},
      {"past 64 KiB", {lwjgl}, {}, false, "ok\n" + repeated("liblwjgl.so\n", 6000)},
  });
}

}  // namespace
}  // namespace velmora::versions
