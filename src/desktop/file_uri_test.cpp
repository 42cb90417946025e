// Decoding the chooser's file URIs into path bytes.

#include "desktop/file_uri.h"

#include <gtest/gtest.h>

#include <optional>

namespace quobra {
namespace {

// Accepted rows are compared through native(), byte for byte, so a changed encoding or a
// normalised separator would show. Refused rows must also carry the wording shared by the
// refusals, which proves the text came from this decoder.
TEST(FileUri, DecodesToTheExactPathBytesOrRefuses) {
  struct Case {
    const char* uri;
    std::optional<std::string> path;  // none: refused
  };
  // "%25done" checks that decoding happens once, and "a%" and "a%4" cut an escape off after no
  // digit and after one.
  const Case cases[] = {
      {"file:///home/ana/a.qob", "/home/ana/a.qob"},
      {"file:///home/ana/two%20words/%25done", "/home/ana/two words/%done"},
      {"file:///caf%C3%A9/%e9t%E9", "/caf\xc3\xa9/\xe9t\xe9"},  // UTF-8 and Latin-1 bytes alike
      {"file://localhost/srv/x", "/srv/x"},
      {"FILE://LocalHost/srv/x", "/srv/x"},
      {"file:///", "/"},
      {"file:///a%2Fb", "/a/b"},
      {"file:///srv/a%", std::nullopt},
      {"file:///srv/a%4", std::nullopt},
      {"file:///srv/a%zz", std::nullopt},
      {"file:///srv/a%00b", std::nullopt},
      {"file:///srv/a?b", std::nullopt},
      {"file:///srv/a#b", std::nullopt},
      {"file://elsewhere/srv/x", std::nullopt},
      {"file://", std::nullopt},
      {"file:/srv/x", std::nullopt},
      {"https://example.com/a.qob", std::nullopt},
      {"sftp:///srv/x", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    auto decoded = path_from_file_uri(c.uri);
    if (c.path) {
      ASSERT_TRUE(decoded) << c.uri << ": " << decoded.error();
      EXPECT_EQ(decoded->native(), *c.path) << c.uri;
    } else {
      ASSERT_FALSE(decoded) << c.uri;
      EXPECT_NE(decoded.error().find("not a local file"), std::string::npos) << decoded.error();
    }
  }
}

// The address holds a raw escape character and an invalid UTF-8 byte. The escape must not reach
// the error text, while the readable start stays so the user can recognise the address.
TEST(FileUri, TheRefusalShowsTheAddressSafely) {
  auto decoded = path_from_file_uri("https://x/\x1b[2J\xff");
  ASSERT_FALSE(decoded);
  EXPECT_EQ(decoded.error().find('\x1b'), std::string::npos);
  EXPECT_NE(decoded.error().find("https://x/"), std::string::npos);
}

}  // namespace
}  // namespace quobra
