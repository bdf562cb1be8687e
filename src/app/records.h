// The records of the settings and profiles stores.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmora::app {

struct AppSettings {
  std::uint32_t ram_mb = 4096;
  std::string game_dir;      // full path of the game folder
  std::string github_token;  // plain in memory; sealed in "settings.json"
  friend bool operator==(const AppSettings&, const AppSettings&) = default;
};

enum class AuthKind { Offline, Microsoft };

struct Profile {
  std::string id;
  std::string username;
  std::string uuid;
  AuthKind kind = AuthKind::Offline;
  std::optional<std::string> access_token;  // plain in memory; sealed in "profiles.json"
  friend bool operator==(const Profile&, const Profile&) = default;
};

// The record of "profiles.json", with the file's full path and how start-up
// found the file (neither is ever written into it).
struct PersistedState {
  std::vector<Profile> profiles;
  std::optional<std::string> active_id;
  std::string path;
  // A file stood there but could not be read (damaged, no regular file, too
  // large for the memory left): the store may lack profiles it holds, until
  // a save replaces it.
  bool unreadable = false;
  friend bool operator==(const PersistedState&, const PersistedState&) = default;
};

}  // namespace velmora::app
