#include "app/profiles_store.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <utility>

#include "app/store_file.h"
#include "platform/fs/files.h"

namespace velmora {
namespace {

using json::Node;
using json::Record;

const std::vector<std::string>& kind_names() {
  static const std::vector<std::string> names{"Offline", "Microsoft"};
  return names;
}

AuthKind kind_of(std::string_view name) { return name == "Microsoft" ? AuthKind::Microsoft : AuthKind::Offline; }

// "Offline", or the tagged form {"Offline": null}.
json::Result<AuthKind> read_kind(const Node& node) {
  if (node.kind == json::Kind::object) {
    if (node.members.size() != 1) return std::unexpected(json::invalid_type(node, "enum AuthKind"));
    const json::Member& only = node.members.front();
    Node tag;
    tag.kind = json::Kind::string;
    tag.string = only.key;
    tag.end = only.key_end;
    auto name = json::read_variant(tag, kind_names());
    if (!name) return std::unexpected(name.error());
    if (only.value.kind != json::Kind::null) return std::unexpected(json::invalid_type(only.value, "unit variant"));
    return kind_of(*name);
  }
  auto name = json::read_variant(node, kind_names());
  if (!name) return std::unexpected(name.error());
  return kind_of(*name);
}

const Record<Profile>& profile_record() {
  static const Record<Profile> record = [] {
    Record<Profile> r("Profile");
    r.text("id", &Profile::id).text("username", &Profile::username).text("uuid", &Profile::uuid);
    r.required("kind", [](const Node& node, Profile& target) {
      return Record<Profile>::assign(read_kind(node), target.kind);
    });
    r.optional_text("access_token", &Profile::access_token);
    return r;
  }();
  return record;
}

json::Result<Profile> read_profile(const Node& node) { return profile_record().read(node); }

const Record<PersistedState>& state_record() {
  static const Record<PersistedState> record = [] {
    Record<PersistedState> r("PersistedState");
    r.required("profiles", [](const Node& node, PersistedState& target) {
      return Record<PersistedState>::assign(json::read_list<Profile>(node, read_profile), target.profiles);
    });
    r.optional_text("active_id", &PersistedState::active_id);
    return r;
  }();
  return record;
}

// The stored form, before the tokens are unsealed.
json::Result<PersistedState> read_stored(std::string_view text) {
  return json::decode<PersistedState>(text, [](const Node& node) { return state_record().read(node); });
}

json::Value stored_profile(const Profile& profile, const crypto::Sealer& sealer) {
  json::Value out = profile_value(profile);
  // No key to seal with: the token is dropped rather than kept in the clear.
  std::optional<std::string> sealed;
  if (profile.access_token) sealed = sealer.seal(*profile.access_token);
  out["access_token"] = json::or_null(sealed);
  return out;
}

}  // namespace

std::string_view auth_kind_name(AuthKind kind) { return kind == AuthKind::Microsoft ? "Microsoft" : "Offline"; }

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
  json::Value profiles = json::Value::array();
  for (const Profile& profile : state.profiles) profiles.push_back(stored_profile(profile, sealer));
  json::Value out = json::Value::object();
  out["profiles"] = std::move(profiles);
  out["active_id"] = json::or_null(state.active_id);
  return json::pretty(out);
}

json::Value profile_value(const Profile& profile) {
  json::Value out = json::Value::object();
  out["id"] = profile.id;
  out["username"] = profile.username;
  out["uuid"] = profile.uuid;
  out["kind"] = std::string(auth_kind_name(profile.kind));
  out["access_token"] = json::or_null(profile.access_token);
  return out;
}

PersistedState load_profiles(const std::filesystem::path& config_dir, const crypto::Sealer& sealer) {
  std::error_code ignored;
  std::filesystem::create_directories(config_dir, ignored);
  const std::filesystem::path path = config_dir / profiles_file_name;
  PersistedState state;
  if (auto text = fs::read_file(path)) {
    if (auto read = parse_profiles(*text, sealer)) state = std::move(*read);
  }
  state.path = path.string();
  return state;
}

void save_profiles(const PersistedState& state, const crypto::Sealer& sealer) {
  std::string text;
  try {
    text = profiles_file_text(state, sealer);
  } catch (const std::exception&) {
    return;  // a text that cannot be made is not written
  }
  replace_store_file(state.path, text, [](std::string_view old) { return read_stored(old).has_value(); });
}

void set_active(PersistedState& state, std::string_view id, const crypto::Sealer& sealer) {
  const bool known = std::any_of(state.profiles.begin(), state.profiles.end(),
                                 [id](const Profile& profile) { return profile.id == id; });
  if (!known) return;
  state.active_id = std::string(id);
  save_profiles(state, sealer);
}

void add_profile(PersistedState& state, Profile profile, const crypto::Sealer& sealer) {
  if (!state.active_id) state.active_id = profile.id;
  state.profiles.push_back(std::move(profile));
  save_profiles(state, sealer);
}

void remove_profile(PersistedState& state, std::string_view id, const crypto::Sealer& sealer) {
  std::erase_if(state.profiles, [id](const Profile& profile) { return profile.id == id; });
  if (state.active_id == id) {
    state.active_id = state.profiles.empty() ? std::nullopt : std::optional<std::string>(state.profiles.front().id);
  }
  save_profiles(state, sealer);
}

}  // namespace velmora
