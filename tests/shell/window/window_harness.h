// One launcher window over the real core, for the window tests: fresh
// configuration and data folders, the real command table, a recording link
// opener. Created at first use and kept until the process ends.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/window/main_window.h"

namespace velmora::test {

class WindowHarness {
 public:
  static WindowHarness& get();

  shell::MainWindow& window() { return *window_; }

  // Runs `body` as an async script function in the page and gives back what
  // it returns, as text; fails the test when it throws.
  std::string run(const std::string& body);

  // A script started without waiting for it: `done` once it has ended.
  struct Pending {
    bool done = false;
    std::string result;
    std::string error;
  };
  std::shared_ptr<Pending> start(const std::string& body);

  // Iterates the main loop until `done` holds.
  void pump_until(const std::function<bool()>& done);

  std::vector<std::string> opened_links;
  std::vector<std::string> refused;

 private:
  WindowHarness();
  struct Core;
  std::unique_ptr<Core> core_;
  std::unique_ptr<shell::MainWindow> window_;
  bool loaded_ = false;
};

}  // namespace velmora::test
