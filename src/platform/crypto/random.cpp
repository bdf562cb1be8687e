#include <openssl/rand.h>

#include <stdexcept>

#include "platform/crypto/digest.h"

namespace velmora::crypto {

std::string random_bytes(std::size_t count) {
  std::string out(count, '\0');
  // A generator that cannot seed itself leaves nothing safe to hand out.
  if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(count)) != 1)
    throw std::runtime_error("générateur aléatoire indisponible");
  return out;
}

}  // namespace velmora::crypto
