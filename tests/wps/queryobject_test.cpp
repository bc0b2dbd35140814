// WinQueryObject: finding, adding and refusing in the handles table.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/codepage/codepage.h"
#include "platform/lasterror.h"
#include "platform/os2.h"
#include "platform/prf/prftest.h"
#include "tests/support/sandbox.h"
#include "tests/wps/testprofiles.h"
#include "wpdata/names.h"

namespace fs = std::filesystem;

namespace {

// Checks how WinQueryObject turns a path into an object handle: it finds the path's chain of
// records in the system profile's handles table, or appends the records that are lacking. The
// fixture gives each test its own profiles and a small host folder tree mapped as drive C:. Tests
// store a table with PutValue and the record builders, make the call, then judge the raw block
// bytes and the path that PathOf reads back. The loaded handles block and the drive mapping
// outlive a test, so both are reset around each one.
class QueryObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    profiles.UseHomeFolders();
    ASSERT_TRUE(profiles.UseProfiles());
    root = profiles.path() + "/drive_c";
    for (const char* f : {"OS2/E.EXE", "TOOLS/RUN.EXE", "TOOLS/ZIP.EXE", "APPS/New/PAINT.EXE"}) {
      fs::path p = fs::path(root) / f;
      fs::create_directories(p.parent_path());
      std::ofstream(p) << "x";
    }
    setenv("TALVERIN_DRIVES", ("C=" + root).c_str(), 1);
    FreeHandlesBlock();
    PlatClearLastError();
  }
  void TearDown() override {
    unsetenv("TALVERIN_DRIVES");
    FreeHandlesBlock();
  }
  std::string System() { return FileBytes(profiles.path() + "/OS2SYS.INI"); }
  std::string Value(const char* app, const char* key) {
    ULONG size = 0;
    // A missing key gives a marker text, so a test can tell it from a value that is stored but
    // empty.
    if (!PrfQueryProfileSize(HINI_SYSTEMPROFILE, app, key, &size)) return "<none>";
    std::string v(size, '\0');
    PrfQueryProfileData(HINI_SYSTEMPROFILE, app, key, v.data(), &size);
    return v;
  }
  std::string PathOf(HOBJECT h) {
    // The held block is dropped first, so the lookup starts from what the profile stores and not
    // from records that exist only in memory.
    FreeHandlesBlock();
    char buf[260];
    if (!GetPathFromHandle(HINI_SYSTEMPROFILE, h, buf, sizeof buf)) return "<none>";
    return buf;
  }
  static size_t Count(const std::string& bytes, const char* sig) {
    size_t n = 0;
    // The search goes over plain bytes and parses no records: a file name containing NODE would be
    // counted too.
    for (size_t at = bytes.find(sig); at != std::string::npos; at = bytes.find(sig, at + 1)) n++;
    return n;
  }
  tvtest::Sandbox profiles;
  std::string root;
};

TEST_F(QueryObjectTest, AddsToAnEmptyTableThenFinds) {
  HOBJECT h = WinQueryObject("C:\\TOOLS\\RUN.EXE");
  ASSERT_NE(h, 0u);
  EXPECT_EQ(HIUSHORT(h), 3);
  EXPECT_EQ(PathOf(h), "C:\\TOOLS\\RUN.EXE");
  std::string table = Value("PM_Workplace:Handles", "BLOCK1");
  EXPECT_EQ(table.substr(0, 4), std::string(4, '\0'));
  EXPECT_EQ(Count(table, "DRIV"), 1u);
  // One NODE each for C:, TOOLS and RUN.EXE; the drive has its DRIV record besides.
  EXPECT_EQ(Count(table, "NODE"), 3u);

  std::string before = System();
  // Slashes, letter case and a "." component vary, yet each spelling must reduce to the same chain
  // of names.
  for (const char* same : {"c:/tools/run.exe", "C:\\Tools\\Run.Exe", "c:\\TOOLS\\.\\RUN.EXE"}) {
    EXPECT_EQ(WinQueryObject(same), h) << same;
  }
  EXPECT_EQ(System(), before) << "a path already known writes nothing";

  HOBJECT zip = WinQueryObject("C:\\TOOLS\\ZIP.EXE");
  ASSERT_NE(zip, 0u);
  EXPECT_NE(zip, h);
  EXPECT_EQ(PathOf(zip), "C:\\TOOLS\\ZIP.EXE");
  EXPECT_EQ(PathOf(h), "C:\\TOOLS\\RUN.EXE");
  table = Value("PM_Workplace:Handles", "BLOCK1");
  EXPECT_EQ(Count(table, "NODE"), 4u) << "C: and TOOLS are shared";
  EXPECT_EQ(Count(table, "DRIV"), 1u);

  HOBJECT dir = WinQueryObject("c:\\apps\\new");
  EXPECT_EQ(PathOf(dir), "C:\\APPS\\New") << "new names as the host file system spells them";
  // The root is the C: node itself, already in the table, so its path reads back without a
  // trailing backslash.
  HOBJECT drive = WinQueryObject("c:\\");
  EXPECT_EQ(PathOf(drive), "C:");
}

TEST_F(QueryObjectTest, FindsAnExistingChainWithoutRegardToCase) {
  // Ids do not follow record order: run.exe has id 9 and hangs under id 40, so the chain holds
  // only through the parent fields.
  std::string table =
      Header() + Driv("C:") + Node(1, 0, "c:") + Node(40, 1, "tools") + Node(9, 40, "run.exe");
  ASSERT_TRUE(PutValue(HINI_SYSTEMPROFILE, "PM_Workplace:Handles", "BLOCK1", table));
  std::string before = System();
  EXPECT_EQ(WinQueryObject("C:\\TOOLS\\RUN.EXE"), 0x30009u);
  EXPECT_EQ(System(), before);

  // A new file under TOOLS: one record, a fresh id, TOOLS as its parent.
  HOBJECT zip = WinQueryObject("C:\\TOOLS\\ZIP.EXE");
  // The highest id in use is 40, so the new record takes 41, which is 0x29; the high word 3 is the
  // class of file-system handles.
  EXPECT_EQ(zip, 0x30029u);
  std::string now = Value("PM_Workplace:Handles", "BLOCK1");
  EXPECT_EQ(now.substr(0, table.size()), table) << "existing records kept byte for byte";
  EXPECT_EQ(now.substr(table.size()), Node(41, 40, "ZIP.EXE"));
}

// In a double-byte code page a trail byte may look like a backslash (表 is
// 95 5C) or like a letter (ア is 83 41, ヂ 83 61): the table's names are
// split at separators of their own and compared by the code page's case
// rule, so each file gets a handle that names it.
TEST_F(QueryObjectTest, DoubleByteNamesAreSplitAndComparedByCharacter) {
  // Must come before the lookups: the files are created under UTF-8 names, while the paths below
  // spell them in code page 932 bytes.
  ASSERT_TRUE(CpSetProcessCp(932));
  for (const char* f : {"表/A.EXE", "TOOLS/ア.EXE", "TOOLS/ヂ.EXE"}) {
    fs::path p = fs::path(root) / f;
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "x";
  }
  const std::string paths[] = {"C:\\\x95\x5c\\A.EXE", "C:\\TOOLS\\\x83\x41.EXE",
                               "C:\\TOOLS\\\x83\x61.EXE"};
  std::vector<HOBJECT> handles;
  for (const std::string& path : paths) {
    HOBJECT h = WinQueryObject(path.c_str());
    EXPECT_EQ(PathOf(h), path);
    handles.push_back(h);
  }
  // Folding case byte by byte would turn 83 61 into 83 41 and give both files one handle.
  EXPECT_NE(handles[1], handles[2]);
  // The setting is process-wide. The checks on the handles are EXPECTs, so a failed one still
  // reaches this line.
  CpSetProcessCp(CP_DEFAULT);
}

TEST_F(QueryObjectTest, OnlyTheFirstRecordOfAnIdCounts) {
  // The second record with id 7 is never reached by a path walk: a match
  // through it would give a handle naming another path.
  std::string table = Header() + Node(1, 0, "C:") + Node(7, 1, "OS2") + Node(7, 1, "TOOLS");
  ASSERT_TRUE(PutValue(HINI_SYSTEMPROFILE, "PM_Workplace:Handles", "BLOCK1", table));
  HOBJECT h = WinQueryObject("C:\\TOOLS\\RUN.EXE");
  ASSERT_NE(h, 0u);
  // Had TOOLS been matched through the second id 7, RUN.EXE would get parent 7 and read back as
  // C:\OS2\RUN.EXE, because the walk stops at the first id 7.
  EXPECT_EQ(PathOf(h), "C:\\TOOLS\\RUN.EXE");
}

TEST_F(QueryObjectTest, WritesIntoTheActiveHandlesApplication) {
  // The length 22 is the name's 21 characters and its NUL.
  ASSERT_TRUE(PutValue(HINI_SYSTEMPROFILE, "PM_Workplace:ActiveHandles", "HandlesAppName",
                       std::string("PM_Workplace:Handles1\0", 22)));
  ASSERT_TRUE(
      PutValue(HINI_SYSTEMPROFILE, "PM_Workplace:Handles0", "BLOCK1", Header() + Node(1, 0, "C:")));
  // Handles0 has a usable C: node, but the active name is Handles1, which has no block yet: the
  // whole chain must start there.
  HOBJECT h = WinQueryObject("C:\\OS2\\E.EXE");
  ASSERT_NE(h, 0u);
  EXPECT_EQ(PathOf(h), "C:\\OS2\\E.EXE");
  EXPECT_EQ(Value("PM_Workplace:Handles0", "BLOCK1"), Header() + Node(1, 0, "C:"));
  EXPECT_NE(Value("PM_Workplace:Handles1", "BLOCK1"), "<none>");
}

TEST_F(QueryObjectTest, RefusesWhatItCannotParse) {
  // Each table breaks one parsing rule. JUNK is followed by enough bytes for a NODE, so only its
  // signature is wrong. The cut at 50 leaves 11 bytes of the second NODE, as the header and the
  // first take 4 + 35. The last value is 2 bytes against a 4-byte header.
  struct {
    const char* name;
    std::string block1;
  } cases[] = {
      {"unknown record", Header() + Node(1, 0, "C:") + "JUNK" + std::string(40, '\0')},
      {"cut NODE", (Header() + Node(1, 0, "C:") + Node(2, 1, "OS2")).substr(0, 50)},
      {"DRIV without NUL", Header() + "DRIV" + std::string(16, '\0') + "C:"},
      {"shorter than the header", std::string("\0\0", 2)},
  };
  for (auto& c : cases) {
    ASSERT_TRUE(PutValue(HINI_SYSTEMPROFILE, "PM_Workplace:Handles", "BLOCK1", c.block1)) << c.name;
    std::string before = System();
    // Cleared for each case, so the error checked below comes from this call and not from the case
    // before.
    PlatClearLastError();
    EXPECT_EQ(WinQueryObject("C:\\OS2\\E.EXE"), 0u) << c.name;
    EXPECT_NE(PlatQueryLastError().id, 0u) << c.name;
    EXPECT_EQ(System(), before) << c.name << ": never written";
  }
}

TEST_F(QueryObjectTest, PathsThatDoNotPass) {
  // In turn: no such file, a ".." that would climb from drive_c to the folder of the system
  // profile, an unmapped drive, an object id instead of a path, and nothing.
  for (const char* p :
       {"C:\\OS2\\NONE.EXE", "C:\\..\\OS2SYS.INI", "Q:\\X.EXE", "<WP_DESKTOP>", ""}) {
    PlatClearLastError();
    EXPECT_EQ(WinQueryObject(p), 0u) << p;
    EXPECT_NE(PlatQueryLastError().id, 0u) << p;
  }
  EXPECT_EQ(WinQueryObject(nullptr), 0u);
  EXPECT_EQ(Value("PM_Workplace:Handles", "BLOCK1"), "<none>");
}

// A full first block: the new records go to BLOCK2, whole; a stale block
// beyond the table's end is removed before it could join it.
TEST_F(QueryObjectTest, NewRecordsOpenTheNextBlock) {
  std::string block1 = Header() + Driv("C:") + Node(1, 0, "C:");
  unsigned id = 2;
  for (; 65535 - block1.size() > 100; id++)
    block1 += Node(id, 1, "FILLER" + std::to_string(id) + std::string(30, 'F'));
  // A NODE takes 33 bytes plus its name. The loop stops with 59 bytes free, so this name gets 16
  // characters, the record takes 49, and 10 remain: too few for any of the new records.
  block1 += Node(id, 1, std::string(65535 - 10 - block1.size() - 33, 'L'));  // 10 bytes left
  ASSERT_EQ(block1.size(), 65525u);
  ASSERT_TRUE(PutValue(HINI_SYSTEMPROFILE, "PM_Workplace:Handles", "BLOCK1", block1));
  // With no BLOCK2 the table ends at BLOCK1. Once BLOCK2 is written, this block would follow it
  // directly and be read as part of the table.
  ASSERT_TRUE(
      PutValue(HINI_SYSTEMPROFILE, "PM_Workplace:Handles", "BLOCK3", Node(9999, 1, "STALE")));
  HOBJECT h = WinQueryObject("C:\\APPS\\New\\PAINT.EXE");
  ASSERT_NE(h, 0u);
  EXPECT_EQ(Value("PM_Workplace:Handles", "BLOCK1"), block1);
  std::string block2 = Value("PM_Workplace:Handles", "BLOCK2");
  EXPECT_EQ(Count(block2, "NODE"), 3u);
  EXPECT_EQ(block2.substr(0, 4), "NODE") << "whole records";
  EXPECT_EQ(Value("PM_Workplace:Handles", "BLOCK3"), "<none>");
  EXPECT_EQ(PathOf(h), "C:\\APPS\\New\\PAINT.EXE");
  EXPECT_EQ(WinQueryObject("c:\\apps\\new\\paint.exe"), h);
}

// The blocks of one call land together or not at all: a write that fails
// at either block (BLOCK2 first, then BLOCK1) leaves the table as it was;
// the next call adds the path.
TEST_F(QueryObjectTest, FailedWriteLeavesTheTableAsItWas) {
  // The number picks which write of the call fails, so each pass needs a call that writes exactly
  // two blocks.
  for (ULONG failing = 1; failing <= 2; failing++) {
    std::string block1 = Header() + Driv("C:") + Node(1, 0, "C:");
    unsigned id = 2;
    for (; 65535 - block1.size() > 150; id++)
      block1 += Node(id, 1, "FILLER" + std::to_string(id) + std::string(30, 'F'));
    // This leaves 40 bytes: APPS needs 37 and fits, New needs 36 and must go to BLOCK2 with
    // PAINT.EXE.
    block1 += Node(id, 1, std::string(65535 - 40 - block1.size() - 33, 'L'));  // room for APPS only
    ASSERT_TRUE(PutValue(HINI_SYSTEMPROFILE, "PM_Workplace:Handles", "BLOCK1", block1));
    // The first pass ends with a successful call that leaves a BLOCK2; null data deletes the key,
    // so the second pass starts alike.
    PrfWriteProfileData(HINI_SYSTEMPROFILE, "PM_Workplace:Handles", "BLOCK2", nullptr, 0);
    const std::string before = System();
    PrfTestFailWriteCall(failing);
    EXPECT_EQ(WinQueryObject("C:\\APPS\\New\\PAINT.EXE"), 0u) << failing;
    PrfTestFailWriteCall(0);
    EXPECT_EQ(Value("PM_Workplace:Handles", "BLOCK2"), "<none>") << failing;
    EXPECT_EQ(Value("PM_Workplace:Handles", "BLOCK1"), block1) << failing;
    EXPECT_TRUE(System() == before) << "failing write " << failing << " left part of the call";
    // A retry without FreeHandlesBlock: records kept in memory from the failed call would give a
    // handle that the profile does not back.
    HOBJECT h = WinQueryObject("C:\\APPS\\New\\PAINT.EXE");
    ASSERT_NE(h, 0u) << failing;
    EXPECT_EQ(PathOf(h), "C:\\APPS\\New\\PAINT.EXE") << failing;
    EXPECT_EQ(WinQueryObject("c:\\apps\\new\\paint.exe"), h) << failing;
  }
}

TEST_F(QueryObjectTest, BlocksBeyondAGapAreLeftWhenTheyCannotJoin) {
  ASSERT_TRUE(
      PutValue(HINI_SYSTEMPROFILE, "PM_Workplace:Handles", "BLOCK1", Header() + Node(1, 0, "C:")));
  ASSERT_TRUE(PutValue(HINI_SYSTEMPROFILE, "PM_Workplace:Handles", "BLOCK3", Node(2, 1, "OS2")));
  // OS2 and E.EXE fit into BLOCK1, so no BLOCK2 closes the gap and BLOCK3 stays outside the table.
  HOBJECT h = WinQueryObject("C:\\OS2\\E.EXE");
  ASSERT_NE(h, 0u);
  EXPECT_EQ(PathOf(h), "C:\\OS2\\E.EXE");
  EXPECT_EQ(Value("PM_Workplace:Handles", "BLOCK3"), Node(2, 1, "OS2"));
  EXPECT_EQ(Value("PM_Workplace:Handles", "BLOCK2"), "<none>");
}

TEST_F(QueryObjectTest, IdsAboveTheHighestUsedUpTakeTheLowestFree) {
  ASSERT_TRUE(PutValue(HINI_SYSTEMPROFILE, "PM_Workplace:Handles", "BLOCK1",
                       Header() + Node(1, 0, "C:") + Node(2, 1, "OS2") + Node(0xFFFF, 1, "TOOLS")));
  HOBJECT h = WinQueryObject("C:\\OS2\\E.EXE");
  // After 0xFFFF no higher 16-bit id exists. Ids 1 and 2 are taken, so E.EXE gets 3 under the
  // existing OS2.
  EXPECT_EQ(h, 0x30003u);
  EXPECT_EQ(PathOf(h), "C:\\OS2\\E.EXE");
}

}  // namespace
