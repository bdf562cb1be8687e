// The shared application state: one per process, built at start-up and never
// replaced. Each store sits behind its own lock, held for one step: a lookup,
// a copy, or a change and the save of its file. The installed modpacks keep
// their file writes out of that step: a change is saved from a copy, in its
// turn among the other changes, and only the swap of the saved copy takes the
// list's lock (modpacks/store/modpack_store.h), so that a reader never waits
// for a file write. Each installed modpack's folder has a lock of its own
// besides, held by a write into that folder; such a write holds several locks
// at once: its folder's, then the changes' turn, then the modpacks list's
// (never in another order). A new modpack's save holds the unfinished
// installs' gate (modpacks/store/unfinished.h) before the changes' turn. No
// lock is held while waiting on the network, a child process, a timer or
// another task, and no synchronous command takes a folder lock: none waits
// for another command's file work.
#pragma once

#include <filesystem>
#include <mutex>
#include <utility>

#include "app/records.h"
#include "modpacks/store/modpack_store.h"
#include "modpacks/store/unfinished.h"
#include "platform/crypto/seal.h"
#include "platform/services/services.h"

namespace velmora::app {

// A value that is only reached with its lock held.
template <class T>
class Guarded {
 public:
  class Locked {
   public:
    Locked(std::mutex& mutex, T& value) : lock_(mutex), value_(value) {}
    T& operator*() { return value_; }
    T* operator->() { return &value_; }

   private:
    std::unique_lock<std::mutex> lock_;
    T& value_;
  };

  Guarded() = default;
  explicit Guarded(T value) : value_(std::move(value)) {}
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  Locked lock() { return Locked(mutex_, value_); }
  // A copy taken under the lock.
  T copy() {
    std::lock_guard guard(mutex_);
    return value_;
  }

 private:
  std::mutex mutex_;
  T value_;
};

// What the run was started with; fixed after start-up, readable without a lock.
struct Environment {
  std::filesystem::path config_dir;
  std::filesystem::path data_dir;
  services::Services services;
  crypto::Sealer sealer;
};

struct AppState {
  // `save_modpacks` writes the modpacks list to its file (a test may hold it).
  AppState(Environment environment, AppSettings settings, modpacks::PersistedModpacks modpacks,
           PersistedState profiles, modpacks::ModpackStore::Save save_modpacks = modpacks::save_modpacks)
      : env(std::move(environment)),
        settings(std::move(settings)),
        modpacks(std::move(modpacks), std::move(save_modpacks)),
        profiles(std::move(profiles)),
        unfinished(env.data_dir) {}

  const Environment env;
  Guarded<AppSettings> settings;
  modpacks::ModpackStore modpacks;  // the installed modpacks, with a lock of its own
  Guarded<PersistedState> profiles;
  // New modpacks' folders until their records are saved, and the run's end for them.
  modpacks::UnfinishedModpacks unfinished;
};

}  // namespace velmora::app
