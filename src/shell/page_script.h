// The script side of the shell: the object injected into the page and the
// calls the shell makes into it.
//
// The injected object is `window.velmora` (top frame, our scheme only, at
// document start):
//
//   velmora.invoke(name, args)   -> Promise: resolves with the command's JSON
//                                   value, rejects with its plain French text
//   velmora.listen(event, fn)    -> a function that stops this listening
//   velmora.openFileDialog({ title?, filters: [{ name, extensions }], multiple })
//                                -> Promise of the chosen path, or null
//
// Each message it posts carries a per-window token that only the injected
// script knows; the shell drops messages without it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/json/json.h"

namespace velmora::shell {

// The name of the script message handler the injected object posts to.
inline constexpr std::string_view message_handler = "velmora";

// The injected script for one window.
std::string bridge_script(std::string_view token);

// A JSON text that is also safe as JavaScript source: U+2028 and U+2029 are
// written as escapes, invalid UTF-8 is replaced.
std::string script_literal(const json::Value& value);

// Settles the page's pending call `id`: resolves with `value` or rejects with it.
std::string settle_script(std::uint64_t id, bool ok, const json::Value& value);

// Delivers one event payload to every listener of `event`.
std::string event_script(std::string_view event, std::string_view payload);

// A message posted by the injected script, once its envelope is read.
struct PageMessage {
  enum class Kind { invoke, dialog };
  Kind kind = Kind::invoke;
  std::uint64_t id = 0;
  std::string name;       // invoke: the command name
  std::string arguments;  // invoke: the argument object as JSON text; dialog: the options
};

// Reads a posted message; none when it is malformed or its token is not `token`.
std::optional<PageMessage> read_page_message(std::string_view text, std::string_view token);

}  // namespace velmora::shell
