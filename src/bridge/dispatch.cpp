#include <exception>
#include <string>
#include <thread>
#include <utility>

#include "bridge/command.h"

namespace velmora::bridge {
namespace {

std::string internal_error(std::string_view what) { return "erreur interne: " + std::string(what); }

// The call's argument object; an empty text stands for no arguments.
std::expected<json::Tree, std::string> parse_arguments(const CommandSpec& spec, std::string_view text) {
  if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) {
    json::Tree empty;
    empty.kind = json::Kind::object;
    return empty;
  }
  auto node = json::parse(text);
  if (!node) return std::unexpected("invalid args for command `" + spec.name + "`: " + node.error().text());
  return std::move(*node);
}

// Reads the arguments and runs the body. Nothing escapes: an exception from a
// body becomes a French rejection, and the next call is served as usual.
Outcome run_call(const CommandSpec& spec, const Body& body, app::AppState& state,
                 const progress::Window& window, std::string_view arguments_json) {
  try {
    auto object = parse_arguments(spec, arguments_json);
    if (!object) return std::unexpected(object.error());
    auto arguments = read_arguments(spec, *object);
    if (!arguments) return std::unexpected(arguments.error());
    Context context{state, spec.takes_window ? window : nullptr};
    return body(context, *arguments);
  } catch (const std::exception& error) {
    return std::unexpected(internal_error(error.what()));
  } catch (...) {
    return std::unexpected(internal_error("exception inconnue"));
  }
}

void deliver(const Answer& answer, Outcome outcome) {
  try {
    answer(std::move(outcome));
  } catch (...) {
    // The answer channel belongs to the window; a failure there must not end
    // the process or a worker thread.
  }
}

}  // namespace

Bridge::Bridge(app::AppState& state, Registry registry) : state_(state), registry_(std::move(registry)) {}

void Bridge::dispatch(std::string_view name, std::string_view arguments_json, progress::Window window,
                      Answer answer) {
  const CommandSpec* spec = find_command(name);
  const Body* body = spec != nullptr ? registry_.find(name) : nullptr;
  if (body == nullptr) {
    deliver(answer, std::unexpected("command " + std::string(name) + " not found"));
    return;
  }
  if (spec->path == Path::sync) {
    deliver(answer, run_call(*spec, *body, state_, window, arguments_json));
    return;
  }
  // One thread per task, no cap: a sign-in poll may wait for minutes. The task
  // owns copies of everything it reads, so it does not depend on this call.
  try {
    std::thread([spec, body = *body, &state = state_, window = std::move(window),
                 text = std::string(arguments_json), answer]() mutable {
      Outcome outcome = run_call(*spec, body, state, window, text);
      window.reset();
      deliver(answer, std::move(outcome));
    }).detach();
  } catch (const std::exception& error) {
    deliver(answer, std::unexpected(internal_error(error.what())));
  }
}

}  // namespace velmora::bridge
