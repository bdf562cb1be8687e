/*
 * Builds small ZIP archives in memory or in a temporary folder and checks how an installer jar is
 * opened, listed and read, how natives are unpacked and how a jar's main class is found. An
 * Installer is opened from bytes or from a file, then read either through read_document, which
 * bounds the size, or through extract, which copies an entry to a target path without that bound.
 * The natives and main class functions take a jar path directly. Errors are told apart by kind:
 * disk for a file that cannot be opened or entry data that is damaged, parse for bytes that are no
 * archive or a missing entry.
 */
#include "forge_install/installer_archive.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/fs_checks.h"
#include "support/temp_dir.h"
#include "support/zip_builder.h"

namespace velmora::forge_install {
namespace {

namespace stdfs = std::filesystem;
using test::ZipEntry;

Installer open_installer(const std::vector<ZipEntry>& entries) {
  auto installer = Installer::open(test::build_zip(entries));
  EXPECT_TRUE(installer) << installer.error().text();
  return std::move(*installer);
}

// An entry streamed out to a file: its content, or the error and no file.
std::string extracted(const Installer& installer, std::string_view name, const stdfs::path& target) {
  auto done = installer.extract(name, target);
  // The error is folded into the returned string, so a failed extraction shows its cause in the
  // caller's comparison with the expected content.
  if (!done) return "(failed: " + done.error().text() + ")";
  return test::read_text(target);
}

// Lookup is case-sensitive but ignores leading slashes. The entries use ZIP methods 8, 0, 12 and
// 93 (deflate, stored, bzip2, zstd), so reading is tried across compressions and not just the
// usual one.
TEST(Installer, ListsEveryEntryAndExtractsByExactName) {
  const Installer installer = open_installer({{"maven/", ""},
                                              {"install_profile.json", "{}", 8},
                                              {"data/client.lzma", "lzma bytes", 0},
                                              {"maven/a/b/1/b-1.jar", "jar", 12},
                                              {"z.bin", "zstd content", 93}});
  // The folder entry "maven/" is listed like a file. The set carries no order, so nothing here
  // depends on the order in the archive.
  EXPECT_EQ(installer.names(),
            (std::unordered_set<std::string>{"maven/", "install_profile.json", "data/client.lzma",
                                             "maven/a/b/1/b-1.jar", "z.bin"}));
  EXPECT_FALSE(installer.contains("Install_Profile.json"));
  EXPECT_TRUE(installer.contains("//install_profile.json"));
  test::TempDir dir;
  for (const char* name : {"data/client.lzma", "/data/client.lzma", "///data/client.lzma"})
    EXPECT_EQ(extracted(installer, name, dir / "out"), "lzma bytes") << name;
  // The same target is reused: "jar" must fully replace the ten bytes of "lzma bytes", with no old
  // tail left behind.
  EXPECT_EQ(extracted(installer, "maven/a/b/1/b-1.jar", dir / "out"), "jar");
  EXPECT_EQ(extracted(installer, "z.bin", dir / "out"), "zstd content");

  // The first name is absent even once its slashes are dropped; the second differs from a real
  // entry only by the case of one letter.
  for (const char* name : {"//version.json", "Install_profile.json"}) {
    auto missing = installer.extract(name, dir / "missing");
    ASSERT_FALSE(missing) << name;
    // The message names the entry without its leading slashes: "//version.json" is cut at index 2
    // to "version.json", while "Install_profile.json" is cut at 0 and stays whole.
    const std::string shown = std::string(name).substr(std::string(name).find_first_not_of('/'));
    EXPECT_EQ(missing.error().text(), "erreur de parsing: entrée \"" + shown + "\" manquante dans l'archive");
    EXPECT_FALSE(stdfs::exists(dir / "missing")) << name;
  }
  EXPECT_EQ(test::names_in(dir.path()), std::set<std::string>{"out"});  // no temporary left
}

TEST(Installer, RefusesBytesThatAreNoArchive) {
  for (const std::string& bytes : {std::string("not a zip at all"), std::string()}) {
    auto installer = Installer::open(bytes);
    ASSERT_FALSE(installer);
    EXPECT_TRUE(installer.error().text().starts_with("erreur de parsing: archive illisible: "))
        << installer.error().text();
    // Longer than the bare prefix means that a reason follows it, whatever its wording.
    EXPECT_GT(installer.error().text().size(), std::string("erreur de parsing: archive illisible: ").size());
  }
  test::TempDir dir;
  // An Installer made by none() can still be asked for an entry; it answers with a parse error.
  auto none = Installer::none().extract("install_profile.json", dir / "out");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().kind, ForgeInstallError::Kind::parse);
}

// From its file: what cannot be opened is the disk error, what is no
// archive the parse error, and an archive reads as from memory.
TEST(Installer, OpensItsFileWhereItLies) {
  test::TempDir dir;
  test::write_zip(dir / "installer.jar", {{"install_profile.json", "{}"}, {"data/client.lzma", "lzma"}});
  test::write_text(dir / "page.jar", "<html>404</html>");
  auto installer = Installer::open_file(dir / "installer.jar");
  ASSERT_TRUE(installer) << installer.error().text();
  // Leading slashes are ignored here as they are in extract. A failed read would compare as an
  // empty string and not match.
  EXPECT_EQ(installer->read_document("/install_profile.json").value_or(""), "{}");
  EXPECT_EQ(extracted(*installer, "data/client.lzma", dir / "client.lzma"), "lzma");
  EXPECT_EQ(Installer::open_file(dir / "absent.jar").error().kind, ForgeInstallError::Kind::disk);
  // A folder exists but is no readable file, so it counts as a disk error and not as an unreadable
  // archive.
  EXPECT_EQ(Installer::open_file(dir.path()).error().kind, ForgeInstallError::Kind::disk);
  EXPECT_TRUE(Installer::open_file(dir / "page.jar")
                  .error()
                  .text()
                  .starts_with("erreur de parsing: archive illisible: "));
}

// The install profile and the version JSON are documents: past 16 MB they are
// refused before they are read, an honest gibibyte of white space as a header
// that lies; files to copy out of the installer are not bounded so.
TEST(Installer, ADocumentPastSixteenMegabytesIsRefusedBeforeItIsRead) {
  std::string bytes = test::build_zip({{"install_profile.json", "{}", 8, std::uint64_t{1} << 30},
                                       {"version.json", "{}"},
                                       {"maven/big.jar", std::string(17 * 1024 * 1024, 'j')}});
  // Here just the declared size is changed: the entry holds two bytes but claims 1073741824. The
  // other document really is that large, so both must be refused on the declared size.
  test::declare_size(bytes, "version.json", 1u << 30);
  auto installer = Installer::open(bytes);
  // Opening succeeds in spite of the oversized entries, because the limit applies when a document
  // is read.
  ASSERT_TRUE(installer) << installer.error().text();
  for (const char* name : {"install_profile.json", "version.json"}) {
    auto refused = installer->read_document(name);
    ASSERT_FALSE(refused) << name;
    EXPECT_EQ(refused.error().text(), std::string("erreur de parsing: archive illisible: entrée \"") + name +
                                          "\" trop volumineuse (plus de 16777216 octets)");
  }
  test::TempDir dir;
  // 17 MB is 17825792 bytes, above the 16777216 allowed for a document, yet extract copies it
  // whole.
  ASSERT_TRUE(installer->extract("maven/big.jar", dir / "big.jar"));
  EXPECT_EQ(stdfs::file_size(dir / "big.jar"), 17u * 1024 * 1024);
}

// Damaged data (a CRC that no longer matches) or an entry that ends short of
// its declared size: the disk error with the reader's text, and no file.
TEST(Installer, ADamagedEntryIsADiskErrorAndLeavesNoFile) {
  const std::string content(4096, 'x');
  std::string bytes =
      test::build_zip({{"good.txt", "fine", 0}, {"bad.txt", content, 0}, {"short.jar", content}});
  // The entry is stored uncompressed, so flipping bits in one byte turns an 'x' into '-' and
  // leaves the length and structure intact; the checksum is what gives the damage away.
  bytes[test::entry_data_offset(bytes, "bad.txt") + 100] ^= 0x55;
  // The data ends after 4096 bytes while the header promises 1800000000, so the shortfall shows
  // during extraction and not at opening.
  test::declare_size(bytes, "short.jar", 1'800'000'000u);
  auto installer = Installer::open(bytes);
  ASSERT_TRUE(installer) << installer.error().text();
  test::TempDir dir;
  EXPECT_EQ(extracted(*installer, "good.txt", dir / "good.txt"), "fine");
  for (const char* name : {"bad.txt", "short.jar"}) {
    auto damaged = installer->extract(name, dir / name);
    ASSERT_FALSE(damaged) << name;
    EXPECT_EQ(damaged.error().kind, ForgeInstallError::Kind::disk) << name;
    EXPECT_TRUE(damaged.error().text().starts_with("erreur disque: ")) << damaged.error().text();
  }
  // Neither a partial target nor a temporary file may remain from the two failed extractions.
  EXPECT_EQ(test::names_in(dir.path()), std::set<std::string>{"good.txt"});
}

// Unwanted entries are skipped without failing the whole extraction. META-INF is left out although
// the caller's list names just "skip/", folder entries create nothing by themselves, and names
// that would lead out of the folder are passed over.
TEST(LegacyNatives, ExtractsFilesOnlyInsideTheFolder) {
  test::TempDir dir;
  const stdfs::path natives = dir / "natives";
  // An older copy is put in place first, to show that extraction overwrites it.
  test::write_text(natives / "deep" / "er" / "b.so", "old");
  const std::string jar = test::build_zip({{"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\n"},
                                           {"META-INF/sig/x.dll", "signed"},
                                           {"lwjgl.dll", "dll"},
                                           {"folder/", ""},
                                           {"deep/er/b.so", "new"},
                                           {"../escape.dll", "no"},
                                           {"deep/../../escape2.dll", "no"},
                                           {"C:evil.dll", "no"},
                                           {"/abs.dll", "no"},
                                           {"skip/me.txt", "no"}});
  test::write_text(dir / "natives.jar", jar);
  ASSERT_TRUE(extract_legacy_natives(dir / "natives.jar", natives, {"skip/"}));
  EXPECT_EQ(test::read_text(natives / "lwjgl.dll"), "dll");
  EXPECT_EQ(test::read_text(natives / "deep" / "er" / "b.so"), "new");
  EXPECT_FALSE(stdfs::exists(natives / "META-INF"));
  EXPECT_FALSE(stdfs::exists(natives / "folder"));
  EXPECT_FALSE(stdfs::exists(natives / "skip"));
  EXPECT_FALSE(stdfs::exists(dir / "escape.dll"));
  // "deep/../../escape2.dll" goes down one level and up two, so it would land beside the natives
  // folder, which is where this looks.
  EXPECT_FALSE(stdfs::exists(dir / "escape2.dll"));
  std::size_t files = 0;
  for (const auto& entry : stdfs::recursive_directory_iterator(dir.path())) files += entry.is_regular_file();
  // The count also catches names without a check of their own, such as "C:evil.dll" or "abs.dll"
  // written somewhere under the temporary folder.
  EXPECT_EQ(files, 3u);  // the jar and the two files
}

TEST(LegacyNatives, AnExcludedOrEmptyJarExtractsNothingAndSucceeds) {
  test::TempDir dir;
  test::write_zip(dir / "natives.jar", {{"META-INF/MANIFEST.MF", "m"}, {"lwjgl.dll", "d"}});
  // Exclusions match as plain prefixes: "lw" covers "lwjgl.dll" without naming a folder. Having
  // nothing left to extract is still a success.
  ASSERT_TRUE(extract_legacy_natives(dir / "natives.jar", dir / "natives", {"lw"}));
  EXPECT_FALSE(stdfs::exists(dir / "natives" / "lwjgl.dll"));
  test::write_text(dir / "garbage.jar", "garbage");
  auto broken = extract_legacy_natives(dir / "garbage.jar", dir / "natives", {});
  ASSERT_FALSE(broken);
  EXPECT_TRUE(broken.error().text().starts_with("erreur de parsing: archive illisible: "));
  auto absent = extract_legacy_natives(dir / "absent.jar", dir / "natives", {});
  ASSERT_FALSE(absent);
  EXPECT_EQ(absent.error().kind, ForgeInstallError::Kind::disk);
}

TEST(MainClass, FromTheManifestsFirstMatchingLine) {
  // The value runs to the end of its line and is trimmed, including the no-break space (C2 A0) and
  // the ideographic space (E3 80 80). An empty value still counts as found, and a folded
  // continuation line is not joined. The last literal is split because the "a" of "a.B" is a hex
  // digit and would otherwise extend the \xA0 escape.
  const std::pair<const char*, const char*> found[] = {
      {"Manifest-Version: 1.0\r\nMain-Class:  net.minecraftforge.installertools.ConsoleTool  \r\n",
       "net.minecraftforge.installertools.ConsoleTool"},
      {"Main-Class: a.B", "a.B"},
      {"Main-Class:\n", ""},
      {"Main-Class: a.VeryLongNa\n me\n", "a.VeryLongNa"},
      {"X: 1\nMain-Class: first\nMain-Class: second\n", "first"},
      {"Main-Class:\xC2\xA0"
       "a.B\xE3\x80\x80\n",
       "a.B"},
  };
  test::TempDir dir;
  for (const auto& [manifest, main_class] : found) {
    test::write_zip(dir / "p.jar", {{"META-INF/MANIFEST.MF", manifest}});
    auto read = read_main_class(dir / "p.jar");
    ASSERT_TRUE(read) << read.error().text();
    EXPECT_EQ(*read, main_class) << manifest;
  }
  // The key must start its line and match in case. A manifest without such a line is an error,
  // unlike "Main-Class:" with nothing after it, which yields an empty name.
  for (const char* manifest : {"Manifest-Version: 1.0\n", " Main-Class: a.B\n", "main-class: a.B\n", ""}) {
    test::write_zip(dir / "p.jar", {{"META-INF/MANIFEST.MF", manifest}});
    auto read = read_main_class(dir / "p.jar");
    ASSERT_FALSE(read) << manifest;
    EXPECT_EQ(read.error().text(),
              "erreur de parsing: Main-Class manquant dans le manifest de " + (dir / "p.jar").string());
  }
}

TEST(MainClass, JarsWithoutAReadableManifest) {
  test::TempDir dir;
  // The entry name is matched by case as well: a manifest under "meta-inf/" counts as missing,
  // even though it names a class.
  test::write_zip(dir / "none.jar", {{"a.class", "x"}, {"meta-inf/MANIFEST.MF", "Main-Class: a\n"}});
  auto none = read_main_class(dir / "none.jar");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().text(),
            "erreur de parsing: MANIFEST.MF manquant dans " + (dir / "none.jar").string());

  // A lone E9 byte before a newline is not valid UTF-8, and text that cannot be decoded is
  // reported as a disk error and not as a parse error.
  test::write_zip(dir / "latin.jar", {{"META-INF/MANIFEST.MF", "Main-Class: caf\xE9\n"}});
  EXPECT_EQ(read_main_class(dir / "latin.jar").error().kind, ForgeInstallError::Kind::disk);
  EXPECT_EQ(read_main_class(dir / "absent.jar").error().kind, ForgeInstallError::Kind::disk);
  test::write_text(dir / "text.jar", "not a zip");
  EXPECT_TRUE(
      read_main_class(dir / "text.jar").error().text().starts_with("erreur de parsing: archive illisible: "));
}

// The manifest is a document: one past 16 MB is refused before it is read,
// even when its first line names the class.
TEST(MainClass, AManifestPastSixteenMegabytesIsRefused) {
  test::TempDir dir;
  // The padding alone equals the limit of 16777216 bytes; the 16 bytes of the Main-Class line in
  // front of it push the manifest over.
  test::write_zip(dir / "big.jar", {{"META-INF/MANIFEST.MF", "Main-Class: a.B\n", 8, 16 * 1024 * 1024}});
  auto refused = read_main_class(dir / "big.jar");
  ASSERT_FALSE(refused) << *refused;
  EXPECT_EQ(refused.error().text(),
            "erreur de parsing: archive illisible: entrée \"META-INF/MANIFEST.MF\" trop volumineuse (plus de "
            "16777216 octets)");
}

}  // namespace
}  // namespace velmora::forge_install
