#include <stdexcept>
#include <utility>

#include "bridge/command.h"

namespace velmora::bridge {

void Registry::add(std::string_view name, Body body) {
  // A body under a name the table lacks could never be called: a wiring mistake.
  if (find_command(name) == nullptr)
    throw std::invalid_argument("commande absente de la table: " + std::string(name));
  // A second body would silently replace the first: two adapters claim one command.
  if (!bodies_.try_emplace(std::string(name), std::move(body)).second)
    throw std::invalid_argument("commande pourvue deux fois: " + std::string(name));
}

const Body* Registry::find(std::string_view name) const {
  auto found = bodies_.find(name);
  return found == bodies_.end() ? nullptr : &found->second;
}

}  // namespace velmora::bridge
