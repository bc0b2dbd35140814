#include "platform/codepage/codepage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "tests/support/sandbox.h"

namespace {

const ULONG kSingleByte[] = {437, 850, 852, 855, 857, 860, 861, 862, 863, 864, 865, 866, 869};
const ULONG kDoubleByte[] = {932, 943, 949, 950};

TEST(CodePage, WhichAreTaken) {
  for (ULONG cp : kSingleByte) EXPECT_TRUE(CpIsSupported(cp)) << cp;
  for (ULONG cp : kDoubleByte) EXPECT_TRUE(CpIsSupported(cp)) << cp;
  // EBCDIC (its letters are not ASCII), UTF-16 (two bytes for every
  // letter), and numbers glibc has no converter for.
  for (ULONG cp : {37u, 500u, 1200u, 0u, 12345u, 99999u}) EXPECT_FALSE(CpIsSupported(cp)) << cp;
}

// Every byte of a single-byte page that stands for a character goes to it
// and back, and no two bytes share one.
TEST(CodePage, EveryByteRoundTrips) {
  for (ULONG cp : kSingleByte) {
    int known = 0;
    for (int b = 1; b < 256; b++) {
      std::string byte(1, char(b));
      std::u16string text = CpToUnicode(cp, byte);
      ASSERT_EQ(text.size(), 1u) << cp << " byte " << b;
      if (text[0] == 0xFFFD) continue;
      known++;
      std::string back;
      char32_t missing = 0;
      EXPECT_TRUE(CpFromUnicode(cp, text, &back, &missing) && back == byte)
          << cp << " byte " << b << " U+" << std::hex << uint32_t(text[0]);
    }
    EXPECT_GE(known, 240) << cp;
  }
  // 850 and 437 have a character for every byte.
  std::string all;
  for (int b = 1; b < 256; b++) all.push_back(char(b));
  for (ULONG cp : {850u, 437u})
    EXPECT_EQ(CpToUnicode(cp, all).find(u'\uFFFD'), std::u16string::npos);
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
      {"cyrillic in 866", 866, u"\u0414\u043e\u043a\u0443\u043c\u0435\u043d\u0442\u044b", true,
       "\x84\xae\xaa\xe3\xac\xa5\xad\xe2\xeb", 0},
      {"cyrillic not in 850", 850, u"\u0414", false, "", 0x0414},
      {"polish in 852", 852, u"\u0141\u00f3d\u017a", true,
       "\x9d\xa2"
       "d\xab",
       0},
      {"turkish in 857", 857, u"\u0130", true, "\x98", 0},
      {"greek in 869", 869, u"\u03a9", true, "\xd5", 0},
      {"hebrew in 862", 862, u"\u05d0", true, "\x80", 0},
      {"japanese in 932", 932, u"\u65e5\u672c\u8a9e", true, "\x93\xfa\x96\x7b\x8c\xea", 0},
      {"half-width katakana in 932", 932, u"\uff71", true, "\xb1", 0},
      {"a trail byte that is a backslash", 932, u"\u8868", true, "\x95\x5c", 0},
      {"japanese in 943", 943, u"\u65e5", true, "\x93\xfa", 0},
      {"korean in 949", 949, u"\ud55c\uad6d\uc5b4", true, "\xc7\xd1\xb1\xb9\xbe\xee", 0},
      {"chinese in 950", 950, u"\u4e2d\u6587", true, "\xa4\xa4\xa4\xe5", 0},
      // glibc's converters of these pages hold a letter back until they
      // see whether a mark follows: the last one is still the text's.
      {"hebrew in 1255, a letter last", 1255, u"\u05e9\u05dc\u05d5\u05dd", true, "\xf9\xec\xe5\xed",
       0},
      {"a letter 1258 holds back", 1258, u"\u00e0", true, "\xe0", 0},
      // glibc writes the yen sign as 0x5C, which reads back as a backslash:
      // a look-alike, and in a path a separator.
      {"yen is no backslash", 932, u"C:\u00a5", false, "", 0x00A5},
      {"hangul not in 932", 932, u"\ud55c", false, "", 0xD55C},
      {"beyond the plane", 850, u"a\U0001F600", false, "", 0x1F600},
      {"a lone surrogate", 932, u"a\xD800", false, "", 0xD800},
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

// Bytes that stand for nothing are shown as U+FFFD each, and the rest of
// the text still reads right.
TEST(CodePage, BytesWithoutACharacter) {
  struct Read {
    const char* name;
    ULONG cp;
    std::string bytes;
    std::u16string text;
  } cases[] = {
      {"a lead byte at the end", 932, "ab\x93", u"ab\uFFFD"},
      {"a lead byte before a blank", 932, "\x81 x", u"\uFFFD x"},
      {"a byte 932 leaves out", 932, "\x80\x93\xfa", u"\uFFFD\u65e5"},
      {"control bytes in 932", 932, "\x7f\x1a", u"\x1a\x1c"},
      // glibc's converter of 949 takes up the pair A2 E8 as it fails on
      // it: nothing past the text is read, and nothing after it is lost.
      {"a pair 949 fails on, last", 949, "\xb0\xa1\xa2\xe8", u"\uac00\uFFFD\uFFFD"},
      {"a pair 949 fails on, then ASCII", 949,
       "\xa2\xe8"
       "AB",
       u"\uFFFD\uFFFDAB"},
      {"a letter 1255 holds back, then a byte without a character", 1255, "\xe0\xff",
       u"\u05d0\uFFFD"},
      {"an unsupported page reads as 850", 12345, "\x82", u"\u00e9"},
  };
  for (const Read& r : cases) EXPECT_EQ(CpToUnicode(r.cp, r.bytes), r.text) << r.name;
}

TEST(CodePage, CutsNeverSplitACharacter) {
  struct Cut {
    const char* name;
    ULONG cp;
    std::string text;
    size_t max, kept;
  } cases[] = {
      {"fits", 932, "\x93\xfa\x96\x7b", 4, 4},
      {"single-byte page", 850, "\x93\xfa\x96\x7b", 3, 3},
      {"after a whole character", 932, "\x93\xfa\x96\x7b\x8c\xea", 4, 4},
      {"before a lead whose trail would not fit", 932, "\x93\xfa\x96\x7b\x8c\xea", 5, 4},
      {"one byte before a character", 932, "a\x93\xfa", 2, 1},
      {"half-width katakana are one byte", 932, "\xb1\xb2\xb3", 2, 2},
      // 0x9F is a lead byte too, but here the trail of the first "亜".
      {"a trail byte in the lead range", 932, "\x88\x9f\x88\x9f", 3, 2},
      {"a trail that looks like ASCII", 932, "\x95\x5cx", 2, 2},
      {"korean", 949, "\xc7\xd1\xb1\xb9", 3, 2},
      {"chinese", 950, "a\xa4\xa4", 2, 1},
      {"nothing", 932, "\x93\xfa", 0, 0},
  };
  for (const Cut& c : cases) EXPECT_EQ(CpCutLength(c.text, c.max, c.cp), c.kept) << c.name;

  // A name of 25 double-byte characters and one more byte, cut to 50
  // bytes as the table's names are: 24 characters and the single byte's
  // place left empty, never a lone lead byte.
  std::string name = "x";
  for (int i = 0; i < 25; i++) name += "\x93\xfa";
  EXPECT_EQ(CpCutLength(name, 50, 932), 49u);
  EXPECT_EQ(CpCutLength(name, 50, 850), 50u);
}

// ASCII letters only, never a trail byte: "ア" (83 41) and "ヂ" (83 61)
// differ only in a trail byte that looks like "A" and "a".
TEST(CodePage, CaseRulesTouchAsciiLettersOnly) {
  EXPECT_FALSE(CpSameIgnoringCase("\x83\x41", "\x83\x61", 932));
  EXPECT_TRUE(CpSameIgnoringCase("\x83\x41.txt", "\x83\x41.TXT", 932));
  EXPECT_TRUE(CpSameIgnoringCase("\x83\x41", "\x83\x61", 850));   // "âA", "âa"
  EXPECT_FALSE(CpSameIgnoringCase("\x82\xe9", "\x82\xc9", 850));  // "éé", "éÉ": ASCII only
  EXPECT_FALSE(CpSameIgnoringCase("ab", "abc", 932));

  char filter[] = "*.\x82\x61x";  // "*.Ｂx": the trail of "Ｂ" is "a"
  CpUpperAscii(filter, 932);
  EXPECT_STREQ(filter, "*.\x82\x61X");
  char western[] = "*.\x82\x61x";  // "*.éax"
  CpUpperAscii(western, 850);
  EXPECT_STREQ(western, "*.\x82\x41X");
  char lone[] = "a\x93";  // a lead byte at the end, without its trail
  CpUpperAscii(lone, 932);
  EXPECT_STREQ(lone, "A\x93");
}

TEST(CodePage, ConfigSysNamesThePage) {
  struct Config {
    const char* name;
    std::string text;
    ULONG cp;
  } cases[] = {
      {"the first of two", "LIBPATH=.;C:\\OS2\\DLL\r\nCODEPAGE=866,850\r\nCOUNTRY=007\r\n", 866},
      {"one", "codepage = 932\n", 932},
      {"blanks before", "  CODEPAGE=437", 437},
      {"a remark passed over", "REM CODEPAGE=866\r\nCODEPAGE=852,850\r\n", 852},
      {"the first statement counts", "CODEPAGE=850\r\nCODEPAGE=866\r\n", 850},
      {"another word", "CODEPAGES=866\r\nSET CODEPAGE=866\r\n", 0},
      {"no number", "CODEPAGE=\r\n", 0},
      {"none", "COUNTRY=001\r\n", 0},
      {"too long a number", "CODEPAGE=8500000000", 0},
      {"empty", "", 0},
  };
  for (const Config& c : cases) EXPECT_EQ(CpFromConfigSys(c.text), c.cp) << c.name;
}

class ProcessCp : public ::testing::Test {
 protected:
  void TearDown() override {
    std::string warning;
    unsetenv("TALVERIN_CODEPAGE");
    CpChooseProcessCp("", &warning);
  }
  std::string ConfigSys(const std::string& text) {
    std::string path = dir.file("CONFIG.SYS");
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  tvtest::Sandbox dir;
};

TEST_F(ProcessCp, SettingThenConfigSysThenDefault) {
  std::string warning = "stale";
  std::string config = ConfigSys("CODEPAGE=866,850\r\n");

  unsetenv("TALVERIN_CODEPAGE");
  EXPECT_EQ(CpChooseProcessCp("", &warning), 850u);
  EXPECT_EQ(CpQueryProcessCpOrigin(), ULONG(CPFROM_DEFAULT));
  EXPECT_EQ(warning, "");

  EXPECT_EQ(CpChooseProcessCp(config, &warning), 866u);
  EXPECT_EQ(CpQueryProcessCp(), 866u);
  EXPECT_EQ(CpQueryProcessCpOrigin(), ULONG(CPFROM_CONFIGSYS));
  EXPECT_EQ(warning, "");

  setenv("TALVERIN_CODEPAGE", "932", 1);
  EXPECT_EQ(CpChooseProcessCp(config, &warning), 932u);
  EXPECT_EQ(CpQueryProcessCpOrigin(), ULONG(CPFROM_SETTING));

  setenv("TALVERIN_CODEPAGE", "500", 1);
  EXPECT_EQ(CpChooseProcessCp(config, &warning), 866u);
  EXPECT_EQ(warning,
            "TALVERIN_CODEPAGE=500 is not a code page Talverin can convert (a number such as "
            "850, 866 or 932); using 866 from C:\\CONFIG.SYS");
  setenv("TALVERIN_CODEPAGE", "85O", 1);
  EXPECT_EQ(CpChooseProcessCp("", &warning), 850u);
  EXPECT_NE(warning.find("TALVERIN_CODEPAGE=85O"), std::string::npos) << warning;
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
      {"an overlong NUL, a '?' a byte",
       "a\xc0\x80"
       "b",
       "a??b"},
  };
  for (const auto& c : cases) EXPECT_EQ(CpFromHostText(850, c.utf8), c.bytes) << c.name;
}

TEST_F(ProcessCp, ConfigSysThatCannotServe) {
  std::string warning;
  unsetenv("TALVERIN_CODEPAGE");
  EXPECT_EQ(CpChooseProcessCp(ConfigSys("CODEPAGE=037\r\n"), &warning), 850u);
  EXPECT_EQ(warning, "C:\\CONFIG.SYS names code page 37, which Talverin cannot convert; using 850");
  // Missing, or a folder: as if there were none, and nothing said.
  EXPECT_EQ(CpChooseProcessCp(dir.file("NONE.SYS"), &warning), 850u);
  EXPECT_EQ(CpChooseProcessCp(dir.path(), &warning), 850u);
  EXPECT_EQ(warning, "");
  // The process's page does not change to one that is not supported.
  EXPECT_TRUE(CpSetProcessCp(932));
  EXPECT_FALSE(CpSetProcessCp(37));
  EXPECT_EQ(CpQueryProcessCp(), 932u);
}

TEST(CodePage, Utf8BothWays) {
  std::string out;
  for (char32_t c : {U'A', U'\u00e9', U'\u65e5', U'\U0001F600'}) CpPutUtf8(&out, c);
  EXPECT_EQ(out, "A\xc3\xa9\xe6\x97\xa5\xf0\x9f\x98\x80");
  std::u32string back;
  EXPECT_TRUE(CpDecodeUtf8(out, &back));
  EXPECT_EQ(back, U"A\u00e9\u65e5\U0001F600");

  struct Bad {
    const char* name;
    std::string bytes;
    std::u32string lenient;  // with '?' for each byte that is not UTF-8
  } cases[] = {
      {"a lone continuation", "a\x80z", U"a?z"},
      {"cut short", "a\xe6\x97", U"a??"},
      {"overlong", "\xc0\xaf", U"??"},
      {"a surrogate", "\xed\xa0\x80", U"???"},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80", U"????"},
      {"latin-1", "caf\xe9", U"caf?"},
  };
  for (const Bad& b : cases) {
    std::u32string strict, lenient;
    EXPECT_FALSE(CpDecodeUtf8(b.bytes, &strict)) << b.name;
    EXPECT_FALSE(CpDecodeUtf8(b.bytes, &lenient, U'?')) << b.name;
    EXPECT_EQ(lenient, b.lenient) << b.name;
  }
}

}  // namespace
