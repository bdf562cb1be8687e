/*
 * Pins two encodings of the same text: components and queries turn a space into %20, form bodies
 * into +, while reserved and non-ASCII bytes become uppercase percent escapes, as é becomes
 * %C3%A9.
 */
#include "platform/http/url.h"

#include <gtest/gtest.h>

namespace velmora::http {
namespace {

TEST(Url, EncodesComponentsFormsAndQueries) {
  EXPECT_EQ(encode_component("AZaz09-._~"), "AZaz09-._~");
  EXPECT_EQ(encode_component("a b/c?d&e=é"), "a%20b%2Fc%3Fd%26e%3D%C3%A9");
  EXPECT_EQ(form_body({{"grant_type", "urn:ietf:params"}, {"scope", "XboxLive.signin offline_access"}}),
            "grant_type=urn%3Aietf%3Aparams&scope=XboxLive.signin+offline_access");
  EXPECT_EQ(query({{"q", "a b"}, {"facets", "[[\"x\"]]"}}), "q=a%20b&facets=%5B%5B%22x%22%5D%5D");
  EXPECT_EQ(query({}), "");
}

}  // namespace
}  // namespace velmora::http
