// The Java search's one failure: no installed runtime of the required major
// version or newer. Its text, for a required 17:
//   "aucune installation Java 17+ trouvée sur ce système. Installe un JDK 17
//    (par ex. Eclipse Temurin/Adoptium) et relance."   (one line)
#pragma once

#include <cstdint>
#include <string>

namespace velmora::java {

struct JavaNotFound {
  std::uint32_t required = 0;
  std::string text() const;
};

}  // namespace velmora::java
