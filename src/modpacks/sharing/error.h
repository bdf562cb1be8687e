// The one error of every shared-modpack operation, and its French texts:
//
//   MissingToken  jeton d'accès personnel GitHub manquant — colle-en un dans
//                 les Paramètres (scope "public_repo")
//   Network       erreur réseau: {the HTTP client's text}
//   Disk          erreur disque: {the system's text}; for a record whose folder
//                 is not its own (store/folders.h), as the launch says it:
//                 erreur disque: le dossier du modpack "{folder}" n'est pas
//                 dans le dossier des modpacks "{modpacks}"
//   Api           l'API GitHub a renvoyé une erreur (code {status}): {body}
//   Archive       archive Velmora invalide: {detail}; for a manifest declared
//                 past the 16 MB of a document: archive Velmora invalide:
//                 entrée "manifest.json" trop volumineuse (plus de 16777216 octets);
//                 for a manifest path too long to be opened once placed:
//                 archive Velmora invalide: chemin trop long une fois placé
//                 (4096 octets au moins): "{the path's first 64 bytes}…";
//                 for one with a step no folder can hold: archive Velmora
//                 invalide: nom trop long (255 octets au plus): "{the step's
//                 first 64 bytes}…"
//   NameTooLong   nom de fichier trop long pour l'archive (4096 octets au
//                 moins): "{the name's first 64 bytes}…{its last 64 bytes}"
//                 (a file of a modpack to publish that no installer could place)
//   NotFound      dépôt Velmora introuvable, sans Release publiée, ou sans modpack.zip
//   ModpackGone   modpack introuvable (the store's: the modpack was deleted meanwhile)
//
// No text ever holds the token: callers put only service answers, client
// failures and fixed French details into an error.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <system_error>

namespace velmora::modpacks::sharing {

struct VelmoraError {
  enum class Kind { MissingToken, Network, Disk, Api, Archive, NameTooLong, NotFound, ModpackGone };

  Kind kind = Kind::NotFound;
  std::uint16_t status = 0;  // Api
  std::string detail;        // Network, Disk: the cause; Api: the body; Archive: the detail;
                             // NameTooLong: the name

  static VelmoraError missing_token() { return {Kind::MissingToken, 0, {}}; }
  static VelmoraError network(std::string cause) { return {Kind::Network, 0, std::move(cause)}; }
  static VelmoraError disk(std::string cause) { return {Kind::Disk, 0, std::move(cause)}; }
  static VelmoraError disk(const std::error_code& error);
  static VelmoraError api(std::uint16_t status, std::string message) {
    return {Kind::Api, status, std::move(message)};
  }
  static VelmoraError archive(std::string detail) { return {Kind::Archive, 0, std::move(detail)}; }
  static VelmoraError name_too_long(std::string name) { return {Kind::NameTooLong, 0, std::move(name)}; }
  static VelmoraError not_found() { return {Kind::NotFound, 0, {}}; }
  static VelmoraError modpack_gone() { return {Kind::ModpackGone, 0, {}}; }

  std::string text() const;
};

template <class T>
using Result = std::expected<T, VelmoraError>;

}  // namespace velmora::modpacks::sharing
