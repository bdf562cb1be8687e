/*
 * Builds the scripts the shell runs in the page and reads the messages the page posts back. The
 * injected object numbers its calls and posts each as a JSON envelope; read_page_message checks
 * that envelope, and settle_script later resolves or rejects the promise kept under the same id.
 * Events need no call first: event_script hands them to the page's listeners.
 */
#include "shell/page_script.h"

#include <nlohmann/json.hpp>

namespace velmora::shell {

namespace {

// The injected object. "@TOKEN@" is replaced by the window's token (hex).
// Answers and events come back through window.__velmoraShell, which only the
// shell calls.
constexpr std::string_view script_template = R"JS((function () {
  'use strict';
  if (Object.prototype.hasOwnProperty.call(window, 'velmora')) return;
  const token = '@TOKEN@';
  const channel = window.webkit.messageHandlers.velmora;
  const pending = new Map();
  const listeners = new Map();
  let nextId = 1;

  function call(kind, fields) {
    return new Promise(function (resolve, reject) {
      const id = nextId++;
      pending.set(id, { resolve: resolve, reject: reject });
      try {
        channel.postMessage(JSON.stringify(Object.assign({ token: token, kind: kind, id: id }, fields)));
      } catch (error) {
        pending.delete(id);
        reject(String(error));
      }
    });
  }

  function settle(id, ok, value) {
    const entry = pending.get(id);
    if (!entry) return;
    pending.delete(id);
    if (ok) entry.resolve(value); else entry.reject(value);
  }

  function emit(event, payload) {
    const handlers = listeners.get(event);
    if (!handlers) return;
    for (const handler of Array.from(handlers.values())) {
      try { handler(payload); } catch (error) { console.error(error); }
    }
  }

  const api = {
    invoke: function (name, args) {
      let text;
      try { text = JSON.stringify(args === undefined ? {} : args); } catch (error) { return Promise.reject(String(error)); }
      return call('invoke', { name: String(name), args: text === undefined ? 'null' : text });
    },
    listen: function (event, handler) {
      const name = String(event);
      if (!listeners.has(name)) listeners.set(name, new Map());
      const handlers = listeners.get(name);
      const key = nextId++;
      handlers.set(key, handler);
      return function unlisten() { handlers.delete(key); };
    },
    openFileDialog: function (options) {
      let text;
      try { text = JSON.stringify(options || {}); } catch (error) { return Promise.reject(String(error)); }
      return call('dialog', { options: text });
    },
  };

  Object.defineProperty(window, 'velmora', { value: Object.freeze(api), enumerable: true });
  Object.defineProperty(window, '__velmoraShell', { value: Object.freeze({ settle: settle, emit: emit }) });
})();
)JS";

// The search resumes after the inserted text, so a replacement that contains `from` is not
// replaced again. `from` must not be empty, or the loop would not end.
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

}  // namespace

// The token lands in a single-quoted script string without escaping, so it must hold no quote,
// backslash or line break; hex digits meet that.
std::string bridge_script(std::string_view token) {
  return replace_all(std::string(script_template), "@TOKEN@", token);
}

std::string script_literal(const json::Value& value) {
  // Compact output (-1) stays on one line. Non-ASCII text is left as raw UTF-8 (false), which is
  // why the two separators can turn up as the bytes replaced below; they can only stand inside
  // strings, where an escape is valid.
  std::string text = value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  // Inside JSON strings these two are legal as raw bytes, but older script
  // engines end a line at them; escape them so the text is script everywhere.
  text = replace_all(std::move(text), "\xE2\x80\xA8", "\\u2028");
  return replace_all(std::move(text), "\xE2\x80\xA9", "\\u2029");
}

// The leading test makes the script do nothing in a document without the injected object, where
// the call would otherwise throw. Id 7 with true and null ends in settle(7, true, null); the page
// ignores an id that is no longer pending.
std::string settle_script(std::uint64_t id, bool ok, const json::Value& value) {
  return "window.__velmoraShell && window.__velmoraShell.settle(" + std::to_string(id) + ", " +
         (ok ? "true" : "false") + ", " + script_literal(value) + ");";
}

// The payload is quoted as a JSON string, so listeners receive text: a payload of {"a":1} reaches
// them as those 7 characters, not as an object.
std::string event_script(std::string_view event, std::string_view payload) {
  return "window.__velmoraShell && window.__velmoraShell.emit(" +
         script_literal(json::Value(std::string(event))) + ", " +
         script_literal(json::Value(std::string(payload))) + ");";
}

std::optional<PageMessage> read_page_message(std::string_view text, std::string_view token) {
  // The false turns exceptions off: malformed text gives a discarded value, tested next, instead
  // of a throw.
  auto envelope = nlohmann::json::parse(text, nullptr, false);
  if (envelope.is_discarded() || !envelope.is_object()) return std::nullopt;
  // The pointer leads into `envelope` and is null when the key is absent, so each use below tests
  // it first.
  auto field = [&](const char* key) -> const nlohmann::json* {
    auto found = envelope.find(key);
    return found == envelope.end() ? nullptr : &*found;
  };
  const auto* sent_token = field("token");
  const auto* kind = field("kind");
  const auto* id = field("id");
  // The token is checked before the other fields are judged, so a message without it is dropped
  // whatever else it holds.
  if (!sent_token || !sent_token->is_string() || sent_token->get<std::string>() != token) return std::nullopt;
  // Only an unsigned integer is taken: a negative or fractional id would be altered by the
  // conversion to 64 bits and could settle another call.
  if (!kind || !kind->is_string() || !id || !id->is_number_unsigned()) return std::nullopt;
  PageMessage message;
  message.id = id->get<std::uint64_t>();
  if (kind->get<std::string>() == "invoke") {
    const auto* name = field("name");
    const auto* args = field("args");
    // The arguments travel as JSON text inside the JSON envelope, so they must be a string here.
    // They are passed on unparsed: invoke called without arguments arrives as "{}".
    if (!name || !name->is_string() || !args || !args->is_string()) return std::nullopt;
    message.kind = PageMessage::Kind::invoke;
    message.name = name->get<std::string>();
    message.arguments = args->get<std::string>();
    return message;
  }
  if (kind->get<std::string>() == "dialog") {
    const auto* options = field("options");
    if (!options || !options->is_string()) return std::nullopt;
    message.kind = PageMessage::Kind::dialog;
    message.arguments = options->get<std::string>();
    return message;
  }
  // An unknown kind is treated like a malformed message.
  return std::nullopt;
}

}  // namespace velmora::shell
