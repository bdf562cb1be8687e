// A store write held while the window reads, through the real command table
// in one process: the synchronous reads answer at once, with what the file
// holds, and the held change shows once it is saved.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>

#include "app/state_fixture.h"
#include "modpacks/store/store.h"
#include "support/commands.h"
#include "support/temp_dir.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;

// The modpacks store's save, held once it has begun until the test lets it go.
class HeldSave {
 public:
  modpacks::ModpackStore::Save save() {
    return [this](const modpacks::PersistedModpacks& list) {
      {
        std::unique_lock lock(mutex_);
        begun_ = true;
        changed_.notify_all();
        changed_.wait(lock, [&] { return released_; });
      }
      return modpacks::save_modpacks(list);
    };
  }
  bool wait_begun() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 30s, [&] { return begun_; });
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool begun_ = false, released_ = false;
};

TEST(StoreWrite, TheWindowsReadsAnswerWhileAModpacksSaveIsHeld) {
  test::TempDir dir;
  app::LoadedState loaded = app::load_app_state(test::temp_environment(dir));
  HeldSave held;
  app::AppState state(std::move(loaded.env), std::move(loaded.settings), std::move(loaded.modpacks),
                      std::move(loaded.profiles), held.save());
  test::Commands commands(state);

  auto creating = commands.start(
      "create_custom_modpack",
      {{"title", "Pack"}, {"gameVersion", "1.20.1"}, {"loader", "fabric"}, {"loaderVersion", nullptr}});
  ASSERT_TRUE(held.wait_begun());
  // Read on a thread of its own, so that a read waiting for the write fails
  // the test instead of holding it.
  auto reading = std::async(std::launch::async, [&] {
    return std::vector<bridge::Outcome>{commands.call("list_installed_modpacks", json::Value::object()),
                                        commands.call("get_settings", json::Value::object()),
                                        commands.call("list_profiles", json::Value::object())};
  });
  const bool answered = reading.wait_for(10s) == std::future_status::ready;
  held.release();
  ASSERT_TRUE(answered) << "a read waited for the held save";
  const auto reads = reading.get();
  for (const auto& read : reads) ASSERT_TRUE(read) << read.error();
  // Nothing is shown that the file does not hold yet.
  EXPECT_EQ(*reads[0], json::Value::array());

  const auto created = creating.get();
  ASSERT_TRUE(created) << created.error();
  const auto after = commands.call("list_installed_modpacks", json::Value::object());
  ASSERT_TRUE(after);
  ASSERT_EQ(after->size(), 1u);
  EXPECT_EQ((*after)[0]["id"], (*created)["id"]);
}

}  // namespace
}  // namespace velmora
