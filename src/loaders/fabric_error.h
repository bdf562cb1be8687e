// The failure of installing Fabric or Quilt for a launch.
#pragma once

#include <string>

namespace velmora::loaders {

struct FabricInstallError {
  enum class Kind { network, disk, not_published };
  Kind kind = Kind::network;
  std::string cause;                                 // network, disk: the cause's own text
  std::string loader, loader_version, game_version;  // not_published

  //   network        "erreur réseau: {cause}"
  //   disk           "erreur disque: {cause}"
  //   not_published  "aucun profil {loader} {loader_version} publié pour Minecraft {game_version}"
  std::string text() const;

  static FabricInstallError network(std::string cause) {
    return {Kind::network, std::move(cause), {}, {}, {}};
  }
  static FabricInstallError disk(std::string cause) { return {Kind::disk, std::move(cause), {}, {}, {}}; }
  static FabricInstallError not_published(std::string loader, std::string loader_version,
                                          std::string game_version) {
    return {Kind::not_published, {}, std::move(loader), std::move(loader_version), std::move(game_version)};
  }
};

}  // namespace velmora::loaders
