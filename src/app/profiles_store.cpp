/*
 * Turns the profiles store into JSON text and back, with tokens plain in memory and sealed in the
 * text, and applies changes to it. Loading hands parse_profiles to the store reader; saving hands
 * over profiles_file_text and a test of the file being replaced. Setting, adding and removing go
 * through saved_change, which edits a copy, saves it and then swaps it in, so a failed save leaves
 * the caller's state alone. The path and the unreadable mark set by load_profiles steer later
 * saves, so a state needs its path before it is changed.
 */
#include "app/profiles_store.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <system_error>
#include <utility>

#include "platform/fs/store_file.h"

namespace velmora::app {
namespace {

using json::Node;

// These spellings must agree with auth_kind_name, which writes them, and kind_of, which maps them
// back. A name added here alone would be accepted and then read as Offline.
const std::vector<std::string>& kind_names() {
  static const std::vector<std::string> names{"Offline", "Microsoft"};
  return names;
}

// Falls back to Offline for any other name, so callers let read_variant refuse unknown names
// first.
AuthKind kind_of(std::string_view name) {
  return name == "Microsoft" ? AuthKind::Microsoft : AuthKind::Offline;
}

// "Offline", or the tagged form {"Offline": null}.
json::Result<AuthKind> read_kind(const Node& node) {
  if (node.kind == json::Kind::object) {
    // An empty object or one with two members names no single kind. Refusing both also guarantees
    // that front() below has a member to return.
    if (node.members().size() != 1) return std::unexpected(json::invalid_type(node, "enum AuthKind"));
    const json::Member only = node.members().front();
    // The key becomes a node of its own so that it passes the same name check as the plain string
    // form.
    Node tag(only.key);
    tag.end = only.key_end;
    auto name = json::read_variant(tag, kind_names());
    if (!name) return std::unexpected(name.error());
    // A kind carries no data, so {"Offline": null} is accepted and {"Offline": 1} is refused.
    if (only.value.kind != json::Kind::null)
      return std::unexpected(json::invalid_type(only.value, "unit variant"));
    return kind_of(*name);
  }
  auto name = json::read_variant(node, kind_names());
  if (!name) return std::unexpected(name.error());
  return kind_of(*name);
}

json::Value write_kind(const AuthKind& kind) { return std::string(auth_kind_name(kind)); }

// The stored form, before the tokens are unsealed.
json::Result<PersistedState> read_stored(std::string_view text) { return json::decode<PersistedState>(text); }

}  // namespace

std::string_view auth_kind_name(AuthKind kind) {
  return kind == AuthKind::Microsoft ? "Microsoft" : "Offline";
}

const json::Table<Profile>& json_table(json::For<Profile>) {
  // Built on the first call and shared by later ones. "kind" brings its own codec because the enum
  // is stored by name, not by number.
  static const json::Table<Profile> table(
      "Profile", {
                     json::field("id", &Profile::id),
                     json::field("username", &Profile::username),
                     json::field("uuid", &Profile::uuid),
                     json::field("kind", &Profile::kind, json::Codec<AuthKind>{read_kind, write_kind}),
                     json::field("access_token", &Profile::access_token),
                 });
  return table;
}

const json::Table<PersistedState>& json_table(json::For<PersistedState>) {
  // The path and the unreadable mark have no field here, which keeps them out of the file;
  // load_profiles fills them in after reading.
  static const json::Table<PersistedState> table("PersistedState",
                                                 {
                                                     json::field("profiles", &PersistedState::profiles),
                                                     json::field("active_id", &PersistedState::active_id),
                                                 });
  return table;
}

json::Result<PersistedState> parse_profiles(std::string_view text, const crypto::Sealer& sealer) {
  auto state = read_stored(text);
  if (!state) return state;
  // A token sealed for another user or machine reads as none: that player signs in again.
  for (Profile& profile : state->profiles) {
    if (profile.access_token) profile.access_token = sealer.unseal(*profile.access_token);
  }
  return state;
}

std::string profiles_file_text(const PersistedState& state, const crypto::Sealer& sealer) {
  // Sealing works on a copy because the caller's state goes on holding the plain tokens.
  PersistedState stored = state;
  // No key to seal with: the token is dropped rather than kept in the clear.
  for (Profile& profile : stored.profiles) {
    if (profile.access_token) profile.access_token = sealer.seal(*profile.access_token);
  }
  return json::pretty(json::write_as(stored));
}

// Nothing is sealed on this way out, so the result suits a command's answer and not a file.
json::Value profile_value(const Profile& profile) { return json::write_as(profile); }

PersistedState load_profiles(const std::filesystem::path& config_dir, const crypto::Sealer& sealer) {
  std::error_code ignored;
  std::filesystem::create_directories(config_dir, ignored);
  const std::filesystem::path path = config_dir / profiles_file_name;
  auto read = fs::read_store(path, [&](std::string_view text) { return parse_profiles(text, sealer); });
  PersistedState state;
  if (read.record) state = std::move(*read.record);
  // Set after the record is moved in: that assignment replaces the whole state and would reset
  // both fields to the parsed record's defaults.
  state.unreadable = read.unreadable;
  state.path = path.string();
  return state;
}

// The old file is judged by read_stored, which unseals nothing, so a token sealed elsewhere does
// not make it count as damaged.
std::expected<void, fs::SaveError> save_profiles(const PersistedState& state, const crypto::Sealer& sealer) {
  // A file the start could not read is kept whatever it reads as now: the
  // profiles it holds are not in the store.
  return fs::replace_store_file(
      state.path, [&] { return profiles_file_text(state, sealer); },
      [&](std::string_view old) { return !state.unreadable && read_stored(old).has_value(); });
}

namespace {

// `state` changed by `change` once the changed store is saved; left as it was otherwise.
std::expected<void, fs::SaveError> saved_change(PersistedState& state, const crypto::Sealer& sealer,
                                                const std::function<void(PersistedState&)>& change) {
  PersistedState changed;
  // A copy that memory cannot hold fails the change as its save would.
  auto saved = fs::unless_out_of_memory([&] {
    // The copy takes over the path and the unreadable mark. save_profiles needs both, so the mark
    // may be cleared only once the save is done.
    changed = state;
    change(changed);
    return save_profiles(changed, sealer);
  });
  if (!saved) return saved;
  changed.unreadable = false;  // the file now holds this store
  // Moving the vector and strings allocates nothing, so no failure can come between the saved file
  // and the state in memory.
  state = std::move(changed);
  return {};
}

}  // namespace

std::expected<void, fs::SaveError> set_active(PersistedState& state, std::string_view id,
                                              const crypto::Sealer& sealer) {
  const bool known = std::any_of(state.profiles.begin(), state.profiles.end(),
                                 [id](const Profile& profile) { return profile.id == id; });
  // An unknown id gives success, so the caller cannot tell it from a saved change by the result.
  if (!known) return {};
  return saved_change(state, sealer, [&](PersistedState& changed) { changed.active_id = std::string(id); });
}

std::expected<void, fs::SaveError> add_profile(PersistedState& state, Profile profile,
                                               const crypto::Sealer& sealer) {
  return saved_change(state, sealer, [&](PersistedState& changed) {
    // The id is copied before the profile is moved from. Adding "a" to an empty store makes it
    // active; adding "b" next leaves "a" active.
    if (!changed.active_id) changed.active_id = profile.id;
    changed.profiles.push_back(std::move(profile));
  });
}

std::expected<void, fs::SaveError> remove_profile(PersistedState& state, std::string_view id,
                                                  const crypto::Sealer& sealer) {
  return saved_change(state, sealer, [&](PersistedState& changed) {
    // Erasing comes first, so front() below is a remaining profile. With "a", "b", "c" and "a"
    // active, removing "a" activates "b", while removing "c" keeps "a".
    std::erase_if(changed.profiles, [id](const Profile& profile) { return profile.id == id; });
    if (changed.active_id == id) {
      changed.active_id =
          changed.profiles.empty() ? std::nullopt : std::optional<std::string>(changed.profiles.front().id);
    }
  });
}

}  // namespace velmora::app
