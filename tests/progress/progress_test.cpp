#include "progress/progress.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace velmora {
namespace {

struct Recorder : EventSink {
  std::vector<std::pair<std::string, std::string>> sent;
  void emit(std::string_view event, std::string payload) override { sent.emplace_back(std::string(event), std::move(payload)); }
};

struct Closing : EventSink {
  void emit(std::string_view, std::string) override { throw std::runtime_error("fenêtre fermée"); }
};

TEST(Progress, TextGoesOutUnchangedOnTheProgressEvent) {
  auto recorder = std::make_shared<Recorder>();
  const std::string text = "Téléchargement \"client\" \\ 1/2\nsuite";
  emit_progress(recorder, text);
  emit_progress(recorder, "");
  ASSERT_EQ(recorder->sent.size(), 2u);
  EXPECT_EQ(recorder->sent[0], (std::pair<std::string, std::string>{"download-progress", text}));
  EXPECT_EQ(recorder->sent[1].second, "");
}

TEST(Progress, AFailedOrImpossibleSendIsIgnored) {
  EXPECT_NO_THROW(emit_progress(std::make_shared<Closing>(), "x"));
  EXPECT_NO_THROW(emit_progress(nullptr, "x"));
}

}  // namespace
}  // namespace velmora
