// The sign-in's error; its text is what the page shows.
//
// No variant carries a token, the device code or a reply body: the network
// cause is the HTTP layer's own text, and a refusal names only the OAuth
// error code.
#pragma once

#include <string>
#include <variant>

namespace velmora::auth {

struct AuthError {
  // "erreur réseau: {cause}": not sent, not read, or not the expected record.
  struct Network {
    std::string cause;
  };
  // "connexion en attente": only ever makes the token poll wait.
  struct Pending {};
  // "délai d'authentification expiré": the device code ran out.
  struct Expired {};
  // "réponse inattendue de {what}": a fixed short text naming what was missing.
  struct UnexpectedResponse {
    std::string what;
  };
  // "connexion refusée ({code})": the token endpoint refused with another code
  // than pending, slow-down or expiry (the player declined, the client id is
  // unknown, ...).
  struct Refused {
    std::string code;
  };

  std::variant<Network, Pending, Expired, UnexpectedResponse, Refused> reason;

  static AuthError network(std::string cause) { return {Network{std::move(cause)}}; }
  static AuthError decoding() { return network("error decoding response body"); }
  static AuthError expired() { return {Expired{}}; }
  static AuthError unexpected(std::string what) { return {UnexpectedResponse{std::move(what)}}; }
  static AuthError refused(std::string code) { return {Refused{std::move(code)}}; }

  std::string text() const;
};

}  // namespace velmora::auth
