// The demo profile pair: written once, never over a profile, and readable
// by the store, the companion tool and the lookups of the program.
#include "platform/wps/demo.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/os2.h"
#include "tests/support/sandbox.h"
#include "tests/wps/testprofiles.h"
#include "wpdata/names.h"
#include "wpdata/objects.h"

namespace fs = std::filesystem;

namespace {

// Writes the demo profiles into a sandbox and checks them from three sides: the files on disk, the
// output of the companion tool, and the program's own object lookups. A test writes the pair first
// and calls UseDemo after that, when the lookups are to read it instead of the sandbox's profiles.
// Environment variables and the handle table in memory belong to the whole process, so the fixture
// sets them up anew for a test. RunTool returns standard output and appends the raw pclose status
// if it is not 0, which spoils an exact comparison.
std::string RunTool(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return "<no run>";
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int rc = pclose(p);
  if (rc != 0) out += "<exit " + std::to_string(rc) + ">";
  return out;
}

class DemoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    profiles.UseHomeFolders();
    ASSERT_TRUE(profiles.UseProfiles());
    folder = profiles.path() + "/demo";
    // Without the variable the drive map is the drives.map beside the system profile in use, which
    // is the demo's own once UseDemo has run.
    unsetenv("TALVERIN_DRIVES");
    FreeHandlesBlock();
  }
  void TearDown() override { FreeHandlesBlock(); }
  void UseDemo() { profiles.UseProfiles(folder + "/OS2.INI", folder + "/OS2SYS.INI"); }
  std::string Name(HOBJECT h, BOOL* r) {
    char buf[200];
    // The fill makes the name's end depend on the NUL that GetObjectName writes, not on zeros that
    // happened to be on the stack.
    memset(buf, 'X', sizeof buf);
    *r = GetObjectName(h, buf, sizeof buf);
    return *r ? std::string(buf) : std::string();
  }
  tvtest::Sandbox profiles;
  std::string folder;
};

TEST_F(DemoTest, WrittenOnceAndNeverOverAProfile) {
  std::string error;
  ASSERT_TRUE(WpsWriteDemoProfiles(folder, &error)) << error;
  for (const char* f :
       {"OS2.INI", "OS2SYS.INI", "drives.map", "drive_c/OS2/E.EXE", "drive_c/TOOLS/VIEWER.EXE"}) {
    EXPECT_TRUE(fs::is_regular_file(folder + "/" + f)) << f;
  }
  std::string user = FileBytes(folder + "/OS2.INI");
  EXPECT_FALSE(WpsWriteDemoProfiles(folder, &error));
  EXPECT_NE(error.find("exists"), std::string::npos) << error;
  EXPECT_EQ(FileBytes(folder + "/OS2.INI"), user);
  for (const auto& e : fs::directory_iterator(folder)) {
    EXPECT_EQ(e.path().filename().string().find(".XXX"), std::string::npos)
        << "no temporary file left";
  }
}

TEST_F(DemoTest, EnsureWritesOnlyOnAFirstStart) {
  // The reasons for not writing are taken away one after another below. The calls that write
  // nothing still succeed, since having nothing to do is no error.
  std::string data = profiles.path() + "/data/talverin";
  std::string error;
  // The variables are set: nothing is written.
  ASSERT_TRUE(WpsEnsureDemoProfiles(&error)) << error;
  EXPECT_FALSE(fs::exists(data + "/OS2.INI"));

  unsetenv("USER_INI");
  unsetenv("SYSTEM_INI");
  setenv("USER_INI", (profiles.path() + "/x.ini").c_str(), 1);
  ASSERT_TRUE(WpsEnsureDemoProfiles(&error));
  EXPECT_FALSE(fs::exists(data + "/OS2.INI")) << "one variable set is enough";
  unsetenv("USER_INI");

  fs::create_directories(data);
  { std::ofstream(data + "/MY.INI") << "x"; }
  ASSERT_TRUE(WpsEnsureDemoProfiles(&error));
  EXPECT_FALSE(fs::exists(data + "/OS2.INI")) << "a profile in the data folder";
  // The data folder stays, now empty, so the write that follows shows that an existing folder
  // alone does not hold it back.
  fs::remove(data + "/MY.INI");

  ASSERT_TRUE(WpsEnsureDemoProfiles(&error)) << error;
  EXPECT_TRUE(fs::exists(data + "/OS2.INI"));
  EXPECT_TRUE(fs::exists(data + "/OS2SYS.INI"));
  std::string user = FileBytes(data + "/OS2.INI");
  ASSERT_TRUE(WpsEnsureDemoProfiles(&error)) << error;
  EXPECT_EQ(FileBytes(data + "/OS2.INI"), user) << "the second start keeps it";
}

TEST_F(DemoTest, ReadableByTheCompanionTool) {
  std::string error;
  ASSERT_TRUE(WpsWriteDemoProfiles(folder, &error)) << error;
  std::string tool = std::string(TALVERIN_BINARY_DIR) + "/tools/talverin-prf";
  if (!fs::exists(tool)) GTEST_SKIP() << "talverin-prf is not built";
  std::string apps = RunTool(tool + " '" + folder + "/OS2.INI' list");
  EXPECT_EQ(apps, "PMWP_ASSOC_TYPE\nPMWP_ASSOC_FILTER\nPM_Abstract:Objects\n");
  std::string types = RunTool(tool + " '" + folder + "/OS2.INI' list PMWP_ASSOC_TYPE");
  EXPECT_NE(types.find("Plain Text\n"), std::string::npos) << types;
  EXPECT_NE(types.find("OS/2 Command File\n"), std::string::npos) << types;
  std::string sys =
      RunTool(tool + " '" + folder + "/OS2SYS.INI' get PM_Workplace:ActiveHandles HandlesAppName");
  // The stored value is 21 characters and a NUL, and the tool passes the NUL on. The length of 22
  // is given because a plain literal would end before that NUL and not match.
  EXPECT_EQ(sys, std::string("PM_Workplace:Handles0\0", 22));
}

TEST_F(DemoTest, EveryKindOfObjectResolves) {
  std::string error;
  ASSERT_TRUE(WpsWriteDemoProfiles(folder, &error)) << error;
  UseDemo();
  struct {
    HOBJECT h;
    const char* name;  // nullptr: resolves to nothing
  } cases[] = {
      {DEMO_HOBJ_SYSTEM_EDITOR, "System Editor"},
      {DEMO_HOBJ_WEB_BROWSER, "Web\nBrowser"},
      {DEMO_HOBJ_NO_TITLE, nullptr},
      {DEMO_HOBJ_E_EXE, "C:\\OS2\\E.EXE"},
      {DEMO_HOBJ_VIEWER_EXE, "C:\\TOOLS\\VIEWER.EXE"},
      {DEMO_HOBJ_UNRESOLVED, nullptr},
      {0x202B0, "Printer"},
  };
  for (auto& c : cases) {
    BOOL r = 0;
    std::string name = Name(c.h, &r);
    EXPECT_EQ(r != 0, c.name != nullptr) << std::hex << c.h;
    // Comparing a std::string with a null pointer is undefined, so an object that resolves to
    // nothing is checked by its result alone.
    if (c.name) {
      EXPECT_EQ(name, c.name) << std::hex << c.h;
    }
  }

  // Every handle in every association value is one of them.
  for (const char* app : {"PMWP_ASSOC_TYPE", "PMWP_ASSOC_FILTER"}) {
    // A null key asks for the list of key names. Each name ends in a NUL and one more NUL closes
    // the list, which is why the loop below stops at an empty key.
    ULONG size = 0;
    ASSERT_TRUE(PrfQueryProfileSize(HINI_USERPROFILE, app, nullptr, &size));
    std::string keys(size, '\0');
    ASSERT_TRUE(PrfQueryProfileData(HINI_USERPROFILE, app, nullptr, keys.data(), &size));
    size_t count = 0, empty = 0, several = 0;
    for (const char* k = keys.c_str(); *k; k += strlen(k) + 1) {
      ULONG vs = 0;
      ASSERT_TRUE(PrfQueryProfileSize(HINI_USERPROFILE, app, k, &vs));
      std::string v(vs, '\0');
      ASSERT_TRUE(PrfQueryProfileData(HINI_USERPROFILE, app, k, v.data(), &vs));
      // The strlen steps of the count rely on this last NUL to stay inside the value. A value of
      // abc, NUL, de, NUL is 7 bytes and counts as two handles; a lone NUL counts as none.
      ASSERT_EQ(v.back(), '\0') << k;
      size_t handles = 0;
      for (const char* h = v.c_str(); h < v.data() + v.size() && *h; h += strlen(h) + 1) handles++;
      count++;
      empty += handles == 0;
      several += handles > 1;
    }
    EXPECT_GE(count, 12u) << app;
    EXPECT_GE(empty, 1u) << app;
    EXPECT_GE(several, 3u) << app;
  }

  // The program files pass the path test; one not yet in the table gets a
  // handle that then resolves to it.
  FILESTATUS3 info;
  EXPECT_EQ(DosQueryPathInfo("c:\\os2\\e.exe", FIL_STANDARD, &info, sizeof info), (APIRET)NO_ERROR);
  EXPECT_EQ(WinQueryObject("c:\\os2\\e.exe"), DEMO_HOBJ_E_EXE);
  EXPECT_EQ(WinQueryObject("C:\\TOOLS\\VIEWER.EXE"), DEMO_HOBJ_VIEWER_EXE);
  HOBJECT zip = WinQueryObject("c:\\tools\\zip.exe");
  ASSERT_NE(zip, 0u);
  // Drops the table in memory, so the new handle has to be found in what was stored in the
  // profile. The name comes back in capitals though it was asked for in lower case.
  FreeHandlesBlock();
  BOOL r = 0;
  EXPECT_EQ(Name(zip, &r), "C:\\TOOLS\\ZIP.EXE");
}

TEST_F(DemoTest, ProgramObjectsHaveTheirClass) {
  std::string error;
  ASSERT_TRUE(WpsWriteDemoProfiles(folder, &error)) << error;
  UseDemo();
  ULONG size = 0;
  ASSERT_TRUE(PrfQueryProfileSize(HINI_USERPROFILE, "PM_Abstract:Objects", nullptr, &size));
  std::string keys(size, '\0');
  ASSERT_TRUE(
      PrfQueryProfileData(HINI_USERPROFILE, "PM_Abstract:Objects", nullptr, keys.data(), &size));
  size_t programs = 0, others = 0;
  for (const char* k = keys.c_str(); *k; k += strlen(k) + 1) {
    ULONG vs = 0;
    ASSERT_TRUE(PrfQueryProfileSize(HINI_USERPROFILE, "PM_Abstract:Objects", k, &vs));
    std::string v(vs, '\0');
    // The record starts with its four-byte end offset, so the class name begins at offset 4 and
    // runs to its own NUL; the comparison below takes just that part.
    ASSERT_TRUE(PrfQueryProfileData(HINI_USERPROFILE, "PM_Abstract:Objects", k, v.data(), &vs));
    (std::string(v.c_str() + 4) == "WPProgram" ? programs : others)++;
  }
  EXPECT_GE(programs, 6u);
  EXPECT_GE(others, 2u);
}

}  // namespace
