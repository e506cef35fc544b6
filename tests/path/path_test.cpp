#include "helpers/path/path.h"

#include <gtest/gtest.h>

namespace folio::helpers {
namespace {

TEST(UnicodeSanitize, KeepsLettersDigitsAndPathPunctuation) {
  EXPECT_EQ(UnicodeSanitize("a b!c?d,e"), "abcde");
  EXPECT_EQ(UnicodeSanitize("x/y.z_w-v"), "x/y.z_w-v");
  EXPECT_EQ(UnicodeSanitize("Ünïcødé ١٢٣ 漢字"), "Ünïcødé١٢٣漢字");  // Arabic-Indic digits are Nd
  EXPECT_EQ(UnicodeSanitize("½ ² ⅷ"), "");                           // numbers that are not Nd
  EXPECT_EQ(UnicodeSanitize("a\tb\nc\x01"), "abc");
  EXPECT_EQ(UnicodeSanitize("a\xff\xc3(b"), "ab");  // malformed bytes dropped
}

TEST(MakePath, TrimsThenHyphenatesAsciiBlanksOnly) {
  EXPECT_EQ(MakePath("  Hello World  "), "Hello-World");
  EXPECT_EQ(MakePath("\u3000x  y\u00a0"), "x--y");  // Unicode blanks trimmed at the ends
  EXPECT_EQ(MakePath("a\tb"), "ab");                // inner white space other than " " dropped
  EXPECT_EQ(MakePath("a\u00a0b"), "ab");
  EXPECT_EQ(MakePath(""), "");
  EXPECT_EQ(MakePath(" \t "), "");
}

TEST(MakePathToLower, LowersEveryCharacter) {
  EXPECT_EQ(MakePathToLower(" ÀB Ça "), "àb-ça");
  EXPECT_EQ(MakePathToLower("ΣΑΣ"), "σασ");
}

}  // namespace
}  // namespace folio::helpers
