/*
 * Builds the French message for a failed Java search, naming the required major version twice.
 */
#include "java/error.h"

namespace velmora::java {

std::string JavaNotFound::text() const {
  const std::string major = std::to_string(required);
  return "aucune installation Java " + major + "+ trouvée sur ce système. Installe un JDK " + major +
         " (par ex. Eclipse Temurin/Adoptium) et relance.";
}

}  // namespace velmora::java
