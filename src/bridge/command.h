// The command bridge: the one entry through which the page reaches the core.
//
// The page calls a command by name with a JSON object of camelCase arguments.
// The name is matched exactly against the command table; the arguments are read
// in the table's order with the table's kinds before any body runs; the
// synchronous commands answer at once on the calling thread, the others run as
// tasks on threads of their own. Every call ends in exactly one answer: a JSON value, or
// one French text.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/json/json.h"
#include "progress/progress.h"

namespace velmora::app {
// The shared state is the app's; the bridge only hands it on to the bodies.
struct AppState;
}  // namespace velmora::app

namespace velmora::bridge {

enum class ArgKind { text, optional_text, u32, u64 };
enum class Path { sync, task };

struct ArgSpec {
  std::string key;  // camelCase, as the page sends it
  ArgKind kind;
};

struct CommandSpec {
  std::string name;
  std::vector<ArgSpec> args;  // in reading order
  Path path;
  bool takes_state;
  bool takes_window;
};

// Every command of the core, each once.
const std::vector<CommandSpec>& command_table();
const CommandSpec* find_command(std::string_view name);

// A call's arguments once read and checked against the table.
class Arguments {
 public:
  using Value = std::variant<std::string, std::optional<std::string>, std::uint32_t, std::uint64_t>;

  void set(std::string key, Value value) { values_.insert_or_assign(std::move(key), std::move(value)); }
  // Each accessor expects the kind the table gives the key.
  const std::string& text(std::string_view key) const;
  std::optional<std::string> optional_text(std::string_view key) const;
  std::uint32_t u32(std::string_view key) const;
  std::uint64_t u64(std::string_view key) const;

 private:
  std::map<std::string, Value, std::less<>> values_;
};

// Reads the arguments of `spec` out of a call's JSON object, in table order;
// the first failing key gives the rejection text
// "invalid args `{key}` for command `{name}`: {reason}".
std::expected<Arguments, std::string> read_arguments(const CommandSpec& spec, const json::Node& object);

// What a body receives besides its arguments.
struct Context {
  app::AppState& state;
  progress::Window window;  // the calling window (progress); may be null
};

// A body's outcome: its result as JSON, or its French failure text.
using Outcome = std::expected<json::Value, std::string>;
using Body = std::function<Outcome(Context&, const Arguments&)>;

// Bodies by command name. A command of the table without a registered body
// is answered "command {} not found", as an unknown name is.
class Registry {
 public:
  // `name` must be a command of the table, given one body only; the table
  // is built once at start, so a breach throws std::invalid_argument there.
  void add(std::string_view name, Body body);
  const Body* find(std::string_view name) const;

 private:
  std::map<std::string, Body, std::less<>> bodies_;
};

// Settles the page's promise: a value resolves it, a text rejects it.
// May be called from any thread. A channel that cannot carry its outcome (the
// value cannot be serialised, memory runs out) throws, having sent nothing:
// the bridge then answers that failure in its place ("erreur interne: ...",
// or "erreur interne" when even that text cannot be made).
using Answer = std::function<void(Outcome)>;

class Bridge {
 public:
  Bridge(app::AppState& state, Registry registry);

  // Synchronous commands answer before this returns; task commands start a
  // thread of their own and this returns before the task reads any argument.
  // `arguments_json` is the call's argument object as JSON text. Every call
  // is answered once, even when memory runs out on its way.
  void dispatch(std::string_view name, std::string_view arguments_json, progress::Window window,
                Answer answer);

 private:
  app::AppState& state_;
  Registry registry_;
};

}  // namespace velmora::bridge
