// Which links leave for the system's handler, and which navigations the
// window refuses.
#include <gtest/gtest.h>

#include "shell/links.h"
#include "shell/navigation_rules.h"

namespace velmora::shell {
namespace {

// The pattern has to cover the whole text, in lower case for the scheme: a leading space, an
// upper-case scheme or a line break after a valid address each refuse the link. Schemes outside
// http, https, mailto and tel are refused, the page's own velmora included.
TEST(AllowedLinks, FollowTheConfiguredPattern) {
  const std::pair<const char*, bool> cases[] = {
      {"https://github.com/settings/tokens", true},
      {"http://example.com/", true},
      {"https://ab", true},
      {"mailto:someone@example.com", true},
      {"tel:0612345678", true},
      {"https://a", false},  // the pattern wants one more character after the host's first word
      {"https://", false},
      {"https:///etc/passwd", false},
      {"mailto:", false},
      {"HTTPS://EXAMPLE.COM", false},
      {" https://example.com", false},
      {"javascript:alert(1)", false},
      {"file:///etc/passwd", false},
      {"ftp://example.com/file", false},
      {"velmora://app/index.html", false},
      {"data:text/html,<script>alert(1)</script>", false},
      {"https://example.com/\nrm -rf", false},
  };
  for (const auto& [uri, allowed] : cases) EXPECT_EQ(is_allowed_link(uri), allowed) << uri;
}

TEST(Navigation, OnlyOurOriginLoadsAndNewWindowsGoOutsideWhenAllowed) {
  struct Case {
    const char* uri;
    // False means the window itself would navigate to the address.
    bool new_window;
    Navigation expected;
  };
  const Case cases[] = {
      {"velmora://app/index.html", false, Navigation::allow},
      {"velmora://app/assets/logo.png", false, Navigation::allow},
      {"velmora://other/index.html", false, Navigation::refuse},
      {"velmora://app.evil/index.html", false, Navigation::refuse},
      {"https://example.com/", false, Navigation::refuse},
      {"about:blank", false, Navigation::refuse},
      {"file:///etc/passwd", false, Navigation::refuse},
      {"https://github.com/owner/repo", true, Navigation::open_outside},
      {"mailto:someone@example.com", true, Navigation::open_outside},
      {"javascript:alert(1)", true, Navigation::refuse},
      {"velmora://app/index.html", true, Navigation::refuse},
      {"file:///etc/passwd", true, Navigation::refuse},
  };
  for (const Case& c : cases) EXPECT_EQ(judge_navigation(c.uri, c.new_window), c.expected) << c.uri;
}

}  // namespace
}  // namespace velmora::shell
