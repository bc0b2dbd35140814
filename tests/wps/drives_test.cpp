// The drive map and the path test.
#include "platform/wps/drives.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/codepage/codepage.h"
#include "platform/os2.h"
#include "tests/support/sandbox.h"
#include "tests/wps/testprofiles.h"

namespace fs = std::filesystem;

namespace {

// Checks how drive paths are turned into host paths, and that DosQueryPathInfo accepts the same
// paths as WpsMapPath. SetUp builds a small folder tree with one link that stays inside the C:
// folder and one that leaves it, then names the drives in TALVERIN_DRIVES. The last test removes
// that variable to reach the map file instead, so it depends on the profiles set up before it.
class DriveMapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    profiles.UseHomeFolders();
    ASSERT_TRUE(profiles.UseProfiles());
    root = profiles.path() + "/drive_c";
    fs::create_directories(root + "/Tools/Sub");
    fs::create_directories(profiles.path() + "/outside");
    std::ofstream(root + "/Tools/Run.exe") << "x";
    std::ofstream(root + "/README.TXT") << "x";
    std::ofstream(profiles.path() + "/outside/SECRET.EXE") << "x";
    // Out leads outside the C: folder and has to be refused, while Link stays inside and has to
    // pass. The outside folder is also drive D:, so SECRET.EXE is reachable there but not through
    // C:\OUT.
    fs::create_symlink(profiles.path() + "/outside", root + "/Out");
    fs::create_symlink(root + "/Tools", root + "/Link");
    setenv("TALVERIN_DRIVES", ("C=" + root + ";d=" + profiles.path() + "/outside").c_str(), 1);
  }
  void TearDown() override { unsetenv("TALVERIN_DRIVES"); }
  tvtest::Sandbox profiles;
  std::string root;
};

TEST_F(DriveMapTest, Paths) {
  std::string onC = " (drive C: is " + root + ")";
  struct {
    const char* path;
    const char* os2;  // nullptr: does not pass
    const char* host;
    std::string why;  // why it does not pass
  } cases[] = {
      {"C:\\TOOLS\\RUN.EXE", "C:\\Tools\\Run.exe", "/Tools/Run.exe", ""},
      {"c:/tools/run.exe", "C:\\Tools\\Run.exe", "/Tools/Run.exe", ""},
      {"C:\\Tools\\Run.exe", "C:\\Tools\\Run.exe", "/Tools/Run.exe", ""},
      {"C:\\tools", "C:\\Tools", "/Tools", ""},
      {"C:\\", "C:\\", "", ""},
      {"C:", "C:\\", "", ""},
      {"C:\\\\TOOLS\\.\\RUN.EXE", "C:\\Tools\\Run.exe", "/Tools/Run.exe", ""},
      {"C:\\TOOLS\\SUB\\..\\RUN.EXE", "C:\\Tools\\Run.exe", "/Tools/Run.exe", ""},
      {"C:\\link\\run.exe", "C:\\Link\\Run.exe", "/Link/Run.exe", ""},
      {"C:\\..\\outside\\SECRET.EXE", nullptr, nullptr,
       "the path climbs above the root of drive C:"},
      {"C:\\TOOLS\\..\\..\\outside", nullptr, nullptr,
       "the path climbs above the root of drive C:"},
      {"C:\\OUT\\SECRET.EXE", nullptr, nullptr, "C:\\Out leads out of drive C:" + onC},
      {"C:\\OUT", nullptr, nullptr, "C:\\Out leads out of drive C:" + onC},
      {"C:\\TOOLS\\NONE.EXE", nullptr, nullptr, "there is no NONE.EXE in C:\\Tools" + onC},
      {"C:\\NONE\\RUN.EXE", nullptr, nullptr, "there is no folder NONE in C:\\" + onC},
      {"C:\\README.TXT\\X", nullptr, nullptr, "C:\\README.TXT is a file, not a folder"},
      {"D:\\SECRET.EXE", "D:\\SECRET.EXE", nullptr, ""},
      {"E:\\X", nullptr, nullptr,
       "drive E: is not mapped (map it in drives.map or TALVERIN_DRIVES)"},
      {"\\TOOLS\\RUN.EXE", nullptr, nullptr,
       "the path does not start with a drive letter and a colon (C:\\...)"},
      {"TOOLS\\RUN.EXE", nullptr, nullptr,
       "the path does not start with a drive letter and a colon (C:\\...)"},
      {"", nullptr, nullptr, "the path does not start with a drive letter and a colon (C:\\...)"},
  };
  for (auto& c : cases) {
    std::string host, os2;
    bool ok = WpsMapPath(c.path, &host, &os2);
    EXPECT_EQ(ok, c.os2 != nullptr) << c.path;
    if (ok) {
      EXPECT_EQ(os2, c.os2) << c.path;
    }
    if (ok && c.host) {
      EXPECT_EQ(host, fs::canonical(root).string() + c.host) << c.path;
    }
    EXPECT_EQ(WpsWhyNotFound(c.path), c.why) << c.path;
    FILESTATUS3 info;
    EXPECT_EQ(DosQueryPathInfo(c.path, FIL_STANDARD, &info, sizeof info) == NO_ERROR, ok) << c.path;
  }
  // The mapped folder itself missing, and the text cut to the buffer.
  setenv("TALVERIN_DRIVES", "C=/nonexistent/c", 1);
  EXPECT_EQ(WpsWhyNotFound("C:\\X"), "drive C: is mapped to /nonexistent/c, which is not a folder");
  char cut[8];
  EXPECT_EQ(WpsExplainPath("C:\\X", cut, sizeof cut), 7u);
  EXPECT_STREQ(cut, "drive C");
}

// The explanation is a text of the windows, in the code page: the drive's
// folder, a host path in UTF-8, is put in the code page's bytes, and the
// text is cut to the buffer where a character ends.
TEST_F(DriveMapTest, AnExplanationIsInTheCodePage) {
  ASSERT_TRUE(CpSetProcessCp(932));
  setenv("TALVERIN_DRIVES", "C=/nonexistent/\xe3\x83\x89\xe3\x83\xa9\xe3\x82\xa4\xe3\x83\x96", 1);
  const std::string head = "drive C: is mapped to /nonexistent/";
  const std::string folder = "\x83\x68\x83\x89\x83\x43\x83\x75";  // ドライブ
  char why[128];
  WpsExplainPath("C:\\X", why, sizeof why);
  EXPECT_EQ(std::string(why), head + folder + ", which is not a folder");
  // Room for the head and one byte more: the lead byte of ド is not kept.
  char cut[64];
  ASSERT_LT(head.size() + 2, sizeof cut);
  EXPECT_EQ(WpsExplainPath("C:\\X", cut, ULONG(head.size() + 2)), head.size());
  EXPECT_EQ(std::string(cut), head);
  CpSetProcessCp(CP_DEFAULT);
}

TEST_F(DriveMapTest, FileAndDirectoryPassTheTest) {
  FILESTATUS3 info;
  ASSERT_EQ(DosQueryPathInfo("c:\\tools\\run.exe", FIL_STANDARD, &info, sizeof info), NO_ERROR);
  EXPECT_EQ(info.cbFile, 1u);
  EXPECT_EQ(info.attrFile & 0x10, 0u);
  ASSERT_EQ(DosQueryPathInfo("c:\\tools", FIL_STANDARD, &info, sizeof info), NO_ERROR);
  EXPECT_EQ(info.attrFile & 0x10, 0x10u);
  // Three bytes cannot hold a FILESTATUS3, so the call must fail although the path exists.
  EXPECT_NE(DosQueryPathInfo("c:\\tools", FIL_STANDARD, &info, 3), NO_ERROR);
}

TEST_F(DriveMapTest, ExactCaseWinsOverAnother) {
  // Needs a host file system that tells case apart; otherwise this would overwrite Run.exe instead
  // of adding a second file.
  std::ofstream(root + "/Tools/RUN.EXE") << "yy";
  std::string host, os2;
  ASSERT_TRUE(WpsMapPath("C:\\Tools\\RUN.EXE", &host, &os2));
  EXPECT_EQ(os2, "C:\\Tools\\RUN.EXE");
  ASSERT_TRUE(WpsMapPath("C:\\Tools\\Run.exe", &host, &os2));
  EXPECT_EQ(os2, "C:\\Tools\\Run.exe");
}

// Without the variable, drives.map beside the system profile is the map; a
// relative folder there is taken from the map's own folder.
// In a double-byte code page a path is split only where a separator is a
// character of its own: the trail byte of "表" (0x95 0x5C) is no
// backslash. A name is found as the host spells it in the code page's
// bytes or, as Linux mostly names files, in UTF-8; the OS/2 path keeps the
// code page's bytes with the host's case of its ASCII letters.
TEST_F(DriveMapTest, DoubleByteNamesAndUtf8Hosts) {
  ASSERT_TRUE(CpSetProcessCp(932));
  const std::string app = "\x83\x41\x83\x76\x83\x8A";  // アプリ
  const std::string show = "\x95\x5C\x8E\xA6";         // 表示
  fs::create_directories(root + "/アプリ");
  std::ofstream(root + "/アプリ/表示.Exe") << "x";
  fs::create_directories(root + "/" + app + "RAW");
  std::ofstream(root + "/" + app + "RAW/" + show + ".EXE") << "x";
  struct {
    std::string path, os2;
  } cases[] = {
      {"C:\\" + app + "\\" + show + ".EXE", "C:\\" + app + "\\" + show + ".Exe"},
      {"c:\\" + app + "raw\\" + show + ".exe", "C:\\" + app + "RAW\\" + show + ".EXE"},
  };
  for (const auto& c : cases) {
    std::string host, os2;
    EXPECT_TRUE(WpsMapPath(c.path.c_str(), &host, &os2)) << c.path;
    EXPECT_EQ(os2, c.os2);
  }
  CpSetProcessCp(CP_DEFAULT);
}

// The cause goes into a window, whose texts are in the code page: the
// drive's host folder (UTF-8, as Linux names files) is turned into it, as
// the main window's drive line shows it, not left as UTF-8 bytes.
TEST_F(DriveMapTest, WhyNotFoundGivesTheHostFolderInTheCodePage) {
  ASSERT_TRUE(CpSetProcessCp(850));
  const std::string host = profiles.path() + "/D\xC3\xBCr";  // Dür in UTF-8
  const std::string shown = profiles.path() + "/D\x81r";     // and in 850
  fs::create_directories(host);
  setenv("TALVERIN_DRIVES", ("C=" + host).c_str(), 1);
  EXPECT_EQ(WpsWhyNotFound("C:\\NOPE.EXE"),
            "there is no NOPE.EXE in C:\\ (drive C: is " + shown + ")");
  setenv("TALVERIN_DRIVES", ("C=" + host + "/gone").c_str(), 1);
  EXPECT_EQ(WpsWhyNotFound("C:\\X"),
            "drive C: is mapped to " + shown + "/gone, which is not a folder");
  CpSetProcessCp(CP_DEFAULT);
}

// What look() says when run by a user who may pass through a folder of
// mode 0311 but not list it: the test's own user, or nobody when that is
// root, who lists every folder. The folders above must be open to nobody.
std::string AsUserWhoCannotList(const std::function<std::string()>& look) {
  int pipes[2];
  if (pipe(pipes) != 0) return "no pipe";
  pid_t pid = fork();
  if (pid == 0) {
    close(pipes[0]);
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    std::string said = look();
    _exit(write(pipes[1], said.data(), said.size()) == ssize_t(said.size()) ? 0 : 4);
  }
  close(pipes[1]);
  std::string said;
  char buf[512];
  for (ssize_t n; (n = read(pipes[0], buf, sizeof buf)) > 0;) said.append(buf, size_t(n));
  close(pipes[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  return said;
}

// A folder the user may pass through but not list (a disk mounted for
// another user, say) holds names that cannot be looked up without regard
// to case: the cause says so, and not that the file is missing.
TEST_F(DriveMapTest, WhyNotFoundSaysAFolderCannotBeListed) {
  fs::create_directories(root + "/Locked");
  std::ofstream(root + "/Locked/APP.EXE") << "x";
  ASSERT_EQ(chmod((root + "/Locked").c_str(), 0311), 0);
  for (const std::string& open : {profiles.path(), root}) ASSERT_EQ(chmod(open.c_str(), 0755), 0);
  std::string why = AsUserWhoCannotList([] { return WpsWhyNotFound("C:\\LOCKED\\APP.EXE"); });
  chmod((root + "/Locked").c_str(), 0755);
  EXPECT_EQ(why, "C:\\Locked cannot be listed: Permission denied");
}

// --root on a disk whose folders cannot be listed (mounted for root alone,
// say) says so, and not that there is no OS2 folder or profile in it.
TEST_F(DriveMapTest, RootThatCannotBeListedSaysSo) {
  const std::string disk = profiles.path() + "/disk";
  fs::create_directories(disk + "/OS2");
  for (const char* name : {"/OS2/OS2.INI", "/OS2/OS2SYS.INI"}) std::ofstream(disk + name) << "x";
  ASSERT_EQ(chmod(profiles.path().c_str(), 0755), 0);
  struct {
    std::string locked, says;
  } cases[] = {
      {disk, ": it cannot be listed (Permission denied)"},
      {disk + "/OS2", ": its OS2 folder cannot be listed (Permission denied)"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(chmod(c.locked.c_str(), 0311), 0);
    std::string error = AsUserWhoCannotList([&] {
      std::string e;
      return WpsUseRoot(disk.c_str(), &e) ? std::string("taken") : e;
    });
    chmod(c.locked.c_str(), 0755);
    EXPECT_EQ(error.find("--root " + disk + c.says), 0u) << error;
  }
}

// Without the variable, drives.map beside the system profile is the map; a
// relative folder there is taken from the map's own folder.
TEST_F(DriveMapTest, MapFileBesideTheSystemProfile) {
  unsetenv("TALVERIN_DRIVES");
  std::string host;
  EXPECT_FALSE(WpsMapPath("C:\\TOOLS", &host, nullptr));
  // Covers a comment, an empty line, spaces around both parts and a lower-case letter. The map is
  // found although the lookup just before failed without it, so that failure must not be
  // remembered.
  std::ofstream(profiles.path() + "/drives.map") << "# demo\n\n  c = drive_c  \nX=/nonexistent\n";
  EXPECT_TRUE(WpsMapPath("C:\\TOOLS\\RUN.EXE", &host, nullptr));
  EXPECT_EQ(WpsDriveFolder('c'), profiles.path() + "/drive_c");
  EXPECT_FALSE(WpsMapPath("X:\\", &host, nullptr));
}

// Only a file is read as the map: a FIFO (or a device) put where drives.map
// is expected would hang every program at its start, or fill the memory.
// Here a writer stands at the FIFO's other end: a reader that opens it
// takes the map it is handed.
TEST_F(DriveMapTest, MapThatIsNoFileIsNotRead) {
  unsetenv("TALVERIN_DRIVES");
  const std::string map = profiles.path() + "/drives.map";
  ASSERT_EQ(mkfifo(map.c_str(), 0600), 0);
  pid_t pid = fork();
  if (pid == 0) {
    int fd = open(map.c_str(), O_WRONLY);  // until a reader opens it
    const char text[] = "C=/handed/over\n";
    _exit(fd >= 0 && write(fd, text, sizeof text - 1) > 0 ? 0 : 1);
  }
  std::string folder = WpsDriveFolder('C');
  std::string source = WpsDriveMapSource();
  // The writer goes, whether or not a reader came.
  int release = open(map.c_str(), O_RDONLY | O_NONBLOCK);
  int status = 0;
  waitpid(pid, &status, 0);
  close(release);
  EXPECT_EQ(folder, "") << "the FIFO was read as the map";
  EXPECT_EQ(source, "");
}

}  // namespace
