// A throw-away environment for store and command tests: configuration, data
// and seal key under one temporary folder.
#pragma once

#include <memory>

#include "app/app_state.h"
#include "app/startup.h"
#include "support/temp_dir.h"

namespace velmora::test {

inline app::Environment temp_environment(const TempDir& dir) {
  return app::Environment{dir / "config", dir / "data", services::Services::defaults(),
                          crypto::Sealer(dir / "keys" / "seal.key")};
}

// The state start-up would build from the files already in `dir`.
inline std::unique_ptr<app::AppState> load_temp_state(const TempDir& dir) {
  return app::make_app_state(app::load_app_state(temp_environment(dir)));
}

}  // namespace velmora::test
