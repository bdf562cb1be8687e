// The page's file-dialog options: only plain extensions become patterns.
#include <gtest/gtest.h>

#include "shell/window/file_dialog.h"

namespace velmora::shell {
namespace {

TEST(FileDialogOptions, ReadsThePagesFilterAndDropsWhatWouldWidenIt) {
  auto options = read_file_dialog_options(
      R"({"title":"Importer un modpack","filters":[{"name":"Modpack CurseForge","extensions":["zip","*","z ip","../x",7,"mrpack"]}],"multiple":false})");
  EXPECT_EQ(options.title, "Importer un modpack");
  ASSERT_EQ(options.filters.size(), 1u);
  EXPECT_EQ(options.filters[0].name, "Modpack CurseForge");
  // Two of the six entries remain, in their order: the star, the text with a space, the path and
  // the number 7 are dropped singly, without losing the filter.
  EXPECT_EQ(options.filters[0].extensions, (std::vector<std::string>{"zip", "mrpack"}));
  EXPECT_EQ(extension_pattern("zip"), "*.[zZ][iI][pP]");
  // A letter becomes a pair of its two cases, while a digit stays as it is.
  EXPECT_EQ(extension_pattern("mp3"), "*.[mM][pP]3");

  // Wrongly typed fields fall back to the defaults just as unusable text does.
  for (const char* text : {"", "null", "[]", R"({"title":5,"filters":"zip"})"}) {
    auto defaults = read_file_dialog_options(text);
    EXPECT_EQ(defaults.title, "Ouvrir un fichier") << text;
    EXPECT_TRUE(defaults.filters.empty()) << text;
  }
}

}  // namespace
}  // namespace velmora::shell
