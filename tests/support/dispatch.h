// One command through the bridge, waited for: the answer a page would get.
#pragma once

#include <future>
#include <memory>
#include <string_view>

#include "bridge/command.h"

namespace velmora::test {

inline bridge::Outcome dispatch_and_wait(bridge::Bridge& bridge, std::string_view name, std::string_view args,
                                         progress::Window window = nullptr) {
  auto answer = std::make_shared<std::promise<bridge::Outcome>>();
  auto settled = answer->get_future();
  bridge.dispatch(name, args, std::move(window),
                  [answer](bridge::Outcome outcome) { answer->set_value(std::move(outcome)); });
  return settled.get();
}

}  // namespace velmora::test
