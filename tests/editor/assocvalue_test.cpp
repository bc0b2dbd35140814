// The association value format: what is read, and what is written.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "editor/assoctable.h"

namespace {

// Parses the bytes from a block of exactly their size, so that the
// sanitizer build catches any read past the value.
std::vector<LONG> Parse(const std::string& bytes) {
  // malloc(0) may return null, and null is a case of its own (NullValueIsEmpty), so an empty value
  // still gets a block of one byte.
  BYTE* value = static_cast<BYTE*>(malloc(bytes.size() ? bytes.size() : 1));
  memcpy(value, bytes.data(), bytes.size());
  // Called without an array, ParseAssocValue only counts; the second call must fill exactly as
  // many.
  ULONG count = ParseAssocValue(value, (ULONG)bytes.size(), NULL);
  // The extra element is a guard behind the last handle. It also keeps data() from being null when
  // the count is 0, which would make the second call a counting one again.
  std::vector<HOBJECT> handles(count + 1, 0xDEADBEEF);
  ULONG filled = ParseAssocValue(value, (ULONG)bytes.size(), handles.data());
  free(value);
  EXPECT_EQ(filled, count);
  EXPECT_EQ(handles[count], 0xDEADBEEFu) << "wrote past the counted handles";
  return std::vector<LONG>(handles.begin(), handles.begin() + count);
}

struct ParseCase {
  const char* name;
  std::string bytes;
  std::vector<LONG> handles;
};

using namespace std::string_literals;

// The s suffix keeps each NUL in the string, where a plain literal would end at the first. Texts
// stand in separate literals because \0 takes up octal digits after it: "\066001" would begin with
// the character 6, not with a NUL.
const ParseCase kParseCases[] = {
    {"two handles, default first",
     "196613\0"s
     "66001\0"s,
     {196613, 66001}},
    {"zero ends the list",
     "196613\0"s
     "0\0"s
     "66001\0"s,
     {196613}},
    {"blank before digits", " 196613\0"s, {196613}},
    {"every white space kind", "\t\n\v\f\r 7\0"s, {7}},
    {"plus sign", "+42\0"s, {42}},
    {"minus sign",
     "-42\0"s
     "5\0"s,
     {-42, 5}},
    {"trailing non-digits ignored",
     "42abc\0"s
     "43 \0"s,
     {42, 43}},
    {"single NUL is an empty list", "\0"s, {}},
    {"empty value", ""s, {}},
    {"non-numeric text ends the list",
     "abc\0"s
     "42\0"s,
     {}},
    {"empty text ends the list",
     "42\0"s
     "\0"s
     "43\0"s,
     {42}},
    {"sign alone is worth 0",
     "-\0"s
     "42\0"s,
     {}},
    {"blank between sign and digits is worth 0", "- 5\0"s, {}},
    {"minus zero ends the list",
     "-0\0"s
     "42\0"s,
     {}},
    {"digits stop at a blank", "4 2\0"s, {4}},
    {"last text without its NUL counts",
     "42\0"s
     "43"s,
     {42, 43}},
    {"length cuts a text short",
     "42\0"s
     "4"s,
     {42, 4}},
    {"beyond 32 bits is held at the top",
     "99999999999\0"s
     "5\0"s,
     {INT32_MAX, 5}},
    {"beyond 32 bits is held at the bottom", "-99999999999\0"s, {INT32_MIN}},
    {"lowest 32-bit value exactly", "-2147483648\0"s, {INT32_MIN}},
    {"leading zeros", "00042\0"s, {42}},
    {"bytes above 127 are no digits", "\xb2\xb3\0"s, {}},
};

class ParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseTest, GivesTheHandlesInOrder) {
  EXPECT_EQ(Parse(GetParam().bytes), GetParam().handles);
}

INSTANTIATE_TEST_SUITE_P(Values, ParseTest, ::testing::ValuesIn(kParseCases),
                         [](const ::testing::TestParamInfo<ParseCase>& p) {
                           // A gtest name may hold only letters, digits and underscores and must
                           // be unique: "plus sign" becomes plus_sign.
                           std::string n;
                           for (const char* c = p.param.name; *c; c++)
                             n += isalnum((unsigned char)*c) ? *c : '_';
                           return n;
                         });

TEST(ParseAssocValue, NullValueIsEmpty) {
  EXPECT_EQ(ParseAssocValue(NULL, 10, NULL), 0u);
}

std::string Format(const std::vector<LONG>& handles, ULONG cbBuf) {
  std::vector<HOBJECT> h(handles.begin(), handles.end());
  std::vector<BYTE> buf(cbBuf + 1, 0x55);
  // cb is the number of bytes written, 0 on refusal; it also carries the NULs over into the
  // string.
  ULONG cb = FormatAssocValue(h.data(), (ULONG)h.size(), buf.data(), cbBuf);
  EXPECT_EQ(buf[cbBuf], 0x55) << "wrote past the buffer";
  return std::string(reinterpret_cast<char*>(buf.data()), cb);
}

TEST(FormatAssocValue, WritesEachHandleAsSignedDecimalWithItsNul) {
  // The buffer is larger than the 7 + 6 = 13 bytes needed, so the result also shows that the
  // length returned is what was written.
  EXPECT_EQ(Format({196613, 66001}, 25),
            "196613\0"s
            "66001\0"s);
  EXPECT_EQ(Format({-5, INT32_MIN, INT32_MAX}, 36),
            "-5\0"s
            "-2147483648\0"s
            "2147483647\0"s);
}

TEST(FormatAssocValue, EmptyListIsOneNul) {
  EXPECT_EQ(Format({}, 1), "\0"s);
}

TEST(FormatAssocValue, RefusesABufferTooSmall) {
  // Both texts need 13 bytes. One byte short gives nothing at all, not the first handle alone.
  EXPECT_EQ(Format({196613, 66001}, 12), "");
  EXPECT_EQ(Format({}, 0), "");
  // Twelve bytes a handle always suffice.
  EXPECT_EQ(Format({INT32_MIN, INT32_MIN}, 24).size(), 24u);
}

TEST(FormatAssocValue, WhatIsWrittenReadsBackTheSame) {
  // Zero cannot be in this list, since reading stops at it. Five handles at twelve bytes give the
  // 60.
  std::vector<LONG> handles = {196613, 66001, -1, 1, INT32_MIN};
  EXPECT_EQ(Parse(Format(handles, 60)), handles);
}

}  // namespace
