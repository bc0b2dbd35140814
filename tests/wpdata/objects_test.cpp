// Handle classes, the version check, the probe and the record lookup.
#include "wpdata/objects.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/os2.h"
#include "platform/wps/wpstest.h"

namespace {

// Builds object records byte by byte, checks what the lookup and the title function get out of
// them, then checks handle classes and the version-dependent making of handles. Items go into
// Block, blocks into Record, which puts the end offset in front; Lookup passes the result on with
// a vector as the buffer, and Text and AllZero look at the text and the zero fill in it. Numbers
// are stored low byte first. The version tests share process-wide state, a pretended system
// version and a forced probe answer, which their fixture puts back afterwards.
void U16(std::string* b, unsigned v) {
  b->push_back((char)(v & 0xFF));
  b->push_back((char)((v >> 8) & 0xFF));
}

// Six bytes of head come before the data: Item(9, 1, "abcd") is 09 00 01 00 04 00 and the four
// letters, 10 bytes in all.
std::string Item(unsigned word, unsigned tag, const std::string& data) {
  std::string r;
  U16(&r, word);
  U16(&r, tag);
  U16(&r, (unsigned)data.size());
  return r + data;
}

// The stored size counts the items alone. A 10-byte item in WPAbstract gives a size of 10, while
// the block takes 4 + 11 + 10 = 25 bytes.
std::string Block(const std::string& name, const std::string& items) {
  std::string r;
  U16(&r, 0);
  U16(&r, (unsigned)items.size());
  return r + name + std::string(1, '\0') + items;
}

// A record whose end offset is its length, unless given.
std::string Record(const std::string& blocks, long end = -1, const std::string& cls = "WPProgram") {
  std::string body = cls + std::string(1, '\0') + std::string(16, '\0') + blocks;
  // The offset counts from the record's start, so it includes its own four bytes. A negative end
  // asks for this default; 3 or 5000 makes the record lie about its length.
  unsigned long e = end < 0 ? 4 + body.size() : (unsigned long)end;
  std::string r;
  for (int i = 0; i < 4; i++) r.push_back((char)((e >> (8 * i)) & 0xFF));
  return r + body;
}

USHORT Lookup(const std::string& rec, std::vector<char>* buf, unsigned tag = 1,
              const char* cls = "WPAbstract") {
  return GetObjectClassData((const BYTE*)rec.data(), (ULONG)rec.size(), cls, (USHORT)tag,
                            buf->data(), (USHORT)buf->size());
}

// A full buffer may hold no NUL, so the search for one stops at the buffer's size.
std::string Text(const std::vector<char>& buf) {
  return std::string(buf.data(), strnlen(buf.data(), buf.size()));
}

bool AllZero(const std::vector<char>& buf, size_t from = 0) {
  for (size_t i = from; i < buf.size(); i++) {
    if (buf[i]) return false;
  }
  return true;
}

// The whole upper half of the handle counts: 0x130000 is class 0x13, not 3, and 0xFFFF0003 has its
// 3 in the lower half, so neither is a file system handle.
TEST(IsFileSystemHandle, OnlyClassThree) {
  struct {
    HOBJECT h;
    BOOL expected;
  } cases[] = {{0x30000, 1}, {0x30001, 1}, {0x3FFFF, 1},  {0x10123, 0},
               {0x20123, 0}, {0, 0},       {0x130000, 0}, {0xFFFF0003, 0}};
  for (auto& c : cases) EXPECT_EQ(IsFileSystemHandle(c.h), c.expected) << std::hex << c.h;
}

struct LookupCase {
  const char* name;
  std::string record;
  size_t bufferSize;
  USHORT word;
  std::string data;  // the buffer's text on a match
};

TEST(GetObjectClassData, Cases) {
  std::string title = std::string("Editor") + '\0';
  // Competing items carry different words, so the answer shows which one was taken. Where a too
  // long item stops the lookup, the second block's two bytes would fit the buffer of four but are
  // not tried. An end offset of 4 + 10 + 16 = 30 is where the first block starts and leaves
  // nothing to search.
  LookupCase cases[] = {
      {"title in WPAbstract",
       Record(Block("WPObject", Item(7, 2, "xx")) + Block("WPAbstract", Item(9, 1, title))), 200, 9,
       "Editor"},
      {"class name without regard to case", Record(Block("wpabstract", Item(9, 1, title))), 200, 9,
       "Editor"},
      {"right tag in another class is skipped",
       Record(Block("WPObject", Item(5, 1, "no")) + Block("WPAbstract", Item(9, 1, title))), 200, 9,
       "Editor"},
      {"only another class", Record(Block("WPObject", Item(5, 1, "no"))), 200, 0, ""},
      {"another tag only", Record(Block("WPAbstract", Item(5, 2, title))), 200, 0, ""},
      {"first of two blocks wins",
       Record(Block("WPAbstract", Item(3, 1, "one")) + Block("WPAbstract", Item(4, 1, "two"))), 200,
       3, "one"},
      {"first item with the tag wins",
       Record(Block("WPAbstract", Item(3, 1, "one") + Item(4, 1, "two"))), 200, 3, "one"},
      {"data as long as the buffer", Record(Block("WPAbstract", Item(9, 1, "abcd"))), 4, 9, "abcd"},
      {"data one longer than the buffer", Record(Block("WPAbstract", Item(9, 1, "abcde"))), 4, 0,
       ""},
      {"too long stops the lookup",
       Record(Block("WPAbstract", Item(9, 1, "abcde")) + Block("WPAbstract", Item(8, 1, "ab"))), 4,
       0, ""},
      {"item word 0 copies but answers 0", Record(Block("WPAbstract", Item(0, 1, title))), 200, 0,
       "Editor"},
      {"end offset at the first block", Record(Block("WPAbstract", Item(9, 1, title)), 4 + 10 + 16),
       200, 0, ""},
      {"end offset below it", Record(Block("WPAbstract", Item(9, 1, title)), 3), 200, 0, ""},
      {"item area longer than the record", Record(std::string("\0\0\xff\x00WPAbstract\0", 15)), 200,
       0, ""},
      {"class name without NUL", Record(std::string("\0\0\x04\x00WPAbs", 9)), 200, 0, ""},
      {"data crossing the end", Record(Block("WPAbstract", Item(9, 1, title)).substr(0, 20)), 200,
       0, ""},
      {"end offset past the record", Record(Block("WPAbstract", Item(9, 1, title)), 5000), 200, 9,
       "Editor"},
      {"empty record", std::string(), 200, 0, ""},
      {"no object class NUL", std::string("\x40\0\0\0WPProg", 10), 200, 0, ""},
  };
  for (const LookupCase& c : cases) {
    std::vector<char> buf(c.bufferSize, 'X');
    USHORT word = Lookup(c.record, &buf);
    EXPECT_EQ(word, c.word) << c.name;
    EXPECT_EQ(Text(buf), c.data) << c.name;
    EXPECT_TRUE(AllZero(buf, c.data.size())) << c.name << ": the rest of the buffer is zero-filled";
  }
}

TEST(GetObjectClassData, DataFillingTheBufferHasNoNul) {
  std::vector<char> buf(4, 'X');
  ASSERT_EQ(Lookup(Record(Block("WPAbstract", Item(9, 1, "abcd"))), &buf), 9);
  EXPECT_EQ(std::string(buf.data(), 4), "abcd");
}

TEST(GetObjectClassData, TagComparedAsSixteenBits) {
  // Both tags end in the byte 0x34. Comparing low bytes alone would stop at the first item and
  // answer 9 for tag 0x34.
  std::string rec = Record(Block("WPAbstract", Item(9, 0x1234, "t") + Item(8, 0x0034, "u")));
  std::vector<char> buf(10);
  EXPECT_EQ(Lookup(rec, &buf, 0x1234), 9);
  EXPECT_EQ(Lookup(rec, &buf, 0x34), 8);
}

// Every prefix of a record is a record whose lengths lie: the lookup stays
// within the bytes it is given (the sanitizer build checks each read).
TEST(GetObjectClassData, CutRecordsStayInBounds) {
  // The wanted item comes last and its data runs to the record's end, so losing even one byte
  // leaves it incomplete.
  std::string full =
      Record(Block("WPObject", Item(7, 2, "xx")) + Block("WPAbstract", Item(9, 1, "Editor")));
  for (size_t n = 0; n <= full.size(); n++) {
    // A copy of exactly n bytes ends its allocation at the cut; a read past the cut in full itself
    // would hit valid memory and go unnoticed.
    std::vector<BYTE> exact(full.begin(), full.begin() + n);
    std::vector<char> buf(200, 'X');
    USHORT word = GetObjectClassData(exact.data(), (ULONG)n, "WPAbstract", 1, buf.data(), 200);
    if (n < full.size()) {
      EXPECT_EQ(word, 0) << n;
      EXPECT_TRUE(AllZero(buf)) << n;
    } else {
      EXPECT_EQ(word, 9);
    }
  }
}

// The title as a display name: cut to the buffer, never refused for its
// length; the lookup rules are those of GetObjectClassData.
TEST(GetObjectTitle, CutToTheBuffer) {
  std::string long300(300, 'T'), long200(200, 'U'), long199(199, 'V');
  struct {
    const char* name;
    std::string record;
    size_t bufferSize;
    USHORT word;
    std::string text;
  } cases[] = {
      {"short title", Record(Block("WPAbstract", Item(9, 1, std::string("Editor") + '\0'))), 200, 9,
       "Editor"},
      {"199 characters and a NUL fit", Record(Block("WPAbstract", Item(9, 1, long199 + '\0'))), 200,
       9, long199},
      {"200 characters and a NUL", Record(Block("WPAbstract", Item(9, 1, long200 + '\0'))), 200, 9,
       long200.substr(0, 199)},
      {"300 characters without a NUL", Record(Block("WPAbstract", Item(9, 1, long300))), 200, 9,
       long300.substr(0, 199)},
      {"longer than the add dialog's old buffer",
       Record(Block("WPAbstract", Item(9, 1, std::string(60000, 'W')))), 200, 9,
       std::string(199, 'W')},
      {"in another class only", Record(Block("WPObject", Item(9, 1, "no"))), 200, 0, ""},
      {"word 0 is no title", Record(Block("WPAbstract", Item(0, 1, long300))), 200, 0,
       long300.substr(0, 199)},
      {"cut record", Record(Block("WPAbstract", Item(9, 1, long300))).substr(0, 100), 200, 0, ""},
      {"buffer of one byte", Record(Block("WPAbstract", Item(9, 1, "abc"))), 1, 9, ""},
      {"buffer of no bytes", Record(Block("WPAbstract", Item(9, 1, "abc"))), 0, 0, ""},
  };
  for (auto& c : cases) {
    // The function is told one byte less than the vector holds, so a write past its limit changes
    // the last X.
    std::vector<char> buf(c.bufferSize + 1, 'X');  // and a guard
    USHORT word = GetObjectTitle((const BYTE*)c.record.data(), (ULONG)c.record.size(), buf.data(),
                                 (USHORT)c.bufferSize);
    EXPECT_EQ(word, c.word) << c.name;
    EXPECT_EQ(buf[c.bufferSize], 'X') << c.name << ": nothing written past the buffer";
    // The guard goes before the text is measured, or its X would count as text when the buffer has
    // no bytes.
    buf.pop_back();
    EXPECT_EQ(Text(buf), c.text) << c.name;
    // For a title cut to 199 characters this looks at byte 199 alone, which is the closing NUL.
    EXPECT_TRUE(AllZero(buf, c.text.size())) << c.name << ": the rest is zero-filled";
  }
}

class VersionTest : public ::testing::Test {
 protected:
  // The reload follows the change of version so that the answers go by the new number. The probe
  // is reset last, which puts its call count at zero.
  void SetVersion(ULONG major, ULONG minor) {
    WpsTestSetVersion(major, minor);
    ObjTestReloadVersion();
    WpsTestResetSetObjectData();
  }
  void TearDown() override {
    WpsTestResetVersion();
    ObjTestReloadVersion();
    WpsTestResetSetObjectData();
  }
};

TEST_F(VersionTest, LaterThan20ByMinorVersion) {
  SetVersion(20, 0);
  EXPECT_EQ(IsLaterThan20(), 0);
  SetVersion(20, 10);
  EXPECT_EQ(IsLaterThan20(), 1);
  SetVersion(20, 45);
  EXPECT_EQ(IsLaterThan20(), 1);
}

TEST_F(VersionTest, Version20MakesClassOneWithoutProbe) {
  SetVersion(20, 0);
  EXPECT_EQ(MakeAbstractHandle(0x123), 0x10123u);
  EXPECT_EQ(WpsTestSetObjectDataCalls(), 0u);
}

// After 20.0 a probe decides the class, and only a refusal with WPERR_INVALID_OBJECT leads to
// class 2. Another error says nothing about the class, so class 1 stays.
TEST_F(VersionTest, ProbeAnswers) {
  struct {
    const char* name;
    BOOL answer;
    USHORT error;
    HOBJECT expected;
  } cases[] = {
      {"known under class 1", TRUE, 0, 0x10123},
      {"invalid object", FALSE, WPERR_INVALID_OBJECT, 0x20123},
      {"any other error", FALSE, PMERR_INVALID_PARAMETER, 0x10123},
  };
  for (auto& c : cases) {
    // Comes before the forced answer because SetVersion ends by resetting the probe. The count
    // starts anew too, so two calls give 2 in each case.
    SetVersion(20, 30);
    WpsTestForceSetObjectData(c.answer, c.error);
    EXPECT_EQ(MakeAbstractHandle(0x123), c.expected) << c.name;
    EXPECT_EQ(MakeAbstractHandle(0x123), c.expected) << c.name;
    EXPECT_EQ(WpsTestSetObjectDataCalls(), 2u) << c.name << ": a probe on every call";
  }
}

TEST_F(VersionTest, UnsupportedMajorEndsWithCodeOne) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  // The threadsafe style runs the test again from its start in a new process, so the version is
  // set there too, while TERM changes in that process only.
  SetVersion(30, 0);
  // Without a window system the message goes to the text-mode stand-in
  // (standard error without a terminal).
  EXPECT_EXIT(
      {
        setenv("TERM", "dumb", 1);
        IsLaterThan20();
      },
      ::testing::ExitedWithCode(1), "ERROR!(.|\n)*not supported(.|\n)*\\(3\\.0\\)");
  // The message shows the major number divided by ten, so 45 and 7 read 4.7.
  SetVersion(45, 7);
  EXPECT_EXIT(
      {
        setenv("TERM", "dumb", 1);
        MakeAbstractHandle(1);
      },
      ::testing::ExitedWithCode(1), "\\(4\\.7\\)");
}

}  // namespace
