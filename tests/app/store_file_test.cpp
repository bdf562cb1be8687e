// What every store save does with the file it is about to replace.
#include <gtest/gtest.h>

#include <functional>

#include "app/profiles_store.h"
#include "app/settings_store.h"
#include "app/state_fixture.h"
#include "modpacks/store/store.h"
#include "support/temp_dir.h"

namespace velmora {
namespace {

using test::TempDir;

struct StoreSave {
  std::string file;
  std::function<bool(const app::Environment&)> save;  // whether the save was made
};

const StoreSave store_saves[] = {
    {"settings.json",
     [](const app::Environment& env) {
       return app::save_settings_file(env, app::AppSettings{1, "/g", "ghp_x"}).has_value();
     }},
    {"profiles.json",
     [](const app::Environment& env) {
       return app::save_profiles(
                  app::PersistedState{{}, std::nullopt, (env.config_dir / "profiles.json").string()},
                  env.sealer)
           .has_value();
     }},
    {"modpacks.json",
     [](const app::Environment& env) {
       return modpacks::save_modpacks(
                  modpacks::PersistedModpacks{{}, (env.config_dir / "modpacks.json").string()})
           .has_value();
     }},
};

// A file that cannot be read cannot be kept beside itself either; replacing it
// would lose it, so the save leaves it and fails (the command answers the
// failure). A link loop stands for any unreadable file: root, who may run the
// tests, reads every plain file whatever its mode.
TEST(StoreSave, AFileThatCannotBeReadIsNotReplaced) {
  for (const StoreSave& store : store_saves) {
    TempDir dir;
    const app::Environment env = test::temp_environment(dir);
    std::filesystem::create_directories(env.config_dir);
    const auto path = env.config_dir / store.file;
    std::filesystem::create_symlink(store.file, path);
    EXPECT_FALSE(store.save(env)) << store.file;
    EXPECT_TRUE(std::filesystem::is_symlink(std::filesystem::symlink_status(path))) << store.file;
  }
}

}  // namespace
}  // namespace velmora
