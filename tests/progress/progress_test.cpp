/*
 * Checks what progress::emit hands to an EventSink, and that a sink that throws or is null does
 * not disturb the caller.
 */
#include "progress/progress.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace velmora {
namespace {

// Keeps each event name and payload in order of arrival, as owned strings that outlive the call.
struct Recorder : progress::EventSink {
  std::vector<std::pair<std::string, std::string>> sent;
  void emit(std::string_view event, std::string payload) override {
    sent.emplace_back(std::string(event), std::move(payload));
  }
};

struct Closing : progress::EventSink {
  void emit(std::string_view, std::string) override { throw std::runtime_error("fenêtre fermée"); }
};

TEST(Progress, TextGoesOutUnchangedOnTheProgressEvent) {
  auto recorder = std::make_shared<Recorder>();
  const std::string text = "Téléchargement \"client\" \\ 1/2\nsuite";
  progress::emit(recorder, text);
  // Empty text is still sent: it counts as the second entry.
  progress::emit(recorder, "");
  ASSERT_EQ(recorder->sent.size(), 2u);
  EXPECT_EQ(recorder->sent[0], (std::pair<std::string, std::string>{"download-progress", text}));
  EXPECT_EQ(recorder->sent[1].second, "");
}

TEST(Progress, AFailedOrImpossibleSendIsIgnored) {
  // The sink's runtime_error must be swallowed inside progress::emit.
  EXPECT_NO_THROW(progress::emit(std::make_shared<Closing>(), "x"));
  EXPECT_NO_THROW(progress::emit(nullptr, "x"));
}

}  // namespace
}  // namespace velmora
