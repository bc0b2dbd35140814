#include "codepage.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Every byte of both pages goes to Unicode and back to itself, and no two
// bytes share a character.
TEST(CodePage, EveryByteRoundTrips) {
  for (ULONG cp : {850u, 437u}) {
    std::string all;
    for (int b = 1; b < 256; b++) all.push_back(char(b));
    std::u16string text = CpToUnicode(cp, all);
    ASSERT_EQ(text.size(), all.size());
    std::string back;
    char32_t missing = 0;
    ASSERT_TRUE(CpFromUnicode(cp, text, &back, &missing))
        << cp << " lacks U+" << std::hex << uint32_t(missing);
    EXPECT_EQ(back, all) << cp;
  }
}

struct Case {
  const char* name;
  ULONG cp;
  std::u16string text;
  bool ok;
  std::string bytes;  // when ok
  char32_t missing;   // when not
};

TEST(CodePage, TypedTextIsConvertedOrRefusedWhole) {
  const Case cases[] = {
      {"ascii", 850, u"C:\\OS2\\E.EXE", true, "C:\\OS2\\E.EXE", 0},
      {"accents in 850", 850, u"Caf\u00e9 \u00c9t\u00e9", true, "Caf\x82 \x90t\x82", 0},
      {"accents in 437", 437, u"Caf\u00e9", true, "Caf\x82", 0},
      {"850's own letter", 850, u"\u00d8", true, "\x9d", 0},
      {"not in 437", 437, u"\u00d8", false, "", 0x00D8},
      {"greek in 437", 437, u"\u03b1", true, "\xe0", 0},
      {"greek not in 850", 850, u"\u03b1", false, "", 0x03B1},
      {"euro in neither", 850, u"5 \u20ac", false, "", 0x20AC},
      {"beyond the plane", 850, u"a\U0001F600", false, "", 0x1F600},
      {"a typed NUL", 850, std::u16string(u"a\0b", 3), false, "", 0},
  };
  for (const Case& c : cases) {
    std::string bytes = "untouched";
    char32_t missing = 0xFFFF;
    bool ok = CpFromUnicode(c.cp, c.text, &bytes, &missing);
    EXPECT_EQ(ok, c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(bytes, c.bytes) << c.name;
      EXPECT_EQ(CpToUnicode(c.cp, bytes), c.text) << c.name;
    } else {
      EXPECT_EQ(bytes, "untouched") << c.name;
      EXPECT_EQ(uint32_t(missing), uint32_t(c.missing)) << c.name;
    }
  }
}

TEST(CodePage, HostTextShowsWhatThePageHolds) {
  struct {
    const char* name;
    std::string utf8;
    std::string bytes;
  } cases[] = {
      {"ascii", "/home/ann/os2/OS2.INI", "/home/ann/os2/OS2.INI"},
      {"two-byte letters", "/home/j\xc3\xbcrgen/\xc3\x89t\xc3\xa9", "/home/j\x81rgen/\x90t\x82"},
      {"euro, three bytes, not in the page", "5\xe2\x82\xac", "5?"},
      {"four bytes",
       "a\xf0\x9f\x98\x80"
       "b",
       "a?b"},
      {"a byte that is not UTF-8",
       "a\xe9"
       "b",
       "a?b"},
      {"cut short at the end", "a\xc3", "a?"},
      {"an overlong NUL",
       "a\xc0\x80"
       "b",
       "a?b"},
  };
  for (const auto& c : cases) EXPECT_EQ(CpFromHostText(850, c.utf8), c.bytes) << c.name;
}

TEST(CodePage, SettingChoosesThePage) {
  std::string warning;
  unsetenv("TALVERIN_CODEPAGE");
  EXPECT_EQ(CpFromEnvironment(&warning), 850u);
  setenv("TALVERIN_CODEPAGE", "437", 1);
  EXPECT_EQ(CpFromEnvironment(&warning), 437u);
  EXPECT_TRUE(warning.empty());
  setenv("TALVERIN_CODEPAGE", "1252", 1);
  EXPECT_EQ(CpFromEnvironment(&warning), 850u);
  EXPECT_NE(warning.find("1252"), std::string::npos);
  unsetenv("TALVERIN_CODEPAGE");
}

}  // namespace
