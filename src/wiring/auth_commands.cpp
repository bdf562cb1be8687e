/*
 * Registers the two commands of the device-code sign-in and takes it from the request for a code
 * to a stored profile. The caller hands the code and interval back to the second command, so no
 * pending sign-in is kept here between the two. Errors of either step, and of saving, are answered
 * as text.
 */
#include "wiring/auth_commands.h"

#include <utility>

#include "app/app_state.h"
#include "app/profiles_store.h"
#include "auth/microsoft_login.h"
#include "auth/profile_makers.h"

namespace velmora::wiring {

namespace {

bridge::Outcome start_login(bridge::Context& ctx) {
  auto response = auth::request_device_code(ctx.state.env.services);
  if (!response) return std::unexpected(response.error().text());
  return auth::to_json(auth::to_info(std::move(*response)));
}

// Appends the profile under the store's lock, which is released before the answer.
std::expected<void, fs::SaveError> store_profile(app::AppState& state, const app::Profile& profile) {
  auto profiles = state.profiles.lock();
  return app::add_profile(*profiles, profile, state.env.sealer);
}

bridge::Outcome poll_login(bridge::Context& ctx, const bridge::Arguments& args, const auth::Sleeper& sleep) {
  auto signed_in = auth::login_with_device_code(ctx.state.env.services, args.text("deviceCode"),
                                                args.u64("interval"), sleep);
  if (!signed_in) return std::unexpected(signed_in.error().text());
  // The token and identity are moved out of `signed_in`, which must not be read for them
  // afterwards.
  app::Profile profile = auth::make_microsoft_profile(
      std::move(signed_in->access_token),
      auth::GameIdentity{std::move(signed_in->profile.id), std::move(signed_in->profile.name)});
  // Storing comes before the answer, so a profile that could not be saved is reported as an error.
  if (auto stored = store_profile(ctx.state, profile); !stored) return std::unexpected(stored.error().text());
  return app::profile_value(profile);
}

}  // namespace

void register_auth_commands(bridge::Registry& registry, auth::Sleeper sleep) {
  registry.add("start_microsoft_login",
               [](bridge::Context& ctx, const bridge::Arguments&) { return start_login(ctx); });
  // The closure owns `sleep`, because the command runs after this function's parameter is gone.
  registry.add("poll_microsoft_login",
               [sleep = std::move(sleep)](bridge::Context& ctx, const bridge::Arguments& args) {
                 return poll_login(ctx, args, sleep);
               });
}

}  // namespace velmora::wiring
