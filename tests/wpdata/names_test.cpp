// Paths from the handles block, the cache, and display names.
#include "wpdata/names.h"

#include <gtest/gtest.h>
#include <strings.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/os2.h"
#include "tests/support/sandbox.h"
#include "tests/wps/testprofiles.h"

namespace {

// Serves both the direct walk and the cached lookup, which must agree on each row. The block is a
// std::string because records contain NUL bytes.
struct PathCase {
  const char* name;
  std::string block;
  USHORT id;
  const char* path;  // nullptr: none
};

// Returns the text up to the first NUL, or the whole buffer if there is none. The buffer starts
// zeroed, so a lookup that writes nothing reads as an empty path.
std::string Find(const std::string& block, USHORT id, size_t size, bool* found) {
  std::vector<char> buf(size, 0);
  const BYTE* rec =
      FindNodePath((const BYTE*)block.data(), (ULONG)block.size(), id, buf.data(), (USHORT)size);
  *found = rec != nullptr;
  if (rec) {
    EXPECT_GE(rec, (const BYTE*)block.data());
    // The returned pointer must stand at the start of a NODE record. Case is ignored because
    // signatures such as "nOdE" are accepted too.
    EXPECT_EQ(strncasecmp((const char*)rec, "NODE", 4), 0);
  }
  return std::string(buf.data(), strnlen(buf.data(), size));
}

// A path is built by following parent ids up to parent 0: node 9 TOOLS has parent 5, node 5 C: has
// parent 0, which gives C:\TOOLS. The parent may stand after the child, and the first record with
// an id wins. A record other than DRIV or NODE ends the scan, so nodes behind it do not exist for
// the lookup. A missing parent, a loop or a record that runs past the end means no path at all,
// never a partial one.
std::vector<PathCase> WalkCases() {
  std::string base = Header() + Driv("C:") + Node(5, 0, "C:") + Node(9, 5, "TOOLS");
  PathCase cases[] = {
      {"child", base, 9, "C:\\TOOLS"},
      {"top node", base, 5, "C:"},
      {"absent id", base, 7, nullptr},
      {"lower-case signatures",
       Header() + "driv" + Driv("C:").substr(4) + Node(5, 0, "C:", "node") +
           Node(9, 5, "TOOLS", "nOdE"),
       9, "C:\\TOOLS"},
      {"another record kind before the node",
       Header() + Node(5, 0, "C:") + Node(1, 0, "X", "ABCD") + Node(9, 5, "T"), 9, nullptr},
      {"another record kind after the node", Header() + Node(5, 0, "C:") + Node(1, 0, "X", "ABCD"),
       5, "C:"},
      {"parent missing", Header() + Node(9, 5, "TOOLS"), 9, nullptr},
      {"parent after the child", Header() + Node(9, 5, "TOOLS") + Node(5, 0, "D:"), 9, "D:\\TOOLS"},
      {"deep chain", base + Node(11, 9, "BIN") + Node(12, 11, "RUN.EXE"), 12,
       "C:\\TOOLS\\BIN\\RUN.EXE"},
      {"loop of two", Header() + Node(1, 2, "A") + Node(2, 1, "B"), 1, nullptr},
      {"loop to itself", Header() + Node(3, 3, "A"), 3, nullptr},
      {"loop above the node", Header() + Node(7, 1, "LEAF") + Node(1, 2, "A") + Node(2, 1, "B"), 7,
       nullptr},
      {"first of two records with the id", Header() + Node(5, 0, "C:") + Node(5, 0, "D:"), 5, "C:"},
      {"name ends at a NUL inside it", Header() + Node(5, 0, std::string("AB\0CD", 5)), 5, "AB"},
      {"DRIV text without NUL",
       Header() + Node(5, 0, "C:") + "DRIV" + std::string(16, 'x') + "C:", 9, nullptr},
      {"NODE name crossing the end",
       (Header() + Node(5, 0, "C:") + Node(9, 5, "TOOLS")).substr(0, 4 + 35 + 34), 9, nullptr},
      {"NODE fixed fields crossing the end", Header() + Node(5, 0, "C:") + "NODE\0\0\x09", 9,
       nullptr},
      {"header only", Header(), 5, nullptr},
      {"shorter than the header", std::string("\0\0", 2), 5, nullptr},
  };
  return std::vector<PathCase>(std::begin(cases), std::end(cases));
}

TEST(FindNodePath, Walks) {
  for (const PathCase& c : WalkCases()) {
    bool found = false;
    std::string path = Find(c.block, c.id, 200, &found);
    EXPECT_EQ(found, c.path != nullptr) << c.name;
    // A failed lookup must leave an empty text as well, so names gathered before a loop or a
    // missing parent was noticed may not show.
    EXPECT_EQ(path, c.path ? c.path : "") << c.name;
  }
}

TEST(FindNodePath, CutToSizeMinusOne) {
  std::string block = Header() + Node(5, 0, "C:") + Node(9, 5, "TOOLS");  // C:\TOOLS, 8 characters
  struct {
    size_t size;
    const char* path;
  } cases[] = {{9, "C:\\TOOLS"}, {8, "C:\\TOOL"}, {4, "C:\\"}, {3, "C:"}, {2, "C"}, {1, ""}};
  for (auto& c : cases) {
    bool found = false;
    std::vector<char> buf(c.size + 1, 'X');  // one guard byte
    const BYTE* rec =
        FindNodePath((const BYTE*)block.data(), (ULONG)block.size(), 9, buf.data(), (USHORT)c.size);
    found = rec != nullptr;
    EXPECT_TRUE(found) << c.size;
    EXPECT_STREQ(buf.data(), c.path) << c.size;
    EXPECT_EQ(buf[c.size], 'X') << c.size << ": nothing written past the size";
  }
}

TEST(FindNodePath, EveryCutBlockStaysInBounds) {
  std::string full =
      Header() + Driv("C:") + Node(5, 0, "C:") + Node(9, 5, "TOOLS") + Node(12, 9, "RUN.EXE");
  for (size_t n = 0; n <= full.size(); n++) {
    // A copy of exactly n bytes makes a read beyond the cut a read beyond the allocation, which a
    // memory checker can report. In the longer string it would go unnoticed.
    std::vector<BYTE> exact(full.begin(), full.begin() + n);
    char buf[64];
    const BYTE* rec = FindNodePath(exact.data(), (ULONG)n, 12, buf, sizeof buf);
    // Node 12 is the last record, so a cut that takes part of its name loses it. Dropping only the
    // final NUL, at size - 1, leaves the name whole and the node must still be found.
    if (n < full.size() - 1) {
      EXPECT_EQ(rec, nullptr) << n;
    } else {
      EXPECT_NE(rec, nullptr) << n << ": the byte after the last name is not read";
    }
  }
}

// Path lookups against a real system profile.
class HandlesTest : public ::testing::Test {
 protected:
  // The cached block outlives a test, so it is dropped before and after each one. Otherwise a
  // lookup could answer from the profile of an earlier test.
  void SetUp() override {
    profiles.UseHomeFolders();
    ASSERT_TRUE(profiles.UseProfiles());
    FreeHandlesBlock();
  }
  void TearDown() override { FreeHandlesBlock(); }
  // The buffer is filled with X rather than zeros. An empty result therefore proves that the call
  // wrote a NUL at the start, while an untouched buffer comes back as a row of X.
  std::string Path(HOBJECT h, BOOL* result, USHORT size = 200) {
    std::vector<char> buf(size, 'X');
    *result = GetPathFromHandle(HINI_SYSTEMPROFILE, h, buf.data(), size);
    return std::string(buf.data(), strnlen(buf.data(), size));
  }
  tvtest::Sandbox profiles;
};

// The cached block is searched through an index; it must find exactly what
// the walk finds.
TEST_F(HandlesTest, CachedLookupFindsWhatTheWalkFinds) {
  for (const PathCase& c : WalkCases()) {
    ASSERT_TRUE(PutValue(HINI_SYSTEMPROFILE, "PM_Workplace:Handles", "BLOCK1", c.block)) << c.name;
    // The row has just replaced BLOCK1 under the same application name, which the cache does not
    // notice by itself.
    FreeHandlesBlock();
    BOOL r = 0;
    // A handle has the node id in the low word and the class in the high word. Id 9 with class 3
    // is 0x30009, and class 3 is the one looked up in the handles block.
    std::string path = Path(MAKEULONG(c.id, 3), &r);
    EXPECT_EQ(r != 0, c.path != nullptr) << c.name;
    EXPECT_EQ(path, c.path ? c.path : "") << c.name;
  }
}

TEST_F(HandlesTest, HandlesAppNameAndItsDefault) {
  char name[100];
  // With no ActiveHandles entry in the profile the default name is returned.
  ASSERT_EQ(GetHandlesAppName(HINI_SYSTEMPROFILE, name, sizeof name), 1);
  EXPECT_STREQ(name, "PM_Workplace:Handles");
  // 26 bytes are the 21 of the name, a NUL and "junk". The name has to end at the NUL, not at the
  // end of the stored value.
  ASSERT_TRUE(PutValue(HINI_SYSTEMPROFILE, "PM_Workplace:ActiveHandles", "HandlesAppName",
                       std::string("PM_Workplace:Handles1\0junk", 26)));
  GetHandlesAppName(HINI_SYSTEMPROFILE, name, sizeof name);
  EXPECT_STREQ(name, "PM_Workplace:Handles1");
  // Six bytes hold five characters and the NUL, hence PM_Wo.
  char small[6];
  GetHandlesAppName(HINI_SYSTEMPROFILE, small, sizeof small);
  EXPECT_STREQ(small, "PM_Wo");
  // This value is stored without a NUL, so the terminator has to come from the function.
  ASSERT_TRUE(
      PutValue(HINI_SYSTEMPROFILE, "PM_Workplace:ActiveHandles", "HandlesAppName", "NoNul"));
  GetHandlesAppName(HINI_SYSTEMPROFILE, name, sizeof name);
  EXPECT_STREQ(name, "NoNul");
}

TEST_F(HandlesTest, CacheReadOnceUntilDropped) {
  const char* app = "PM_Workplace:Handles";
  ASSERT_TRUE(
      PutValue(HINI_SYSTEMPROFILE, app, "BLOCK1", Header() + Node(5, 0, "C:") + Node(9, 5, "OLD")));
  BOOL r = 0;
  EXPECT_EQ(Path(0x30009, &r), "C:\\OLD");
  EXPECT_TRUE(r);
  ASSERT_TRUE(
      PutValue(HINI_SYSTEMPROFILE, app, "BLOCK1", Header() + Node(5, 0, "C:") + Node(9, 5, "NEW")));
  EXPECT_EQ(Path(0x30009, &r), "C:\\OLD") << "the second lookup uses the cached block";
  FreeHandlesBlock();
  EXPECT_EQ(Path(0x30009, &r), "C:\\NEW") << "a drop reads the block again";
  FreeHandlesBlock();
  FreeHandlesBlock();  // nothing cached: nothing happens
  EXPECT_EQ(Path(0x30009, &r), "C:\\NEW");
}

// No FreeHandlesBlock stands between the lookups: a changed application name alone must make the
// next lookup read the other block. The length 22 stores the 21 characters of the name with their
// NUL.
TEST_F(HandlesTest, NewHandlesAppNameDropsTheCache) {
  ASSERT_TRUE(PutValue(HINI_SYSTEMPROFILE, "PM_Workplace:Handles0", "BLOCK1",
                       Header() + Node(5, 0, "ZERO:")));
  ASSERT_TRUE(PutValue(HINI_SYSTEMPROFILE, "PM_Workplace:Handles1", "BLOCK1",
                       Header() + Node(5, 0, "ONE:")));
  ASSERT_TRUE(PutValue(HINI_SYSTEMPROFILE, "PM_Workplace:ActiveHandles", "HandlesAppName",
                       std::string("PM_Workplace:Handles0\0", 22)));
  BOOL r = 0;
  EXPECT_EQ(Path(0x30005, &r), "ZERO:");
  ASSERT_TRUE(PutValue(HINI_SYSTEMPROFILE, "PM_Workplace:ActiveHandles", "HandlesAppName",
                       std::string("PM_Workplace:Handles1\0", 22)));
  EXPECT_EQ(Path(0x30005, &r), "ONE:");
  // Only the name is compared exactly: another case is another application.
  ASSERT_TRUE(PutValue(HINI_SYSTEMPROFILE, "pm_workplace:handles1", "BLOCK1",
                       Header() + Node(5, 0, "LOWER:")));
  ASSERT_TRUE(PutValue(HINI_SYSTEMPROFILE, "PM_Workplace:ActiveHandles", "HandlesAppName",
                       std::string("pm_workplace:handles1\0", 22)));
  // A comparison that ignored case would take the cached block for the right one and answer ONE:
  // here.
  EXPECT_EQ(Path(0x30005, &r), "LOWER:");
}

TEST_F(HandlesTest, NameChangeSeenEvenForOtherHandles) {
  ASSERT_TRUE(PutValue(HINI_SYSTEMPROFILE, "A", "BLOCK1", Header() + Node(5, 0, "A:")));
  ASSERT_TRUE(PutValue(HINI_SYSTEMPROFILE, "B", "BLOCK1", Header() + Node(5, 0, "B:")));
  ASSERT_TRUE(PutValue(HINI_SYSTEMPROFILE, "PM_Workplace:ActiveHandles", "HandlesAppName", "A"));
  BOOL r = 0;
  EXPECT_EQ(Path(0x30005, &r), "A:");
  ASSERT_TRUE(PutValue(HINI_SYSTEMPROFILE, "PM_Workplace:ActiveHandles", "HandlesAppName", "B"));
  std::vector<char> buf(20, 'X');
  // Class 1 is not looked up in the handles block. The call returns 0 and leaves the buffer alone,
  // although B does have a node 5.
  EXPECT_EQ(GetPathFromHandle(HINI_SYSTEMPROFILE, 0x10005, buf.data(), 20), 0);
  EXPECT_EQ(buf[0], 'X');
  ASSERT_TRUE(PutValue(HINI_SYSTEMPROFILE, "PM_Workplace:ActiveHandles", "HandlesAppName", "A"));
  EXPECT_EQ(Path(0x30005, &r), "A:")
      << "the class-1 lookup switched the cache to B, this one back to A";
}

// A failed read must not be remembered as an empty block. The second lookup comes without a drop
// in between and has to find the BLOCK1 written meanwhile.
TEST_F(HandlesTest, NoBlockOneIsRetried) {
  BOOL r = 1;
  std::vector<char> buf(20, 'X');
  EXPECT_EQ(GetPathFromHandle(HINI_SYSTEMPROFILE, 0x30005, buf.data(), 20), 0);
  EXPECT_EQ(buf[0], 'X') << "buffer left as it was";
  ASSERT_TRUE(
      PutValue(HINI_SYSTEMPROFILE, "PM_Workplace:Handles", "BLOCK1", Header() + Node(5, 0, "C:")));
  EXPECT_EQ(Path(0x30005, &r), "C:");
  EXPECT_TRUE(r);
}

// This differs from a missing block: once a block has been read, an unknown node clears all 20
// bytes, whereas without a block the buffer keeps its contents.
TEST_F(HandlesTest, MissingNodeZeroFillsTheBuffer) {
  ASSERT_TRUE(
      PutValue(HINI_SYSTEMPROFILE, "PM_Workplace:Handles", "BLOCK1", Header() + Node(5, 0, "C:")));
  std::vector<char> buf(20, 'X');
  EXPECT_EQ(GetPathFromHandle(HINI_SYSTEMPROFILE, 0x30007, buf.data(), 20), 0);
  for (char c : buf) EXPECT_EQ(c, 0);
}

// The table of a real system is split over BLOCK1, BLOCK2, ...: their
// concatenation, up to the first missing number, is the block.
TEST_F(HandlesTest, BlocksAreJoinedInOrderUpToTheFirstGap) {
  const char* app = "PM_Workplace:Handles";
  ASSERT_TRUE(
      PutValue(HINI_SYSTEMPROFILE, app, "BLOCK1", Header() + Driv("C:") + Node(1, 0, "C:")));
  ASSERT_TRUE(PutValue(HINI_SYSTEMPROFILE, app, "BLOCK3", Node(4, 2, "GAP.EXE")));
  ASSERT_TRUE(PutValue(HINI_SYSTEMPROFILE, app, "BLOCK2", Node(2, 1, "OS2") + Node(3, 2, "E.EXE")));
  ASSERT_TRUE(PutValue(HINI_SYSTEMPROFILE, app, "BLOCK5", Node(6, 1, "FAR.EXE")));
  BOOL r = 0;
  EXPECT_EQ(Path(0x30003, &r), "C:\\OS2\\E.EXE");
  EXPECT_EQ(Path(0x30004, &r), "C:\\OS2\\GAP.EXE");
  // Node 6 has the valid parent 1 and would give C:\FAR.EXE if BLOCK5 were joined as well.
  EXPECT_EQ(Path(0x30006, &r), "") << "BLOCK5 lies beyond the missing BLOCK4";
  EXPECT_FALSE(r);
}

TEST_F(HandlesTest, PathCutToTheBuffer) {
  ASSERT_TRUE(PutValue(HINI_SYSTEMPROFILE, "PM_Workplace:Handles", "BLOCK1",
                       Header() + Node(5, 0, "C:") + Node(9, 5, "TOOLS")));
  BOOL r = 0;
  EXPECT_EQ(Path(0x30009, &r, 9), "C:\\TOOLS");
  EXPECT_TRUE(r);
  EXPECT_EQ(Path(0x30009, &r, 8), "C:\\TOOL");
  EXPECT_TRUE(r) << "a cut path still counts as found";
}

// Builds on HandlesTest because names of class 3 handles go through the same cached handles block
// and need the same profiles and drops.
class ObjectNameTest : public HandlesTest {};

// An abstract object record whose WPAbstract block holds the data under
// tag 1, or under another tag only.
std::string RecordWith(const std::string& data, unsigned tag) {
  std::string items;
  U16(&items, 2);
  U16(&items, tag);
  U16(&items, (unsigned)data.size());
  items += data;
  std::string block;
  U16(&block, 0);
  U16(&block, (unsigned)items.size());
  block += std::string("WPAbstract") + '\0' + items;
  std::string body = std::string("WPProgram") + '\0' + std::string(16, '\0') + block;
  std::string r;
  // The leading length counts its own four bytes too, 4 + 54 = 58 for Editor, and is stored low
  // byte first.
  unsigned e = 4 + (unsigned)body.size();
  for (int i = 0; i < 4; i++) r.push_back((char)((e >> (8 * i)) & 0xFF));
  return r + body;
}

// The NUL is added as a one-character string because appending "" would add nothing. Without a
// title the same data goes under tag 4, so the record is well formed but has nothing under tag 1.
std::string TitleRecord(const std::string& title, bool withTitle = true) {
  return RecordWith(title + std::string(1, '\0'), withTitle ? 1 : 4);
}

// Like Path, this starts from a buffer of X, so an empty name means that the call cleared the
// buffer or wrote a NUL.
std::string Name(HOBJECT h, BOOL* result, USHORT size = 200) {
  std::vector<char> buf(size, 'X');
  *result = GetObjectName(h, buf.data(), size);
  return std::string(buf.data(), strnlen(buf.data(), size));
}

// The key is the low word in upper-case hex without leading zeros: 0x10123, 0x20123 and 0x123 all
// give "123", 0 gives "0" and 0x2ABCD gives "ABCD".
TEST_F(ObjectNameTest, AbstractKeysIgnoreTheClass) {
  ASSERT_TRUE(PutValue(HINI_USERPROFILE, "PM_Abstract:Objects", "123", TitleRecord("Editor")));
  ASSERT_TRUE(PutValue(HINI_USERPROFILE, "PM_Abstract:Objects", "0", TitleRecord("Zero")));
  ASSERT_TRUE(PutValue(HINI_USERPROFILE, "PM_Abstract:Objects", "ABCD", TitleRecord("Upper")));
  struct {
    HOBJECT h;
    const char* name;
  } cases[] = {
      {0x10123, "Editor"}, {0x20123, "Editor"}, {0x123, "Editor"}, {0, "Zero"}, {0x2ABCD, "Upper"}};
  for (auto& c : cases) {
    BOOL r = 0;
    EXPECT_EQ(Name(c.h, &r), c.name) << std::hex << c.h;
    EXPECT_EQ(r, 1) << std::hex << c.h;
  }
}

TEST_F(ObjectNameTest, MissingRecordOrTitle) {
  ASSERT_TRUE(PutValue(HINI_USERPROFILE, "PM_Abstract:Objects", "7", TitleRecord("", false)));
  std::vector<char> buf(10, 'X');
  // Key "8" does not exist, while key "7" below has a record without a title. Both return 0, and
  // only the buffer tells the two cases apart.
  EXPECT_EQ(GetObjectName(0x20008, buf.data(), 10), 0);
  EXPECT_EQ(buf[0], 'X') << "no record: buffer untouched";
  EXPECT_EQ(GetObjectName(0x20007, buf.data(), 10), 0);
  for (char c : buf) EXPECT_EQ(c, 0) << "no title: buffer zero-filled";
}

// A title as long as the buffer would leave it without a NUL; the name is
// cut to size - 1 characters instead.
TEST_F(ObjectNameTest, TitleFillingTheBufferIsCut) {
  ASSERT_TRUE(
      PutValue(HINI_USERPROFILE, "PM_Abstract:Objects", "1", TitleRecord("ABCDEFG")));  // 8 bytes
  ASSERT_TRUE(
      PutValue(HINI_USERPROFILE, "PM_Abstract:Objects", "2", RecordWith("ABCDEFGH", 1)));  // no NUL
  std::vector<char> buf(9, 'X');  // 8 bytes and a guard
  EXPECT_EQ(GetObjectName(0x20001, buf.data(), 8), 1);
  EXPECT_STREQ(buf.data(), "ABCDEFG");
  EXPECT_EQ(GetObjectName(0x20002, buf.data(), 8), 1);
  EXPECT_STREQ(buf.data(), "ABCDEFG") << "cut to size - 1 characters and a NUL";
  EXPECT_EQ(buf[8], 'X');
}

// A title longer than the buffer is cut as a long path is, not taken for
// no title (which the associations dialog lists as an unknown object).
TEST_F(ObjectNameTest, TitleLongerThanTheBufferIsCut) {
  std::string title(300, 'T');
  ASSERT_TRUE(PutValue(HINI_USERPROFILE, "PM_Abstract:Objects", "3", TitleRecord(title)));
  BOOL r = 0;
  EXPECT_EQ(Name(0x20003, &r), title.substr(0, 199));
  EXPECT_EQ(r, 1);
  EXPECT_EQ(Name(0x20003, &r, 8), title.substr(0, 7));
  EXPECT_EQ(r, 1);
}

// The same low word 0x123 exists in both places, so only the class can decide: 3 leads to the
// path, 2 to the title of the abstract object. An id missing from the handles block gives 0 and an
// empty name.
TEST_F(ObjectNameTest, FileSystemHandlesGoToTheHandlesBlock) {
  ASSERT_TRUE(PutValue(HINI_SYSTEMPROFILE, "PM_Workplace:Handles", "BLOCK1",
                       Header() + Node(5, 0, "C:") + Node(0x123, 5, "RUN.EXE")));
  ASSERT_TRUE(PutValue(HINI_USERPROFILE, "PM_Abstract:Objects", "123", TitleRecord("Abstract")));
  BOOL r = 0;
  EXPECT_EQ(Name(0x30123, &r), "C:\\RUN.EXE");
  EXPECT_EQ(Name(0x20123, &r), "Abstract");
  EXPECT_EQ(Name(0x30124, &r), "");
  EXPECT_EQ(r, 0);
}

}  // namespace
