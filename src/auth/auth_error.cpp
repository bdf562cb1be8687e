#include "auth/auth_error.h"

#include "errors/forms.h"

namespace velmora::auth {

namespace {
struct Texts {
  std::string operator()(const AuthError::Network& e) const { return errors::network(e.cause); }
  std::string operator()(const AuthError::Pending&) const { return "connexion en attente"; }
  std::string operator()(const AuthError::Expired&) const { return "délai d'authentification expiré"; }
  std::string operator()(const AuthError::UnexpectedResponse& e) const {
    return "réponse inattendue de " + e.what;
  }
  std::string operator()(const AuthError::Refused& e) const { return "connexion refusée (" + e.code + ")"; }
};
}  // namespace

std::string AuthError::text() const { return std::visit(Texts{}, reason); }

}  // namespace velmora::auth
