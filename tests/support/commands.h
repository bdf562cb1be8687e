// Commands of the real table run on a state, as the page calls them, and
// waited for: what the page would be answered.
#pragma once

#include <expected>
#include <future>
#include <memory>
#include <string>
#include <string_view>

#include "app/app_state.h"
#include "bridge/command.h"
#include "platform/json/fields.h"
#include "support/dispatch.h"
#include "wiring/register_all.h"

namespace velmora::test {

class Commands {
 public:
  explicit Commands(app::AppState& state) : bridge_(state, wiring::all_commands()) {}

  // `args` holds the page's camelCase keys.
  bridge::Outcome call(std::string_view name, const json::Value& args, progress::Window window = nullptr) {
    return dispatch_and_wait(bridge_, name, args.dump(), std::move(window));
  }

  // Starts a command; its answer comes through the future (task commands run
  // on a thread of their own meanwhile).
  std::future<bridge::Outcome> start(std::string_view name, const json::Value& args,
                                     progress::Window window = nullptr) {
    auto answer = std::make_shared<std::promise<bridge::Outcome>>();
    auto settled = answer->get_future();
    bridge_.dispatch(name, args.dump(), std::move(window),
                     [answer](bridge::Outcome outcome) { answer->set_value(std::move(outcome)); });
    return settled;
  }

  // The record a command answers, read back as the page would, or its failure text.
  std::expected<modpacks::InstalledModpack, std::string> modpack(std::string_view name,
                                                                 const json::Value& args,
                                                                 progress::Window window = nullptr) {
    auto answer = call(name, args, std::move(window));
    if (!answer) return std::unexpected(answer.error());
    auto record = json::decode<modpacks::InstalledModpack>(answer->dump());
    if (!record) return std::unexpected("not a modpack: " + answer->dump());
    return std::move(*record);
  }

 private:
  bridge::Bridge bridge_;
};

}  // namespace velmora::test
