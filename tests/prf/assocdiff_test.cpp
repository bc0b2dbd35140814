// What changed in one association value, decoded into its objects.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "editor/prfdiff.h"

namespace {

// Builds a value as decimal handles, each closed by a NUL: {196611, 196612} gives 14 bytes. An
// empty list is a single NUL, not an empty string.
std::string Value(std::initializer_list<long> handles) {
  std::string v;
  for (long h : handles) v += std::to_string(h) + '\0';
  return v.empty() ? std::string(1, '\0') : v;
}

// Every line gets a newline, so an empty result means that no change was reported.
std::string Lines(const std::string& a, const std::string& b) {
  std::string out;
  for (const std::string& line : PrfDiffAssocLines(a, b, nullptr)) out += line + "\n";
  return out;
}

TEST(AssocDiff, Cases) {
  // 196608 is 0x30000, so these are 0x30003 to 0x30006 in the expected lines.
  const long W = 196611, X = 196612, Y = 196613, Z = 196614;
  // Positions count from 1 and the first handle is the default. Handles that only shift because
  // another was removed are not reported as moved. The value with a 0 inside needs its length of
  // 16, or the string would end at the first NUL.
  struct Case {
    const char* name;
    std::string a, b;
    const char* lines;
  } cases[] = {
      {"same", Value({W, X}), Value({W, X}), ""},
      {"the third made the default: a swap", Value({W, X, Y, Z}), Value({Y, X, W, Z}),
       "new default 0x30005, was 0x30003\nmoved 0x30003 from 1 to 3\n"},
      {"the default removed", Value({W, X, Y}), Value({X, Y}),
       "new default 0x30004, was 0x30003\nremoved 0x30003\n"},
      {"one added at the end", Value({W}), Value({W, X}), "added 0x30004\n"},
      {"the last removed", Value({W}), Value({}),
       "no default any more, was 0x30003\nremoved 0x30003\n"},
      {"a first one", Value({}), Value({W}), "new default 0x30003\nadded 0x30003\n"},
      {"one of two copies removed", Value({W, X, W}), Value({W, X}), "removed 0x30003\n"},
      {"two after the default swapped", Value({W, X, Y}), Value({W, Y, X}),
       "moved 0x30004 from 2 to 3\n"},
      {"read as the editor reads it: a 0 ends the list",
       std::string("196611\0"
                   "0\0"
                   "196612\0",
                   16),
       Value({W}), ""},
      {"blank and sign taken, no NUL at the end", std::string(" +196611", 8), Value({W}), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Lines(c.a, c.b), c.lines) << c.name;
}

}  // namespace
