#include <exception>
#include <string>
#include <thread>
#include <utility>

#include "bridge/command.h"

namespace velmora::bridge {
namespace {

std::string internal_error(std::string_view what) { return "erreur interne: " + std::string(what); }

// What a call answers when even its internal error cannot be made: short
// enough to be held inside the string itself, it needs no memory.
constexpr std::string_view bare_internal_error = "erreur interne";

// The answer to the exception being handled: its internal error, or the bare
// one when memory is too short for that text.
Outcome failure_outcome() noexcept {
  try {
    try {
      throw;
    } catch (const std::exception& error) {
      return std::unexpected(internal_error(error.what()));
    } catch (...) {
      return std::unexpected(internal_error("exception inconnue"));
    }
  } catch (...) {
    return std::unexpected(std::string(bare_internal_error));
  }
}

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
  } catch (...) {
    return failure_outcome();
  }
}

// Hands the outcome to the answer channel. A channel that throws has
// delivered nothing (the value could not be serialised, memory ran out): the
// call is answered with that failure instead, then with the bare internal
// error, so that it is never left without an answer. Nothing escapes: a
// failure here must not end the process or a worker thread.
void deliver(const Answer& answer, Outcome outcome) noexcept {
  try {
    answer(std::move(outcome));
    return;
  } catch (...) {
    outcome = failure_outcome();
  }
  try {
    answer(std::move(outcome));
    return;
  } catch (...) {
  }
  try {
    answer(std::unexpected(std::string(bare_internal_error)));
  } catch (...) {
    // Nothing more can reach the page.
  }
}

// Answers the call, or starts the task that will; an exception out of here
// (memory too short for a text or a thread) comes before any answer.
void start_call(const CommandSpec* spec, const Body* body, app::AppState& state, std::string_view name,
                std::string_view arguments_json, progress::Window window, const Answer& answer) {
  if (body == nullptr) {
    deliver(answer, std::unexpected("command " + std::string(name) + " not found"));
    return;
  }
  if (spec->path == Path::sync) {
    deliver(answer, run_call(*spec, *body, state, window, arguments_json));
    return;
  }
  // One thread per task, no cap: a sign-in poll may wait for minutes. The task
  // owns copies of everything it reads, so it does not depend on this call.
  std::thread([spec, body = *body, &state, window = std::move(window), text = std::string(arguments_json),
               answer]() mutable {
    Outcome outcome = run_call(*spec, body, state, window, text);
    window.reset();
    deliver(answer, std::move(outcome));
  }).detach();
}

}  // namespace

Bridge::Bridge(app::AppState& state, Registry registry) : state_(state), registry_(std::move(registry)) {}

void Bridge::dispatch(std::string_view name, std::string_view arguments_json, progress::Window window,
                      Answer answer) {
  const CommandSpec* spec = find_command(name);
  const Body* body = spec != nullptr ? registry_.find(name) : nullptr;
  try {
    start_call(spec, body, state_, name, arguments_json, std::move(window), answer);
  } catch (...) {
    deliver(answer, failure_outcome());
  }
}

}  // namespace velmora::bridge
