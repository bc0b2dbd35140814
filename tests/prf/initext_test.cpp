// The text form read piece by piece: however the text is split, the reader
// gives the bytes the serializer gives, or refuses with the same words.

#include "platform/prf/initext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/prf/prfutil.h"
#include "tests/support/sandbox.h"

namespace {

// Feeds text in pieces of step bytes (0: whole); the bytes, or "refused: "
// and why.
std::string ReadInPieces(const std::string& text, size_t step) {
  IniTextReader reader;
  bool fed = true;
  if (step == 0) {
    fed = reader.Feed(text);
  } else {
    for (size_t at = 0; fed && at < text.size(); at += step)
      fed = reader.Feed(std::string_view(text).substr(at, step));
  }
  std::string bytes;
  if (!fed || !reader.Finish(&bytes)) return "refused: " + reader.why();
  return bytes;
}

TEST(IniTextReader, DumpsOfRealFilesGiveTheirBytesInAnyPieces) {
  // The real files, and one of empty names, an application without keys
  // and values that run across the reader's blocks.
  std::vector<std::string> texts;
  std::vector<std::string> want;
  for (const std::string& name : prftest::RealFiles()) {
    IniFile f;
    IniParseReport r;
    ASSERT_TRUE(IniParse(prftest::Slurp(tvtest::IniFixture(name)), &f, &r)) << name;
    texts.push_back(IniDumpText(f));
    want.emplace_back();
    ASSERT_TRUE(IniSerialize(f, &want.back()));
  }
  IniFile big;
  for (int k = 0; k < 40; ++k)
    IniSetValue(big, k % 3 ? "" : "App", "key" + std::to_string(k), std::string(65535, char(k)));
  IniAddApp(big, "no keys");
  texts.push_back(IniDumpText(big));
  want.emplace_back();
  ASSERT_TRUE(IniSerialize(big, &want.back()));
  ASSERT_GT(want.back().size(), size_t(2) << 20);

  for (size_t i = 0; i < texts.size(); ++i) {
    for (size_t step : {0, 1, 7, 4096}) {
      SCOPED_TRACE("text " + std::to_string(i) + ", pieces of " + std::to_string(step));
      std::string got = ReadInPieces(texts[i], step);
      EXPECT_TRUE(got == want[i]) << got.substr(0, 200);
      IniFile f;
      IniParseReport r;
      ASSERT_TRUE(IniParse(got, &f, &r));
      EXPECT_TRUE(r.writable && r.asWritten);
    }
  }
}

TEST(IniTextReader, FaultsAreTheSameInAnyPieces) {
  struct Case {
    std::string text, says;
  };
  const Case cases[] = {
      {"", "does not end with the line 'end'"},
      {"app \"A\"\nkey \"k\" \"v\"\n", "does not end with the line 'end'"},
      {"app \"A\"\nend\n\n", "line 3: text after the line 'end'"},
      {"end\napp \"A\"\n", "line 2: text after the line 'end'"},
      {"key \"k\" \"v\"\nend\n", "line 1: a key before any application"},
      {"app \"A\"\napp \"A\"\nend\n", "line 2: the application is given twice"},
      {"app \"A\"\nkey \"k\" \"1\"\nkey \"k\" \"2\"\nend\n", "line 3: the key is given twice"},
      {"app \"\"\nkey \"\" \"1\"\nkey \"\" \"2\"\nend\n", "line 3: the key is given twice"},
      {"app \"A\\x00\"\nend\n", "line 1: a name cannot hold a NUL"},
      {"app \"A\\q\"\nend\n", "line 1: an unknown escape"},
      {"app \"A\\x4\"\nend\n", "line 1: an unknown escape"},
      {"app \"A\nend\n", "line 1: a quoted text is not closed"},
      {"app \"A\" x\nend\n", "line 1: unexpected text after the name"},
      {"app \"A\"\nkey \"k\"\nend\n", "line 2: a value was expected after the key name"},
      {"app \"A\"\nkey \"k\" \"v\" x\nend\n", "line 2: unexpected text after the value"},
      {"app \"A\"\nkey \"k\" \"" + std::string(65536, 'v') + "\"\nend\n",
       "line 2: a value holds at most 65535 bytes"},
      {"app \"" + std::string(65535, 'n') + "\"\nend\n", "line 1: a name holds at most 65534"},
      {"application \"A\"\nend\n", "line 1: a line must start with 'app ' or 'key '"},
      {"app \"A\"\r\nend\n", "line 1: unexpected text after the name"},
  };
  for (const Case& c : cases) {
    for (size_t step : {0, 1, 5}) {
      SCOPED_TRACE(c.text.substr(0, 40) + ", pieces of " + std::to_string(step));
      std::string got = ReadInPieces(c.text, step);
      EXPECT_EQ(got.rfind("refused: ", 0), 0u) << got;
      EXPECT_NE(got.find(c.says), std::string::npos) << got;
    }
    IniFile f;
    std::string why;
    EXPECT_FALSE(IniParseText(c.text, &f, &why));
    EXPECT_NE(why.find(c.says), std::string::npos) << why;
  }
  // A text that ends without its last newline is whole all the same; lines
  // starting with # are skipped.
  EXPECT_EQ(ReadInPieces("# made by hand\napp \"A\"\n\nkey \"k\" \"v\"\nend", 3),
            ReadInPieces("app \"A\"\nkey \"k\" \"v\"\nend\n", 0));
}

// A line is never longer than one key of the longest name and value, each
// byte escaped: past that the reader refuses at once instead of holding a
// line that never ends. Comments are skipped as they come, at any length.
TEST(IniTextReader, ALineThatNeverEndsIsRefusedAtTheLongestLine) {
  std::string name(kIniMaxName, '\xff'), value(kIniMaxValue, '\x01');
  const std::string longest = "key " + IniQuoteText(name) + " " + IniQuoteText(value);
  ASSERT_EQ(longest.size(), 4 + 2 + 4 * kIniMaxName + 1 + 2 + 4 * kIniMaxValue);
  IniFile f;
  IniSetValue(f, "A", name, value);
  std::string want;
  ASSERT_TRUE(IniSerialize(f, &want));
  for (size_t step : {0, 1, 4096})
    EXPECT_TRUE(ReadInPieces("app \"A\"\n" + longest + "\nend\n", step) == want) << step;

  const std::string piece(65536, 'v');
  for (const std::string start : {"app \"A\"\nkey \"k\" \"", "app \"A\"\nappl", "app \"A\"\n"}) {
    SCOPED_TRACE(start);
    IniTextReader reader;
    ASSERT_TRUE(reader.Feed(start));
    size_t fed = 0;
    while (fed < (size_t(64) << 20) && reader.Feed(piece)) fed += piece.size();
    EXPECT_LE(fed, longest.size()) << "the reader took " << fed << " bytes of one line";
    EXPECT_NE(reader.why().find("line 2: longer than any line"), std::string::npos) << reader.why();
  }
  std::string longLine = "app \"A\"\nkey \"k\" \"" + std::string(longest.size(), 'v') + "\"\nend\n";
  for (size_t step : {0, 1000})
    EXPECT_NE(ReadInPieces(longLine, step).find("line 2: longer than any line"), std::string::npos);

  IniTextReader reader;
  ASSERT_TRUE(reader.Feed("app \"A\"\n#"));
  for (int i = 0; i < 64; ++i) ASSERT_TRUE(reader.Feed(piece)) << i;
  ASSERT_TRUE(reader.Feed("\nkey \"k\" \"v\"\nend\n"));
  std::string bytes;
  EXPECT_TRUE(reader.Finish(&bytes)) << reader.why();
  EXPECT_EQ(ReadInPieces("app \"A\"\nend\n#" + piece, 1000).substr(0, 40),
            "refused: line 3: text after the line 'en");
}

}  // namespace
