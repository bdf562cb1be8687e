/*
 * Finds a stylesheet's background colour by a small text scan. The sheet loses its comments, is
 * split into top-level rules, and is searched for a selector and a property; the value found is
 * read as a hex colour or followed once through a :root custom property. Specificity plays no
 * part: the order of the searches and of the rules decides.
 */
#include "shell/page_background.h"

#include <string>
#include <vector>

#include "platform/text/ascii.h"
#include "shell/assets/asset_server.h"

namespace velmora::shell {

namespace {

struct Rule {
  std::string selectors;
  std::string body;
};

std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

std::string without_comments(std::string_view css) {
  std::string out;
  for (std::size_t at = 0; at < css.size();) {
    if (css.substr(at, 2) == "/*") {
      const auto end = css.find("*/", at + 2);
      if (end == std::string_view::npos) break;
      at = end + 2;
      continue;
    }
    out += css[at++];
  }
  return out;
}

// Top-level rules only: the bodies of nested blocks (media queries) are not split.
std::vector<Rule> rules_of(std::string_view css) {
  std::vector<Rule> rules;
  std::size_t at = 0;
  while (at < css.size()) {
    const auto open = css.find('{', at);
    if (open == std::string_view::npos) break;
    int depth = 1;
    std::size_t close = open + 1;
    for (; close < css.size() && depth > 0; ++close) {
      if (css[close] == '{') ++depth;
      if (css[close] == '}') --depth;
    }
    // A block left open ends the scan; the rules before it are kept.
    if (depth > 0) break;
    // close stands one past the matching brace, hence the 2 taken off: in "a{b}" open is 1 and
    // close is 4, so the body is 1 character long.
    rules.push_back(
        {std::string(trim(css.substr(at, open - at))), std::string(css.substr(open + 1, close - open - 2))});
    at = close;
  }
  return rules;
}

// Compares whole entries of the comma-separated list: "html, body" selects body, while "body.dark"
// does not.
bool selects(const Rule& rule, std::string_view selector) {
  std::string_view list = rule.selectors;
  while (!list.empty()) {
    const auto comma = list.find(',');
    if (trim(list.substr(0, comma)) == selector) return true;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return false;
}

// The value of the last declaration of `property` in a rule's body.
std::optional<std::string> declared(const Rule& rule, std::string_view property) {
  std::optional<std::string> value;
  std::string_view body = rule.body;
  while (!body.empty()) {
    const auto semicolon = body.find(';');
    const std::string_view declaration = body.substr(0, semicolon);
    const auto colon = declaration.find(':');
    if (colon != std::string_view::npos && trim(declaration.substr(0, colon)) == property)
      value = std::string(trim(declaration.substr(colon + 1)));
    if (semicolon == std::string_view::npos) break;
    body.remove_prefix(semicolon + 1);
  }
  return value;
}

// A short digit is doubled by the factor 17, as f becomes ff: "#f80" gives 255, 136 and 0 before
// the division. Other lengths, and so forms with alpha, give none.
std::optional<Colour> hex_colour(std::string_view text) {
  if (!text.starts_with('#') || (text.size() != 4 && text.size() != 7)) return std::nullopt;
  const bool short_form = text.size() == 4;
  double channels[3];
  for (int i = 0; i < 3; ++i) {
    const int high = text::hex_digit_value(text[1 + (short_form ? i : 2 * i)]);
    const int low = text::hex_digit_value(text[1 + (short_form ? i : 2 * i + 1)]);
    if (high < 0 || low < 0) return std::nullopt;
    channels[i] = (short_form ? high * 17 : high * 16 + low) / 255.0;
  }
  return Colour{channels[0], channels[1], channels[2]};
}

std::optional<Colour> colour_of(std::string_view value, const std::vector<Rule>& rules) {
  if (value.starts_with("var(") && value.ends_with(')')) {
    // Drops the 4 characters of "var(" and the closing bracket: "var(--bg)" has 9 characters, so 4
    // are kept, "--bg".
    const std::string_view name = trim(value.substr(4, value.size() - 5));
    for (const Rule& rule : rules) {
      if (!selects(rule, ":root")) continue;
      // The first :root rule that sets the name decides. Its value goes straight to hex_colour, so
      // a variable naming another variable gives none.
      if (auto set = declared(rule, name)) return hex_colour(*set);
    }
    return std::nullopt;
  }
  return hex_colour(value);
}

}  // namespace

std::optional<Colour> stylesheet_background(std::string_view css) {
  const std::vector<Rule> rules = rules_of(without_comments(css));
  for (std::string_view selector : {"body", "html", ":root"}) {
    for (const Rule& rule : rules) {
      if (!selects(rule, selector)) continue;
      for (std::string_view property : {"background-color", "background"}) {
        // The first declaration met settles the answer, even when its value is no plain colour.
        // Within one rule background-color is asked for before background, whatever their order in
        // the text.
        if (auto value = declared(rule, property)) return colour_of(*value, rules);
      }
    }
  }
  return std::nullopt;
}

std::optional<Colour> page_background(const EmbeddedPage& page) {
  const EmbeddedAsset* sheet = find_asset(page.assets, "/style.css");
  // The key is compared again, so an entry found under another key counts as no stylesheet.
  if (sheet == nullptr || sheet->key != "/style.css") return std::nullopt;
  auto css = decode_asset(*sheet);
  if (!css) return std::nullopt;
  return stylesheet_background(*css);
}

}  // namespace velmora::shell
