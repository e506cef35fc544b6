#include "helpers/url/url.h"

#include <gtest/gtest.h>

namespace folio::helpers {
namespace {

struct Case {
  const char* in;
  const char* want;
};

TEST(Urlize, MakesLowerCaseEncodedSegments) {
  const Case cases[] = {
      {"  Hello World  ", "hello-world"},
      {"c'est l'été!", "cest-l%C3%A9t%C3%A9"},
      {"a_b.c/d-e", "a_b.c/d-e"},
      {"a\tb", "ab"},
      {"x  y", "x--y"},
      {"Straße 日本", "stra%C3%9Fe-%E6%97%A5%E6%9C%AC"},
      {"100% ?#&", "100-"},
      {"", ""},
      // Exactly two slashes: the first segment is an authority and is written unencoded.
      {"//Été/Été", "//été/%C3%A9t%C3%A9"},
      {"///été", "///%C3%A9t%C3%A9"},
  };
  for (const Case& c : cases) EXPECT_EQ(Urlize(c.in), c.want) << c.in;
}

TEST(SanitizeUrl, AppliesTheSelectedNormalisations) {
  const Case cases[] = {
      {"HTTP://Host:80/a/./b/../c//d/", "http://host/a/c/d"},
      {"https://host:443/", "https://host"},
      {"http://host:/path?", "http://host/path"},
      {"http://host/a%7eb", "http://host/a~b"},
      {"http://host/a%7Eb%41%2d", "http://host/a~bA-"},
      {"http://host/%c3%a9 x", "http://host/%C3%A9%20x"},  // hex upper-cased, blank encoded
      {"http://host/é", "http://host/%C3%A9"},
      {"https://host:80/", "https://host:80"},  // not the default port of https
      {"http://..host..:8080/x", "http://host:8080/x"},
      {"HTTP://ÉCOLE.example/", "http://école.example"},
      {"http://host/a?b=1&a=2#Frag", "http://host/a?b=1&a=2#Frag"},  // query order, fragment kept
      {"http://www.host.com/", "http://www.host.com"},
      {"http://host/a/b/../../..", "http://host"},
      {"http://user:pw@Host:80/x", "http://user:pw@host/x"},
      {"mailto:Someone@Example.com", "mailto:Someone@Example.com"},
      {"http://[::1]:80/", "http://[::1]"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(SanitizeUrl(c.in), c.want) << c.in;
}

// Where applying the normalisations literally would name another resource, they do not.
TEST(SanitizeUrl, KeepsWhatTheUrlMeans) {
  const Case cases[] = {
      {"http://host/a%2Fb/c", "http://host/a%2Fb/c"},  // an escaped "/" is not a separator
      {"http://host/a%3fb", "http://host/a%3Fb"},
      {"/", "/"},                     // the site root, not the current page
      {"../../a/./b/", "../../a/b"},  // unresolvable ".." of a relative path kept
      {"a/../../b", "../b"},
      {"./x:y", "./x:y"},  // would read as a scheme without "./"
      {"a/..", "."},
  };
  for (const Case& c : cases) EXPECT_EQ(SanitizeUrl(c.in), c.want) << c.in;
}

TEST(SanitizeUrl, ReturnsUnparsableTextUnchanged) {
  for (const char* in : {"http://h%41st/", "http://ho st/", "http://host:8x/", "http://host/%zz",
                         "http://host/%4", ":nothing", "1a:b", "x\x01y", "http://[::1/"}) {
    EXPECT_EQ(SanitizeUrl(in), in) << in;
  }
}

TEST(ParseUrl, SplitsTheParts) {
  auto r = ParseUrl("HTTPS://u@Host:8080/p%2fq?x=%7e#f");
  ASSERT_TRUE(r.ok()) << r.err.message();
  EXPECT_EQ(r.value.scheme, "HTTPS");
  EXPECT_EQ(r.value.userinfo, "u");
  EXPECT_EQ(r.value.host, "Host:8080");
  EXPECT_EQ(r.value.path, "/p%2Fq");
  EXPECT_EQ(r.value.query, "x=~");
  EXPECT_EQ(r.value.fragment, "f");
  EXPECT_EQ(FormatUrl(r.value), "HTTPS://u@Host:8080/p%2Fq?x=~#f");

  for (const char* bad : {"http://a b/", "http://h:p/", "%", "1:2"}) {
    EXPECT_FALSE(ParseUrl(bad).ok()) << bad;
  }
  EXPECT_EQ(ParseUrl("http://a b/").err.message(), "invalid character \" \" in host name");
}

}  // namespace
}  // namespace folio::helpers
