// The profile store's calls on real files: their contracts, which files the
// two system profiles are, broken and read-only files, failing writes and
// other processes' changes.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/lasterror.h"
#include "platform/os2.h"
#include "platform/prf/inifile.h"
#include "platform/prf/prfpaths.h"
#include "platform/prf/prfstore.h"
#include "platform/prf/prftest.h"
#include "tests/emptyprofile.h"
#include "tests/prf/prfutil.h"
#include "tests/support/sandbox.h"

namespace {

class Store : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    setenv("XDG_DATA_HOME", dir_.file("data").c_str(), 1);
    setenv("USER_INI", dir_.file("user/OS2.INI").c_str(), 1);
    setenv("SYSTEM_INI", dir_.file("OS2SYS.INI").c_str(), 1);
    setenv("XDG_STATE_HOME", state_.path().c_str(), 1);
    PrfTestReset();
    PlatClearLastError();
  }
  void TearDown() override { PrfTestReset(); }

  // An empty profile where USER_INI points, as a user's system has one.
  void MakeUserProfile() {
    mkdir(dir_.file("user").c_str(), 0755);
    ASSERT_TRUE(MakeEmptyProfile(dir_.file("user/OS2.INI")));
  }

  // A real file copied into the scratch folder, writable.
  std::string Copy(const std::string& name) {
    EXPECT_TRUE(dir_.PlaceIni(name)) << name;
    return dir_.file(name);
  }

  tvtest::Sandbox dir_;
  tvtest::Sandbox state_;  // backups, apart from the profiles' folder
};

std::string Get(HINI h, PCSZ app, PCSZ key) {
  ULONG size = 0;
  if (!PrfQueryProfileSize(h, app, key, &size)) return "<none>";
  std::string buf(size, '\0');
  ULONG len = size;
  if (!PrfQueryProfileData(h, app, key, buf.data(), &len)) return "<unreadable>";
  buf.resize(len);
  return buf;
}

void ExpectLastError(USHORT sev, USHORT code, const char* call, const std::string& inDetail2) {
  PlatLastError e = PlatQueryLastError();
  EXPECT_EQ(ERRORIDSEV(e.id), sev);
  EXPECT_EQ(ERRORIDERROR(e.id), code);
  EXPECT_STREQ(e.detail1, call);
  EXPECT_NE(std::string(e.detail2).find(inDetail2), std::string::npos) << e.detail2;
}

// USER_INI or SYSTEM_INI naming a file that is not there is a mistyped
// setting: every call fails naming the file and the setting, and nothing is
// created, neither the file nor its folder. Another program may still
// create it, and PrfOpenProfile (the companion tool) may.
TEST_F(Store, FileNamedBySettingIsNeverCreated) {
  ULONG size = 99;
  char buf[4];
  ULONG len = sizeof buf;
  IniFile content;
  const struct {
    HINI hini;
    std::string path;
    const char* setting;
  } named[] = {{HINI_USERPROFILE, dir_.file("user/OS2.INI"), "USER_INI"},
               {HINI_SYSTEMPROFILE, dir_.file("OS2SYS.INI"), "SYSTEM_INI"}};
  for (const auto& n : named) {
    const std::string why = n.path + ": no such file (named by " + n.setting + ")";
    EXPECT_FALSE(PrfQueryProfileSize(n.hini, "A", nullptr, &size));
    ExpectLastError(SEVERITY_ERROR, PMERR_INVALID_INI_FILE, "PrfQueryProfileSize", why);
    EXPECT_FALSE(PrfQueryProfileSize(n.hini, nullptr, nullptr, &size));
    EXPECT_FALSE(PrfQueryProfileData(n.hini, nullptr, nullptr, buf, &len));
    ExpectLastError(SEVERITY_ERROR, PMERR_INVALID_INI_FILE, "PrfQueryProfileData", why);
    EXPECT_FALSE(PrfWriteProfileData(n.hini, "A", "a", "x", 1));
    ExpectLastError(SEVERITY_ERROR, PMERR_INVALID_INI_FILE, "PrfWriteProfileData", why);
    EXPECT_FALSE(PrfWriteProfileData(n.hini, "A", nullptr, nullptr, 0));
    EXPECT_FALSE(PrfReplaceProfileContent(n.hini, content));
    ExpectLastError(SEVERITY_ERROR, PMERR_INVALID_INI_FILE, "PrfReplaceProfileContent", why);
    EXPECT_FALSE(PrfQueryProfileContent(n.hini, &content, nullptr));
  }
  EXPECT_TRUE(prftest::ListDir(dir_.path()).empty());

  // Made by someone else, the file is used from then on.
  ASSERT_TRUE(MakeEmptyProfile(dir_.file("OS2SYS.INI")));
  ASSERT_TRUE(PrfWriteProfileData(HINI_SYSTEMPROFILE, "A", "a", "x", 1));
  EXPECT_EQ(Get(HINI_SYSTEMPROFILE, "A", "a"), "x");
  // Removed again, it is missing again rather than an empty profile.
  ASSERT_EQ(unlink(dir_.file("OS2SYS.INI").c_str()), 0);
  EXPECT_EQ(Get(HINI_SYSTEMPROFILE, "A", "a"), "<none>");
  EXPECT_FALSE(PrfWriteProfileData(HINI_SYSTEMPROFILE, "A", "a", "x", 1));
  EXPECT_TRUE(prftest::ListDir(dir_.path()).empty());

  // The same path opened by name starts as an empty profile; its first
  // write creates the file and its folder.
  HINI h = PrfOpenProfile(0, dir_.file("user/OS2.INI").c_str());
  ASSERT_NE(h, (HINI)0);
  ASSERT_TRUE(PrfWriteProfileData(h, "A", "a", "x", 1));
  EXPECT_TRUE(PrfCloseProfile(h));
  EXPECT_EQ(Get(HINI_USERPROFILE, "A", "a"), "x");
}

// Looking only (TALVERIN_READONLY), a profile of the data folder that is
// not there is nothing to look at, as a mistyped setting is, rather than
// an empty profile: the program says so instead of showing nothing (and
// no demo is made). Nothing is created.
TEST_F(Store, LookingOnlyAMissingProfileIsNothingToLookAt) {
  tvtest::ScopedEnv readOnly("TALVERIN_READONLY", "1");
  unsetenv("USER_INI");
  unsetenv("SYSTEM_INI");
  PrfTestReset();
  ULONG size = 99;
  for (HINI h : {HINI_USERPROFILE, HINI_SYSTEMPROFILE}) {
    EXPECT_FALSE(PrfQueryProfileSize(h, nullptr, nullptr, &size));
    ExpectLastError(
        SEVERITY_ERROR, PMERR_INVALID_INI_FILE, "PrfQueryProfileSize",
        PrfProfilePath(h) + ": no such file (the profiles are opened read-only, so none is made)");
  }
  EXPECT_TRUE(prftest::ListDir(dir_.path()).empty());
}

TEST_F(Store, ContractsOfTheThreeCalls) {
  const HINI u = HINI_USERPROFILE;
  ULONG size = 99;
  MakeUserProfile();
  EXPECT_FALSE(PrfQueryProfileSize(u, "A", nullptr, &size));
  ExpectLastError(SEVERITY_WARNING, PMERR_NOT_IN_IDX, "PrfQueryProfileSize",
                  "no application \"A\"");
  ASSERT_TRUE(PrfWriteProfileData(u, "A", "a", "x", 1));

  ASSERT_TRUE(PrfQueryProfileSize(u, "A", nullptr, &size));
  EXPECT_EQ(size, 3u) << "the single key \"a\": the letter, its NUL, the closing NUL";
  EXPECT_EQ(Get(u, "A", nullptr), std::string("a\0\0", 3));
  EXPECT_EQ(Get(u, "A", "a"), "x");

  PlatClearLastError();
  EXPECT_FALSE(PrfQueryProfileSize(u, "A", "b", &size));
  ExpectLastError(SEVERITY_WARNING, PMERR_NOT_IN_IDX, "PrfQueryProfileSize", "no key \"b\"");
  char buf[8] = {0};
  ULONG len = sizeof buf;
  EXPECT_FALSE(PrfQueryProfileData(u, "B", "a", buf, &len));
  EXPECT_FALSE(PrfQueryProfileData(u, "a", "a", buf, &len)) << "names are compared with case";

  // At most the buffer's length is copied, and the count is reported.
  ASSERT_TRUE(PrfWriteProfileData(u, "A", "long", "0123456789", 10));
  memset(buf, '-', sizeof buf);
  len = 4;
  ASSERT_TRUE(PrfQueryProfileData(u, "A", "long", buf, &len));
  EXPECT_EQ(len, 4u);
  EXPECT_EQ(std::string(buf, 5), "0123-");

  // A zero-length value is a real key; replacing keeps the key's place.
  ASSERT_TRUE(PrfWriteProfileData(u, "A", "empty", "", 0));
  ASSERT_TRUE(PrfQueryProfileSize(u, "A", "empty", &size));
  EXPECT_EQ(size, 0u);
  ASSERT_TRUE(PrfWriteProfileData(u, "A", "a", "yy", 2));
  EXPECT_EQ(Get(u, "A", nullptr), std::string("a\0long\0empty\0\0", 14));
  EXPECT_EQ(Get(u, "A", "a"), "yy");

  // The list of applications, with no application.
  ASSERT_TRUE(PrfWriteProfileData(u, "Second", "k", "v", 1));
  EXPECT_EQ(Get(u, nullptr, nullptr), std::string("A\0Second\0\0", 10));

  // Deleting: no data and length 0; the application goes with its last key.
  ASSERT_TRUE(PrfWriteProfileData(u, "Second", "k", nullptr, 0));
  EXPECT_EQ(Get(u, "Second", nullptr), "<none>");
  EXPECT_EQ(Get(u, nullptr, nullptr), std::string("A\0\0", 3));
  // Deleting what is not there leaves nothing to do: TRUE.
  EXPECT_TRUE(PrfWriteProfileData(u, "A", "gone", nullptr, 0));
  // No key and no data removes the whole application.
  ASSERT_TRUE(PrfWriteProfileData(u, "A", nullptr, nullptr, 0));
  EXPECT_EQ(Get(u, nullptr, nullptr), std::string("\0", 1));

  // What is read back comes from the file, not only from memory.
  ASSERT_TRUE(PrfWriteProfileData(u, "Z", "z", "zz", 2));
  PrfTestReset();
  EXPECT_EQ(Get(u, "Z", "z"), "zz");
}

TEST_F(Store, ValuesLongerThanTheFormatAreRefused) {
  const HINI u = HINI_USERPROFILE;
  MakeUserProfile();
  std::string big(65536, 'b');
  ASSERT_TRUE(PrfWriteProfileData(u, "A", "max", big.data(), 65535));
  std::string before = prftest::Slurp(dir_.file("user/OS2.INI"));
  EXPECT_FALSE(PrfWriteProfileData(u, "A", "max", big.data(), 65536));
  ExpectLastError(SEVERITY_ERROR, PMERR_INI_VALUE_TOO_LONG, "PrfWriteProfileData", "OS2.INI");
  EXPECT_EQ(prftest::Slurp(dir_.file("user/OS2.INI")), before);
  EXPECT_EQ(Get(u, "A", "max").size(), 65535u);
}

TEST_F(Store, BadHandlesAndArgumentsAreRefused) {
  ULONG size;
  char buf[4];
  ULONG len = sizeof buf;
  EXPECT_FALSE(PrfQueryProfileSize(12345, "A", "a", &size));
  ExpectLastError(SEVERITY_ERROR, PMERR_INVALID_INI_FILE_HANDLE, "PrfQueryProfileSize", "");
  EXPECT_FALSE(PrfQueryProfileData(HINI_PROFILE, "A", "a", buf, &len));
  EXPECT_FALSE(PrfQueryProfileSize(HINI_USERPROFILE, "A", "a", nullptr));
  EXPECT_FALSE(PrfWriteProfileData(HINI_USERPROFILE, nullptr, "a", "x", 1));
  ExpectLastError(SEVERITY_ERROR, PMERR_INVALID_PARAMETER, "PrfWriteProfileData", "");
  EXPECT_FALSE(PrfWriteProfileData(HINI_USERPROFILE, "A", "", "x", 1));
  EXPECT_FALSE(PrfWriteProfileData(HINI_USERPROFILE, "A", "a", nullptr, 3));
  EXPECT_FALSE(PrfCloseProfile(HINI_USERPROFILE));
  EXPECT_EQ(PrfOpenProfile(0, nullptr), (HINI)0);
  EXPECT_TRUE(prftest::ListDir(dir_.path()).empty());
}

// A name list that does not fit is cut after a whole name and still closed,
// so that a caller walking it to the empty name stays inside its buffer.
TEST_F(Store, NameListCutToTheBufferStaysClosed) {
  const HINI u = HINI_USERPROFILE;
  MakeUserProfile();
  ASSERT_TRUE(PrfWriteProfileData(u, "A", "one", "1", 1));
  ASSERT_TRUE(PrfWriteProfileData(u, "A", "two", "2", 1));
  struct Row {
    ULONG room;
    std::string got;
  } rows[] = {{9, std::string("one\0two\0\0", 9)}, {8, std::string("one\0\0", 5)},
              {5, std::string("one\0\0", 5)},      {4, std::string("\0", 1)},
              {1, std::string("\0", 1)},           {0, ""}};
  for (const Row& r : rows) {
    char buf[16];
    memset(buf, '-', sizeof buf);
    ULONG len = r.room;
    ASSERT_TRUE(PrfQueryProfileData(u, "A", nullptr, buf, &len)) << r.room;
    EXPECT_EQ(std::string(buf, len), r.got) << "room " << r.room;
    EXPECT_EQ(buf[r.room], '-') << "wrote past the buffer, room " << r.room;
  }
}

TEST_F(Store, ProfilesComeFromTheEnvironmentOrTheDataFolder) {
  EXPECT_EQ(PrfProfilePath(HINI_USERPROFILE), dir_.file("user/OS2.INI"));
  EXPECT_EQ(PrfProfilePath(HINI_SYSTEMPROFILE), dir_.file("OS2SYS.INI"));
  unsetenv("USER_INI");
  unsetenv("SYSTEM_INI");
  PrfTestReset();
  EXPECT_EQ(PrfDataFolder(), dir_.file("data/talverin"));
  EXPECT_EQ(PrfProfilePath(HINI_USERPROFILE), dir_.file("data/talverin/OS2.INI"));
  EXPECT_EQ(PrfProfilePath(HINI_SYSTEMPROFILE), dir_.file("data/talverin/OS2SYS.INI"));
  ASSERT_TRUE(PrfWriteProfileData(HINI_SYSTEMPROFILE, "S", "k", "v", 1));
  EXPECT_EQ(prftest::ListDir(dir_.file("data/talverin")), std::vector<std::string>{"OS2SYS.INI"});
  EXPECT_EQ(Get(HINI_USERPROFILE, "S", "k"), "<none>") << "the two profiles are separate";

  // Without XDG_DATA_HOME (or with a relative one, which XDG ignores) the
  // folder is under HOME.
  const char* home = getenv("HOME");
  std::string savedHome = home ? home : "";
  setenv("HOME", dir_.file("home").c_str(), 1);
  setenv("XDG_DATA_HOME", "relative/data", 1);
  EXPECT_EQ(PrfDataFolder(), dir_.file("home/.local/share/talverin"));
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(PrfDataFolder(), dir_.file("home/.local/share/talverin"));
  setenv("HOME", savedHome.c_str(), 1);
}

TEST_F(Store, RealFilesAreSavedByteForByte) {
  for (const std::string& name : prftest::RealFiles()) {
    SCOPED_TRACE(name);
    std::string path = Copy(name);
    std::string original = prftest::Slurp(path);
    HINI h = PrfOpenProfile(0, path.c_str());
    ASSERT_NE(h, (HINI)0);
    // Rewrite the first value unchanged, then add a key and take it away.
    std::string apps = Get(h, nullptr, nullptr);
    std::string keys = Get(h, apps.c_str(), nullptr);
    std::string value = Get(h, apps.c_str(), keys.c_str());
    ASSERT_TRUE(
        PrfWriteProfileData(h, apps.c_str(), keys.c_str(), value.data(), ULONG(value.size())));
    EXPECT_EQ(prftest::Slurp(path), original);
    ASSERT_TRUE(PrfWriteProfileData(h, "Talverin", "Probe", "1", 1));
    EXPECT_NE(prftest::Slurp(path), original);
    ASSERT_TRUE(PrfWriteProfileData(h, "Talverin", "Probe", nullptr, 0));
    EXPECT_EQ(prftest::Slurp(path), original);
    EXPECT_TRUE(PrfCloseProfile(h));
  }
}

TEST_F(Store, BrokenFileIsRefusedAndNeverWritten) {
  std::string bytes = prftest::Slurp(tvtest::IniFixture("KR2.INI"));
  bytes.resize(300);
  std::string path = dir_.file("user/OS2.INI");
  mkdir(dir_.file("user").c_str(), 0755);
  ASSERT_TRUE(prftest::WriteFile(path, bytes));

  EXPECT_EQ(PrfOpenProfile(0, path.c_str()), (HINI)0);
  ExpectLastError(SEVERITY_ERROR, PMERR_INI_FILE_CORRUPT, "PrfOpenProfile",
                  path + ": not a valid profile: offset 0x8:");

  ULONG size;
  EXPECT_FALSE(PrfQueryProfileSize(HINI_USERPROFILE, "KR2", nullptr, &size));
  ExpectLastError(SEVERITY_ERROR, PMERR_INI_FILE_CORRUPT, "PrfQueryProfileSize", path);
  EXPECT_FALSE(PrfWriteProfileData(HINI_USERPROFILE, "KR2", "New", "x", 1));
  ExpectLastError(SEVERITY_ERROR, PMERR_INI_FILE_CORRUPT, "PrfWriteProfileData", path);
  EXPECT_FALSE(PrfWriteProfileData(HINI_USERPROFILE, "KR2", nullptr, nullptr, 0));
  EXPECT_EQ(prftest::Slurp(path), bytes);
  EXPECT_EQ(prftest::ListDir(dir_.file("user")).size(), 1u);

  // Mended on disk by someone else, it is read again.
  ASSERT_TRUE(prftest::WriteFile(path, prftest::Slurp(tvtest::IniFixture("KR2.INI"))));
  EXPECT_EQ(Get(HINI_USERPROFILE, "KR2", "MainTop"), "1000");

  // Neither a folder nor an empty file is taken for a profile.
  EXPECT_EQ(PrfOpenProfile(0, dir_.path().c_str()), (HINI)0);
  ASSERT_TRUE(prftest::WriteFile(dir_.file("empty.INI"), ""));
  EXPECT_EQ(PrfOpenProfile(0, dir_.file("empty.INI").c_str()), (HINI)0);
}

// Whole content is stored only if it reads back exactly.
TEST_F(Store, ReplacingTheContent) {
  std::string path = Copy("KR2.INI");
  HINI h = PrfOpenProfile(0, path.c_str());
  IniFile f;
  BOOL writable = FALSE;
  ASSERT_TRUE(PrfQueryProfileContent(h, &f, &writable));
  EXPECT_TRUE(writable);
  IniFile twice = f;
  IniApp copy = twice.apps[0];
  twice.apps.push_back(copy);
  EXPECT_FALSE(PrfReplaceProfileContent(h, twice));
  ExpectLastError(SEVERITY_ERROR, PMERR_INVALID_PARAMETER, "PrfReplaceProfileContent",
                  "given twice");
  EXPECT_EQ(prftest::Slurp(path), prftest::Slurp(tvtest::IniFixture("KR2.INI")));

  IniFile other;
  IniSetValue(other, "New", "k", "v");
  ASSERT_TRUE(PrfReplaceProfileContent(h, other));
  EXPECT_EQ(Get(h, nullptr, nullptr), std::string("New\0\0", 5));
  EXPECT_EQ(Get(h, "New", "k"), "v");
  PrfCloseProfile(h);
}

TEST_F(Store, FileThatCannotBeSavedExactlyIsReadOnly) {
  // KR2.INI with its one application name given a second name length.
  std::string bytes = prftest::Slurp(tvtest::IniFixture("KR2.INI"));
  bytes[0x22] = 9;
  std::string path = dir_.file("KR2.INI");
  ASSERT_TRUE(prftest::WriteFile(path, bytes));
  HINI h = PrfOpenProfile(0, path.c_str());
  ASSERT_NE(h, (HINI)0);
  EXPECT_EQ(Get(h, "KR2", "MainTop"), "1000");
  EXPECT_FALSE(PrfWriteProfileData(h, "KR2", "MainTop", "5", 1));
  ExpectLastError(SEVERITY_ERROR, PMERR_INI_READ_ONLY, "PrfWriteProfileData", "two name lengths");
  EXPECT_FALSE(PrfWriteProfileData(h, "KR2", "MainTop", nullptr, 0));
  EXPECT_EQ(prftest::Slurp(path), bytes);
  EXPECT_EQ(Get(h, "KR2", "MainTop"), "1000");
  PrfCloseProfile(h);

  // A file without write permission is not replaced either, even by root.
  std::string kr2 = Copy("KR2.INI");
  chmod(kr2.c_str(), 0444);
  h = PrfOpenProfile(0, kr2.c_str());
  EXPECT_FALSE(PrfWriteProfileData(h, "KR2", "MainTop", "5", 1));
  ExpectLastError(SEVERITY_ERROR, PMERR_INI_READ_ONLY, "PrfWriteProfileData", "read-only");
  EXPECT_EQ(Get(h, "KR2", "MainTop"), "1000");
  PrfCloseProfile(h);
}

// Every low-level step of a write fails in turn: FALSE, last error, the old
// file on disk, the old value in the store's view, nothing left beside it.
TEST_F(Store, EachFailingStepLeavesTheOldFile) {
  std::string path = Copy("LANG.INI");
  const std::string original = prftest::Slurp(path);
  HINI h = PrfOpenProfile(0, path.c_str());
  ASSERT_NE(h, (HINI)0);
  std::string apps = Get(h, nullptr, nullptr);

  PrfTestFailStep(0);
  ASSERT_TRUE(PrfWriteProfileData(h, "DE", "ok", "OK", 2));
  const ULONG steps = PrfTestStepCount();
  ASSERT_GE(steps, 5u);
  ASSERT_TRUE(PrfWriteProfileData(h, "DE", "ok", "~Ok", 3));
  ASSERT_EQ(prftest::Slurp(path), original);

  struct Change {
    const char* name;
    PCSZ app, key, data;
  } changes[] = {{"replace", "DE", "ok", "new"},
                 {"add", "DE", "added", "x"},
                 {"new app", "NEW", "k", "v"},
                 {"delete", "DE", "ok", nullptr},
                 {"delete app", "DE", nullptr, nullptr}};
  for (const Change& c : changes) {
    for (ULONG n = 1; n <= steps; ++n) {
      SCOPED_TRACE(std::string(c.name) + ", failing step " + std::to_string(n));
      PlatClearLastError();
      PrfTestFailStep(n);
      EXPECT_FALSE(
          PrfWriteProfileData(h, c.app, c.key, c.data, c.data ? ULONG(strlen(c.data)) : 0));
      PrfTestFailStep(0);
      ExpectLastError(SEVERITY_ERROR, PMERR_INI_WRITE_FAIL, "PrfWriteProfileData", path);
      EXPECT_EQ(prftest::Slurp(path), original);
      EXPECT_EQ(prftest::ListDir(dir_.path()).size(), 1u) << "files left beside the profile";
      EXPECT_EQ(Get(h, "DE", "ok"), "~Ok");
      EXPECT_EQ(Get(h, "NEW", "k"), "<none>");
      EXPECT_EQ(Get(h, "DE", "added"), "<none>");
      EXPECT_EQ(Get(h, nullptr, nullptr), apps);
    }
  }
  // The nth write call fails at its first step; the ones before it do not.
  PrfTestFailWriteCall(2);
  EXPECT_TRUE(PrfWriteProfileData(h, "DE", "ok", "OK", 2));
  EXPECT_FALSE(PrfWriteProfileData(h, "DE", "ok", "no", 2));
  ExpectLastError(SEVERITY_ERROR, PMERR_INI_WRITE_FAIL, "PrfWriteProfileData", path);
  EXPECT_EQ(Get(h, "DE", "ok"), "OK");
  EXPECT_TRUE(PrfWriteProfileData(h, "DE", "ok", "~Ok", 3));
  EXPECT_EQ(prftest::Slurp(path), original);
  PrfCloseProfile(h);
}

// A write keeps what another process stored after this one read the file.
TEST_F(Store, ChangesOfAnotherProcessAreKept) {
  std::string path = Copy("CDDB.INI");
  HINI h = PrfOpenProfile(0, path.c_str());
  ASSERT_EQ(Get(h, "cddb", "numservers"), std::string("6\0", 2));

  pid_t pid = fork();
  if (pid == 0) {
    PrfTestReset();
    HINI o = PrfOpenProfile(0, path.c_str());
    bool ok = o && PrfWriteProfileData(o, "cddb", "numservers", "7", 2) &&
              PrfWriteProfileData(o, "Other", "k", "theirs", 6);
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  // The query sees it, and so does a write from the old view.
  EXPECT_EQ(Get(h, "Other", "k"), "theirs");
  ASSERT_TRUE(PrfWriteProfileData(h, "Mine", "k", "ours", 4));
  // A change in place that keeps the size shows by its time stamp.
  std::string bytes = prftest::Slurp(path);
  size_t at = bytes.find("theirs");
  ASSERT_NE(at, std::string::npos);
  bytes.replace(at, 6, "THEIRS");
  ASSERT_TRUE(prftest::WriteFile(path, bytes));
  ASSERT_TRUE(PrfWriteProfileData(h, "Mine", "j", "too", 3));
  PrfCloseProfile(h);

  PrfTestReset();
  h = PrfOpenProfile(0, path.c_str());
  EXPECT_EQ(Get(h, "Other", "k"), "THEIRS");
  EXPECT_EQ(Get(h, "Mine", "k"), "ours");
  EXPECT_EQ(Get(h, "Mine", "j"), "too");
  EXPECT_EQ(Get(h, "cddb", "numservers"), std::string("7\0", 2));
  PrfCloseProfile(h);
}

// A write waits for another writer's lock on the profile (a write lock on
// the file, which only who may write it can take), then goes ahead; a lock
// on the folder, which any reader of a shared folder could take, does not
// hold it up.
TEST_F(Store, WriteWaitsForAnotherWritersLock) {
  std::string path = Copy("KR2.INI");
  int ready[2], release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  pid_t pid = fork();
  if (pid == 0) {
    close(ready[0]);
    close(release[1]);
    int d = open(dir_.path().c_str(), O_RDONLY | O_DIRECTORY);
    int f = open(path.c_str(), O_RDWR);
    struct flock l = {};
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    bool locked = d >= 0 && flock(d, LOCK_EX) == 0 && f >= 0 && fcntl(f, F_OFD_SETLK, &l) == 0;
    char c = locked ? 'L' : 'F';
    if (write(ready[1], &c, 1) != 1) _exit(1);
    if (read(release[0], &c, 1) != 1) _exit(1);  // until told
    close(f);  // the profile first: the folder's lock alone must not hold the write up
    if (read(release[0], &c, 1) < 0) _exit(1);
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'L');
  HINI h = PrfOpenProfile(0, path.c_str());
  std::atomic<bool> done{false};
  BOOL ok = FALSE;
  std::thread writer([&] {
    ok = PrfWriteProfileData(h, "KR2", "MainTop", "7", 1);
    done = true;
  });
  usleep(300000);
  EXPECT_FALSE(done) << "the write went ahead while another writer held the lock";
  ASSERT_EQ(write(release[1], "1", 1), 1);
  writer.join();
  EXPECT_TRUE(ok);
  EXPECT_EQ(Get(h, "KR2", "MainTop"), "7");
  close(release[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  PrfCloseProfile(h);
  close(ready[0]);
  close(ready[1]);
  close(release[0]);
}

TEST_F(Store, PermissionsAndLinksAreKept) {
  std::string path = Copy("KR2.INI");
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  std::string link = dir_.file("link.INI");
  ASSERT_EQ(symlink(path.c_str(), link.c_str()), 0);
  HINI h = PrfOpenProfile(0, link.c_str());
  ASSERT_TRUE(PrfWriteProfileData(h, "KR2", "MainTop", "5", 1));
  PrfCloseProfile(h);
  struct stat st;
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced by a file";
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  h = PrfOpenProfile(0, path.c_str());
  EXPECT_EQ(Get(h, "KR2", "MainTop"), "5");
  PrfCloseProfile(h);
}

}  // namespace

namespace {

// A store test's own profile: every key of one application, then a second.
std::string ProfileBytes(const std::map<std::string, std::string>& keys, const char* second) {
  IniFile f;
  for (const auto& [k, v] : keys) IniSetValue(f, "Objects", k, v);
  IniSetValue(f, "Second", "s", second);
  std::string b;
  EXPECT_TRUE(IniSerialize(f, &b));
  return b;
}

// Replaces the file as another program would: a new inode renamed over it.
void ReplaceFile(const std::string& path, const std::string& bytes) {
  ASSERT_TRUE(prftest::WriteFile(path + ".other", bytes));
  ASSERT_EQ(rename((path + ".other").c_str(), path.c_str()), 0);
}

}  // namespace

// Queries of a large application stay right through writes that add, move
// and remove keys and applications, failed writes and another program's
// change of the file.
TEST_F(Store, QueriesFollowEveryChangeOfALargeApplication) {
  std::map<std::string, std::string> want;
  for (int i = 0; i < 600; ++i)
    want["K" + std::to_string(i * 7919 % 1000)] = "v" + std::to_string(i);
  std::string path = dir_.file("large.INI");
  ASSERT_TRUE(prftest::WriteFile(path, ProfileBytes(want, "one")));
  HINI h = PrfOpenProfile(0, path.c_str());
  ASSERT_NE(h, (HINI)0);
  auto expectAll = [&](const char* when) {
    SCOPED_TRACE(when);
    // The list is in file order: compared as a set of names.
    std::string got = Get(h, "Objects", nullptr);
    std::map<std::string, std::string> listed;
    for (size_t at = 0, end; at < got.size() && got[at]; at = end + 1) {
      end = got.find('\0', at);
      if (end == std::string::npos) end = got.size();
      std::string k = got.substr(at, end - at);
      listed[k] = want.count(k) ? want.at(k) : "<not wanted>";
    }
    EXPECT_EQ(listed, want);
    for (const auto& [k, v] : want) ASSERT_EQ(Get(h, "Objects", k.c_str()), v) << k;
    EXPECT_EQ(Get(h, "Objects", "K1000"), "<none>");
  };
  expectAll("as read");

  // Every third write removes a key that is there; the others replace
  // one or add one ("K1000" and up are not there).
  std::vector<std::string> names;
  for (const auto& kv : want) names.push_back(kv.first);
  for (int i = 0; i < 40; ++i) {
    std::string k = i % 2 ? names[size_t(i * 13) % names.size()] : "K" + std::to_string(1001 + i);
    if (i % 3 == 0 && want.count(k)) {
      ASSERT_TRUE(PrfWriteProfileData(h, "Objects", k.c_str(), nullptr, 0));
      want.erase(k);
    } else {
      std::string v = "new" + std::to_string(i);
      ASSERT_TRUE(PrfWriteProfileData(h, "Objects", k.c_str(), v.data(), ULONG(v.size())));
      want[k] = v;
    }
  }
  ASSERT_TRUE(PrfWriteProfileData(h, "Added", "a", "1", 1));
  ASSERT_TRUE(PrfWriteProfileData(h, "Second", nullptr, nullptr, 0));
  EXPECT_EQ(Get(h, nullptr, nullptr), std::string("Objects\0Added\0\0", 15));
  EXPECT_EQ(Get(h, "Second", "s"), "<none>");
  expectAll("after writes");

  PrfTestFailStep(3);
  EXPECT_FALSE(PrfWriteProfileData(h, "Objects", "K0a", "x", 1));
  PrfTestFailStep(3);
  EXPECT_FALSE(PrfWriteProfileData(h, "Objects", want.begin()->first.c_str(), nullptr, 0));
  PrfTestFailStep(0);
  expectAll("after failed writes");

  want.erase("K7");
  want["Z"] = "theirs";
  ReplaceFile(path, ProfileBytes(want, "two"));
  EXPECT_EQ(Get(h, "Second", "s"), "two");
  EXPECT_EQ(Get(h, nullptr, nullptr), std::string("Objects\0Second\0\0", 16));
  expectAll("after another program's change");
  PrfCloseProfile(h);
}

// Size, then data: the data comes whole from the version the size came
// from, even when the file is replaced between the two; any other query
// looks at the file again.
TEST_F(Store, DataFollowingItsSizeComesFromThatVersion) {
  std::string path = dir_.file("pair.INI");
  ASSERT_TRUE(prftest::WriteFile(path, ProfileBytes({{"k", "short"}, {"j", "old"}}, "s")));
  HINI h = PrfOpenProfile(0, path.c_str());
  ASSERT_NE(h, (HINI)0);

  ULONG size = 0;
  ASSERT_TRUE(PrfQueryProfileSize(h, "Objects", "k", &size));
  ASSERT_EQ(size, 5u);
  ReplaceFile(path, ProfileBytes({{"k", "much longer"}, {"j", "new"}}, "s"));
  char buf[32] = {0};
  ULONG len = size;
  ASSERT_TRUE(PrfQueryProfileData(h, "Objects", "k", buf, &len));
  EXPECT_EQ(std::string(buf, len), "short") << "not the new value cut to the old size";
  EXPECT_EQ(Get(h, "Objects", "k"), "much longer");

  // A size query of another value in between, or none at all: the file is
  // looked at again.
  ReplaceFile(path, ProfileBytes({{"k", "third"}, {"j", "3"}}, "s"));
  ASSERT_TRUE(PrfQueryProfileSize(h, "Objects", "j", &size));
  EXPECT_EQ(size, 1u);
  ReplaceFile(path, ProfileBytes({{"k", "fourth"}, {"j", "4"}}, "s"));
  len = sizeof buf;
  ASSERT_TRUE(PrfQueryProfileData(h, "Objects", "k", buf, &len));
  EXPECT_EQ(std::string(buf, len), "fourth");
  ReplaceFile(path, ProfileBytes({{"k", "fifth"}, {"j", "5"}}, "s"));
  len = sizeof buf;
  ASSERT_TRUE(PrfQueryProfileData(h, "Objects", "k", buf, &len));
  EXPECT_EQ(std::string(buf, len), "fifth");
  PrfCloseProfile(h);
}

// A batch of reads looks at the file once: its later queries answer from
// that version, the first query after it sees the file as it is; a write
// in it looks under the lock as always.
TEST_F(Store, ABatchOfReadsSeesOneVersion) {
  std::string path = dir_.file("batch.INI");
  ASSERT_TRUE(prftest::WriteFile(path, ProfileBytes({{"k", "one"}}, "s")));
  HINI h = PrfOpenProfile(0, path.c_str());
  ASSERT_NE(h, (HINI)0);
  ASSERT_TRUE(PrfBeginSnapshot());
  EXPECT_EQ(Get(h, "Objects", "k"), "one");
  ReplaceFile(path, ProfileBytes({{"k", "two"}}, "s"));
  EXPECT_EQ(Get(h, "Objects", "k"), "one") << "a batch saw two versions";
  ASSERT_TRUE(PrfEndSnapshot());
  EXPECT_EQ(Get(h, "Objects", "k"), "two");

  ASSERT_TRUE(PrfBeginSnapshot());
  EXPECT_EQ(Get(h, "Objects", "k"), "two");
  ReplaceFile(path, ProfileBytes({{"k", "three"}, {"j", "x"}}, "s"));
  ASSERT_TRUE(PrfWriteProfileData(h, "Objects", "new", "n", 1));
  EXPECT_EQ(Get(h, "Objects", "j"), "x") << "the write lost another program's change";
  ASSERT_TRUE(PrfEndSnapshot());
  EXPECT_FALSE(PrfEndSnapshot());
  PrfCloseProfile(h);
}

namespace {

// The bytes of a profile built with the model, for tests that need names
// the store's own calls do not write (empty ones).
std::string Serialized(const IniFile& f) {
  std::string b;
  EXPECT_TRUE(IniSerialize(f, &b));
  return b;
}

}  // namespace

// An empty name cannot be told from the end of a name list: the lists leave
// it out and go on with every name after it. Its value stays readable, and
// writes keep it in the file.
TEST_F(Store, EmptyNamesAreLeftOutOfNameLists) {
  IniFile f;
  IniSetValue(f, "A", "before", "1");
  IniSetValue(f, "A", "", "2");
  IniSetValue(f, "A", "after", "3");
  IniSetValue(f, "", "k", "4");
  IniSetValue(f, "Z", "z", "5");
  std::string path = dir_.file("empty-names.INI");
  ASSERT_TRUE(prftest::WriteFile(path, Serialized(f)));
  HINI h = PrfOpenProfile(0, path.c_str());
  ASSERT_NE(h, (HINI)0);
  EXPECT_EQ(Get(h, "A", nullptr), std::string("before\0after\0\0", 14));
  EXPECT_EQ(Get(h, nullptr, nullptr), std::string("A\0Z\0\0", 5));
  EXPECT_EQ(Get(h, "A", ""), "2");
  EXPECT_EQ(Get(h, "", "k"), "4");
  ASSERT_TRUE(PrfWriteProfileData(h, "A", "after", "x", 1));
  PrfCloseProfile(h);
  IniSetValue(f, "A", "after", "x");
  EXPECT_EQ(prftest::Slurp(path), Serialized(f));
}

// A write that changes nothing touches no file: no step of a write is taken,
// and the file keeps its inode, bytes and time stamps; a missing file stays
// missing.
TEST_F(Store, WriteThatChangesNothingTouchesNoFile) {
  std::string path = Copy("KR2.INI");
  const std::string bytes = prftest::Slurp(path);
  HINI h = PrfOpenProfile(0, path.c_str());
  ASSERT_NE(h, (HINI)0);
  struct stat before;
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  struct Row {
    const char* what;
    PCSZ app, key, data;
  } rows[] = {{"the bytes already stored", "KR2", "MainTop", "1000"},
              {"a key that is not there deleted", "KR2", "Nope", nullptr},
              {"a key of an application that is not there deleted", "Nope", "k", nullptr},
              {"an application that is not there deleted", "Nope", nullptr, nullptr}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    PrfTestFailStep(0);
    EXPECT_TRUE(PrfWriteProfileData(h, r.app, r.key, r.data, r.data ? ULONG(strlen(r.data)) : 0));
    EXPECT_EQ(PrfTestStepCount(), 0u);
    struct stat now;
    ASSERT_EQ(stat(path.c_str(), &now), 0);
    EXPECT_EQ(now.st_ino, before.st_ino);
    EXPECT_EQ(now.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(now.st_ctim.tv_nsec, before.st_ctim.tv_nsec);
    EXPECT_EQ(prftest::Slurp(path), bytes);
    EXPECT_EQ(prftest::ListDir(dir_.path()).size(), 1u);
  }
  PrfCloseProfile(h);
  h = PrfOpenProfile(0, dir_.file("new/NEW.INI").c_str());
  ASSERT_NE(h, (HINI)0);
  EXPECT_TRUE(PrfWriteProfileData(h, "A", "a", nullptr, 0));
  EXPECT_EQ(PrfTestStepCount(), 0u);
  EXPECT_EQ(prftest::ListDir(dir_.path()).size(), 1u) << "the missing profile's folder was made";
  PrfCloseProfile(h);
}

namespace {

// The low-level steps one plain write of a key takes on a copy of the file.
ULONG StepsOfOneWrite(const std::string& path, const std::string& scratch) {
  EXPECT_TRUE(prftest::WriteFile(scratch, prftest::Slurp(path)));
  HINI h = PrfOpenProfile(0, scratch.c_str());
  PrfTestFailStep(0);
  EXPECT_TRUE(PrfWriteProfileData(h, "Probe", "k", "v", 1));
  ULONG steps = PrfTestStepCount();
  PrfCloseProfile(h);
  unlink(scratch.c_str());
  return steps;
}

}  // namespace

// The writes of a save are checked and staged: queries see them, the file
// stays as it was until the end, which replaces it once with all of them
// (an inner save's end changes nothing on disk).
TEST_F(Store, SaveLandsAsOneReplacement) {
  std::string path = Copy("LANG.INI");
  const std::string original = prftest::Slurp(path);
  const ULONG oneWrite = StepsOfOneWrite(path, dir_.file("scratch.INI"));
  HINI h = PrfOpenProfile(0, path.c_str());
  ASSERT_NE(h, (HINI)0);
  PrfTestFailStep(0);
  ASSERT_TRUE(PrfBeginSave());
  EXPECT_TRUE(PrfWriteProfileData(h, "DE", "ok", "Jawohl", 6));
  EXPECT_TRUE(PrfWriteProfileData(h, "NEW", "k", "v", 1));
  EXPECT_TRUE(PrfWriteProfileData(h, "EN", nullptr, nullptr, 0));
  ASSERT_TRUE(PrfBeginSave());
  EXPECT_TRUE(PrfWriteProfileData(h, "DE", "error", nullptr, 0));
  EXPECT_TRUE(PrfEndSave(TRUE));
  EXPECT_EQ(Get(h, "DE", "ok"), "Jawohl");
  EXPECT_EQ(Get(h, "DE", "error"), "<none>");
  EXPECT_EQ(Get(h, nullptr, nullptr), std::string("DE\0NEW\0\0", 8));
  EXPECT_EQ(prftest::Slurp(path), original);
  EXPECT_EQ(PrfTestStepCount(), 0u) << "a staged write touched the file";

  ASSERT_TRUE(PrfEndSave(TRUE));
  EXPECT_EQ(PrfTestStepCount(), oneWrite) << "not one replacement";
  EXPECT_EQ(prftest::ListDir(dir_.path()).size(), 1u);
  PrfCloseProfile(h);
  PrfTestReset();
  h = PrfOpenProfile(0, path.c_str());
  EXPECT_EQ(Get(h, "DE", "ok"), "Jawohl");
  EXPECT_EQ(Get(h, "DE", "error"), "<none>");
  EXPECT_EQ(Get(h, "NEW", "k"), "v");
  EXPECT_EQ(Get(h, nullptr, nullptr), std::string("DE\0NEW\0\0", 8));
  PrfCloseProfile(h);
  EXPECT_FALSE(PrfEndSave(TRUE)) << "no save is open";
}

// Ending a save with FALSE drops its changes (an inner one, those since it
// began); a save whose changes cancel out writes nothing; a profile closed
// before the end still gets its changes.
TEST_F(Store, DroppedAndEmptySavesWriteNothing) {
  std::string path = Copy("KR2.INI");
  const std::string original = prftest::Slurp(path);
  struct stat before;
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  HINI h = PrfOpenProfile(0, path.c_str());
  PrfTestFailStep(0);
  PrfBeginSave();
  EXPECT_TRUE(PrfWriteProfileData(h, "KR2", "MainTop", "5", 1));
  EXPECT_TRUE(PrfWriteProfileData(h, "KR2", "New", "n", 1));
  EXPECT_TRUE(PrfEndSave(FALSE));
  EXPECT_EQ(Get(h, "KR2", "MainTop"), "1000");
  EXPECT_EQ(Get(h, "KR2", "New"), "<none>");

  PrfBeginSave();
  EXPECT_TRUE(PrfWriteProfileData(h, "KR2", "MainTop", "5", 1));
  EXPECT_TRUE(PrfWriteProfileData(h, "KR2", "New", "n", 1));
  EXPECT_TRUE(PrfWriteProfileData(h, "KR2", "New", nullptr, 0));
  PrfBeginSave();
  EXPECT_TRUE(PrfWriteProfileData(h, "KR2", "Inner", "i", 1));
  EXPECT_TRUE(PrfEndSave(FALSE));
  EXPECT_EQ(Get(h, "KR2", "Inner"), "<none>");
  EXPECT_EQ(Get(h, "KR2", "MainTop"), "5") << "the inner end dropped the outer save's change";
  EXPECT_TRUE(PrfWriteProfileData(h, "KR2", "MainTop", "1000", 4));
  EXPECT_TRUE(PrfEndSave(TRUE));
  EXPECT_EQ(PrfTestStepCount(), 0u);
  struct stat now;
  ASSERT_EQ(stat(path.c_str(), &now), 0);
  EXPECT_EQ(now.st_ino, before.st_ino);
  EXPECT_EQ(prftest::Slurp(path), original);

  PrfBeginSave();
  EXPECT_TRUE(PrfWriteProfileData(h, "KR2", "Closed", "c", 1));
  EXPECT_TRUE(PrfCloseProfile(h));
  EXPECT_TRUE(PrfEndSave(TRUE));
  h = PrfOpenProfile(0, path.c_str());
  EXPECT_EQ(Get(h, "KR2", "Closed"), "c");
  PrfCloseProfile(h);
}

// A write in a save checks what it checks outside one; the end re-reads the
// file under the lock and keeps another program's changes; a profile that
// cannot be written at the end leaves every profile of the save as it was.
TEST_F(Store, SaveChecksAndKeepsOtherProgramsChanges) {
  std::string path = Copy("CDDB.INI");
  std::string other = Copy("KR2.INI");
  HINI h = PrfOpenProfile(0, path.c_str());
  HINI o = PrfOpenProfile(0, other.c_str());
  PrfBeginSave();
  EXPECT_TRUE(PrfWriteProfileData(h, "Mine", "k", "ours", 4));
  EXPECT_TRUE(PrfWriteProfileData(o, "KR2", "MainTop", "5", 1));
  EXPECT_FALSE(PrfWriteProfileData(h, "Mine", "big", std::string(65536, 'b').data(), 65536));
  ExpectLastError(SEVERITY_ERROR, PMERR_INI_VALUE_TOO_LONG, "PrfWriteProfileData", "65535");

  pid_t pid = fork();
  if (pid == 0) {
    PrfTestReset();
    HINI c = PrfOpenProfile(0, path.c_str());
    _exit(c && PrfWriteProfileData(c, "Other", "k", "theirs", 6) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(Get(h, "Other", "k"), "theirs") << "the other program's change is not seen";
  EXPECT_EQ(Get(h, "Mine", "k"), "ours") << "the staged change is lost after a re-read";

  const std::string otherBefore = prftest::Slurp(other);
  ASSERT_EQ(chmod(other.c_str(), 0444), 0);
  PlatClearLastError();
  EXPECT_FALSE(PrfEndSave(TRUE));
  ExpectLastError(SEVERITY_ERROR, PMERR_INI_READ_ONLY, "PrfEndSave", other);
  EXPECT_EQ(prftest::Slurp(other), otherBefore);
  EXPECT_EQ(Get(o, "KR2", "MainTop"), "1000");
  PrfCloseProfile(h);
  PrfCloseProfile(o);
  PrfTestReset();
  h = PrfOpenProfile(0, path.c_str());
  EXPECT_EQ(Get(h, "Other", "k"), "theirs");
  EXPECT_EQ(Get(h, "Mine", "k"), "<none>") << "half of a save landed";
  PrfCloseProfile(h);
}

// What a save read is expected under the lock as it ends, where it stands
// among the save's changes: another program's change of it refuses the
// whole save (both profiles unchanged, the key named), a change the save
// made itself before the expectation is no conflict, and a key expected
// absent must still be absent.
TEST_F(Store, ASaveLandsOnlyOnWhatItRead) {
  std::string path = Copy("CDDB.INI"), other = Copy("KR2.INI");
  HINI h = PrfOpenProfile(0, path.c_str());
  HINI o = PrfOpenProfile(0, other.c_str());
  auto otherProgram = [&](const char* key, const char* value) {
    pid_t pid = fork();
    if (pid == 0) {
      PrfTestReset();
      HINI c = PrfOpenProfile(0, path.c_str());
      _exit(c && PrfWriteProfileData(c, "A", key, value, ULONG(strlen(value))) ? 0 : 1);
    }
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  };
  ASSERT_TRUE(PrfWriteProfileData(h, "A", "k", "read", 4));
  struct Case {
    const char* name;
    std::function<void()> save;  // between PrfBeginSave and PrfEndSave
    bool lands;
  } cases[] = {
      {"unchanged", [&] { PrfExpectProfileData(h, "A", "k", "read", 4); }, true},
      {"changed meanwhile",
       [&] {
         PrfExpectProfileData(h, "A", "k", "read", 4);
         ASSERT_TRUE(otherProgram("k", "theirs"));
       },
       false},
      {"changed by the save itself first",
       [&] {
         PrfWriteProfileData(h, "A", "k", "mine", 4);
         PrfExpectProfileData(h, "A", "k", "mine", 4);
       },
       true},
      {"expected absent, made meanwhile",
       [&] {
         PrfExpectProfileData(h, "A", "new", nullptr, 0);
         ASSERT_TRUE(otherProgram("new", "theirs"));
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PrfWriteProfileData(h, "A", "k", "read", 4);
    PrfWriteProfileData(h, "A", "new", nullptr, 0);
    const std::string before = prftest::Slurp(path), otherBefore = prftest::Slurp(other);
    ASSERT_TRUE(PrfBeginSave());
    c.save();
    ASSERT_TRUE(PrfWriteProfileData(h, "B", "written", "1", 1));
    ASSERT_TRUE(PrfWriteProfileData(o, "KR2", "MainTop", "7", 1));
    PlatClearLastError();
    EXPECT_EQ(PrfEndSave(TRUE) != FALSE, c.lands);
    if (c.lands) {
      EXPECT_EQ(Get(h, "B", "written"), "1");
      EXPECT_EQ(Get(o, "KR2", "MainTop"), "7");
    } else {
      ExpectLastError(SEVERITY_ERROR, PMERR_INI_CONFLICT, "PrfEndSave", "another program changed");
      EXPECT_EQ(Get(h, "B", "written"), "<none>");
      EXPECT_EQ(prftest::Slurp(other), otherBefore) << "half of a refused save landed";
      EXPECT_NE(prftest::Slurp(path), before) << "the other program's change is lost";
    }
    PrfWriteProfileData(h, "B", nullptr, nullptr, 0);
    PrfWriteProfileData(o, "KR2", "MainTop", "1000", 4);
  }
  PrfCloseProfile(h);
  PrfCloseProfile(o);
}

// Every low-level step of a save's replacement fails in turn: FALSE, the
// last error, the old file, the old values in the store's view, nothing
// left beside it.
TEST_F(Store, EachFailingStepOfASaveLeavesTheOldFile) {
  std::string path = Copy("LANG.INI");
  const std::string original = prftest::Slurp(path);
  const ULONG steps = StepsOfOneWrite(path, dir_.file("scratch.INI"));
  ASSERT_GE(steps, 5u);
  HINI h = PrfOpenProfile(0, path.c_str());
  for (ULONG n = 1; n <= steps; ++n) {
    SCOPED_TRACE("failing step " + std::to_string(n));
    PrfBeginSave();
    ASSERT_TRUE(PrfWriteProfileData(h, "DE", "ok", "new", 3));
    ASSERT_TRUE(PrfWriteProfileData(h, "NEW", "k", "v", 1));
    ASSERT_TRUE(PrfWriteProfileData(h, "EN", nullptr, nullptr, 0));
    PlatClearLastError();
    PrfTestFailStep(n);
    EXPECT_FALSE(PrfEndSave(TRUE));
    PrfTestFailStep(0);
    ExpectLastError(SEVERITY_ERROR, PMERR_INI_WRITE_FAIL, "PrfEndSave", path);
    EXPECT_EQ(prftest::Slurp(path), original);
    EXPECT_EQ(prftest::ListDir(dir_.path()).size(), 1u) << "files left beside the profile";
    EXPECT_EQ(Get(h, "DE", "ok"), "~Ok");
    EXPECT_EQ(Get(h, "NEW", "k"), "<none>");
    EXPECT_EQ(Get(h, nullptr, nullptr), std::string("DE\0EN\0\0", 7));
  }
  PrfCloseProfile(h);
}

// A change in place that keeps the size and puts the modification time back
// shows by the change time; where even that could be the same (a change
// within the clock tick of the last one the store saw), the bytes are
// compared under the lock before a write. Either way the change is kept,
// after a read and after the store's own write.
TEST_F(Store, ChangeInPlaceThatKeepsTheTimeStampsIsKept) {
  for (BOOL ignoreChangeTime : {FALSE, TRUE}) {
    for (bool afterOwnWrite : {false, true}) {
      SCOPED_TRACE(std::string(ignoreChangeTime ? "bytes compared" : "change time") +
                   (afterOwnWrite ? ", after the store's write" : ", after a read"));
      PrfTestReset();
      PrfTestIgnoreChangeTime(ignoreChangeTime);
      std::string path = Copy("KR2.INI");
      HINI h = PrfOpenProfile(0, path.c_str());
      ASSERT_NE(h, (HINI)0);
      if (afterOwnWrite) {
        ASSERT_TRUE(PrfWriteProfileData(h, "KR2", "Mine", "1", 1));
      }
      ASSERT_EQ(Get(h, "KR2", "MainTop"), "1000");
      std::string bytes = prftest::Slurp(path);
      size_t at = bytes.find(std::string("MainTop") + '\0' + "1000");
      ASSERT_NE(at, std::string::npos);
      struct stat st;
      ASSERT_EQ(stat(path.c_str(), &st), 0);
      int fd = open(path.c_str(), O_WRONLY);
      ASSERT_EQ(pwrite(fd, "2000", 4, off_t(at + 8)), 4);
      close(fd);
      const struct timespec times[2] = {st.st_atim, st.st_mtim};
      ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
      ASSERT_TRUE(PrfWriteProfileData(h, "KR2", "Other", "2", 1));
      PrfCloseProfile(h);
      PrfTestReset();
      h = PrfOpenProfile(0, path.c_str());
      EXPECT_EQ(Get(h, "KR2", "MainTop"), "2000") << "the change in place was lost";
      EXPECT_EQ(Get(h, "KR2", "Other"), "2");
      PrfCloseProfile(h);
    }
  }
}

namespace {

// A file system whose changes all come through this kernel, where the store
// watches a profile instead of examining it at each query.
bool Watchable(const std::string& dir) {
  struct statfs fs;
  if (statfs(dir.c_str(), &fs) != 0) return false;
  unsigned long t = (unsigned long)fs.f_type;
  return t == 0xEF53 || t == 0x01021994 || t == 0x58465342 || t == 0x9123683E;
}

bool PutText(const char* path, const std::string& text) {
  int fd = open(path, O_WRONLY);
  bool ok = fd >= 0 && write(fd, text.data(), text.size()) == ssize_t(text.size());
  if (fd >= 0) close(fd);
  return ok;
}

// In a child: a user namespace of its own (and the namespaces in flags),
// this user being root there; false where the system allows none.
bool EnterUserNamespace(int flags) {
  uid_t uid = getuid();
  gid_t gid = getgid();
  return unshare(CLONE_NEWUSER | flags) == 0 && PutText("/proc/self/setgroups", "deny") &&
         PutText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
         PutText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
}

std::string Parent(const std::string& path) {
  return path.substr(0, path.rfind('/'));
}

}  // namespace

// Where the watches run out (the user's inotify limit), the store examines
// the file at each query instead of trusting a watch that lost the file. A
// child in a user namespace of its own gets a limit just large enough for
// the folders and the first file, so nothing else on the machine is short.
TEST_F(Store, ARunOutOfWatchesFallsBackOnExaminingTheFile) {
  char real[PATH_MAX];
  ASSERT_NE(realpath(dir_.path().c_str(), real), nullptr);
  if (!Watchable(real)) GTEST_SKIP() << "not a file system the store watches";
  const std::string file = std::string(real) + "/OS2.INI";
  // The folders and the file; or no inotify instance at all.
  const size_t watches = size_t(std::count(file.begin(), file.end(), '/')) + 1;
  for (const auto& [limit, value] : {std::pair<std::string, size_t>{"watches", watches},
                                     std::pair<std::string, size_t>{"instances", 0}}) {
    SCOPED_TRACE(limit);
    ASSERT_TRUE(prftest::WriteFile(file, ProfileBytes({{"k", "old"}}, "s")));
    unlink((file + ".kept").c_str());
    pid_t pid = fork();
    if (pid == 0) {
      // 3: no namespace here; 4: the limit cannot be set; 5: what the test
      // asks is not what the store answers.
      if (!EnterUserNamespace(0)) _exit(3);
      if (!PutText(("/proc/sys/user/max_inotify_" + limit).c_str(), std::to_string(value)))
        _exit(4);
      PrfTestReset();
      HINI h = PrfOpenProfile(0, file.c_str());
      if (!h || Get(h, "Objects", "k") != "old") _exit(5);
      // Renamed over, the old file kept under another name: following the
      // new file needs one watch more.
      if (link(file.c_str(), (file + ".kept").c_str()) != 0 ||
          !prftest::WriteFile(file + ".other", ProfileBytes({{"k", "mid"}}, "s")) ||
          rename((file + ".other").c_str(), file.c_str()) != 0 || Get(h, "Objects", "k") != "mid")
        _exit(5);
      std::string bytes = prftest::Slurp(file);
      int fd = open(file.c_str(), O_WRONLY);
      if (fd < 0 || pwrite(fd, "new", 3, off_t(bytes.find("mid"))) != 3) _exit(5);
      close(fd);
      _exit(Get(h, "Objects", "k") == "new" ? 0 : 5);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 3 || WEXITSTATUS(status) == 4)
      GTEST_SKIP() << "no user namespace of its own to set a limit in";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a change in place went unseen";
  }
}

// A mount over the profile or a folder of its path raises no inotify event
// on either: the next query still sees the file the path names now. Run in
// a child with a user and mount namespace of its own, so that no mount is
// seen outside it.
// Profiles closed and opened in turn: the watch of each one opened later,
// set up in what an earlier one left, still sees a change in place at the
// next query.
TEST_F(Store, ProfilesOpenedInTurnEachSeeAChangeInPlace) {
  char real[PATH_MAX];
  ASSERT_NE(realpath(dir_.path().c_str(), real), nullptr);
  if (!Watchable(real)) GTEST_SKIP() << "not a file system the store watches";
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    const std::string file = std::string(real) + "/P" + std::to_string(i) + ".INI";
    ASSERT_TRUE(prftest::WriteFile(file, ProfileBytes({{"k", "old"}}, "s")));
    HINI h = PrfOpenProfile(0, file.c_str());
    ASSERT_NE(h, NULLHANDLE);
    ASSERT_EQ(Get(h, "Objects", "k"), "old");
    std::string bytes = prftest::Slurp(file);
    int fd = open(file.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, "new", 3, off_t(bytes.find("old"))), 3);
    close(fd);
    EXPECT_EQ(Get(h, "Objects", "k"), "new");
    PrfCloseProfile(h);
  }
}

TEST_F(Store, NextQuerySeesAMountOverTheProfileOrItsFolder) {
  char real[PATH_MAX];
  ASSERT_NE(realpath(dir_.path().c_str(), real), nullptr);
  const std::string root = real;
  for (bool overFolder : {false, true}) {
    SCOPED_TRACE(overFolder ? "over its folder" : "over the file");
    const std::string dir = root + (overFolder ? "/f" : "/p"), other = dir + "-other";
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(other.c_str(), 0755), 0);
    ASSERT_TRUE(prftest::WriteFile(dir + "/OS2.INI", ProfileBytes({{"k", "old"}}, "s")));
    ASSERT_TRUE(prftest::WriteFile(other + "/OS2.INI", ProfileBytes({{"k", "new"}}, "s")));
    pid_t pid = fork();
    if (pid == 0) {
      // 3: no namespaces here; 5: the store did not see the mount.
      if (!EnterUserNamespace(CLONE_NEWNS) ||
          mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        _exit(3);
      PrfTestReset();
      const std::string file = dir + "/OS2.INI";
      HINI h = PrfOpenProfile(0, file.c_str());
      if (!h || Get(h, "Objects", "k") != "old") _exit(5);
      const std::string from = overFolder ? other : other + "/OS2.INI";
      if (mount(from.c_str(), overFolder ? dir.c_str() : file.c_str(), nullptr, MS_BIND, nullptr) !=
          0)
        _exit(3);
      _exit(Get(h, "Objects", "k") == "new" ? 0 : 5);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 3) GTEST_SKIP() << "no mount namespace of its own here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the query answered from the file under the mount";
  }
}

// Another program's change is seen by the very next query, however it was
// made: by the store watching the file and every folder of its path, or,
// with the watch off, by examining the file each time. Each case makes one
// change after a query, after a write of the store's own, or as that write
// ends (its new file just renamed into place), and asks again at once.
TEST_F(Store, NextQuerySeesEveryKindOfOutsideChange) {
  char real[PATH_MAX];
  ASSERT_NE(realpath(dir_.path().c_str(), real), nullptr);
  const std::string root = real;  // canonical, as the watch needs it
  auto put = [](const std::string& path, const char* value) {
    ASSERT_TRUE(prftest::WriteFile(path, ProfileBytes({{"k", value}}, "s")));
  };
  // Writes value over the old one in place (same length), the time stamps
  // put back.
  auto inPlace = [](const std::string& path, const char* from, const char* to) {
    std::string bytes = prftest::Slurp(path);
    size_t at = bytes.find(from);
    ASSERT_NE(at, std::string::npos);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    int fd = open(path.c_str(), O_WRONLY);
    ASSERT_EQ(pwrite(fd, to, strlen(to), off_t(at)), ssize_t(strlen(to)));
    close(fd);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  };
  struct Case {
    const char* what;
    std::function<void(const std::string& dir, const std::string& file)> change;
    bool onlyWatched;  // unseen by the time stamps alone
  };
  const std::vector<Case> cases = {
      {"a new file renamed over it",
       [&](const std::string& dir, const std::string& file) {
         put(dir + "/other", "new");
         ASSERT_EQ(rename((dir + "/other").c_str(), file.c_str()), 0);
       },
       false},
      {"written in place, size and time stamps kept",
       [&](const std::string&, const std::string& file) { inPlace(file, "old", "new"); }, false},
      {"written through a hard link in another folder",
       [&](const std::string& dir, const std::string& file) {
         std::string link = dir + "-link";
         ASSERT_EQ(::link(file.c_str(), link.c_str()), 0);
         inPlace(link, "old", "new");
         unlink(link.c_str());
       },
       false},
      {"truncated and written again",
       [&](const std::string&, const std::string& file) { put(file, "new"); }, false},
      {"removed, then made anew",
       [&](const std::string&, const std::string& file) {
         ASSERT_EQ(unlink(file.c_str()), 0);
         put(file, "new");
       },
       false},
      {"its folder moved away and another put in its place",
       [&](const std::string& dir, const std::string& file) {
         ASSERT_EQ(rename(dir.c_str(), (dir + "-gone").c_str()), 0);
         ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
         put(file, "new");
       },
       false},
      {"a folder above it moved away and another put in its place",
       [&](const std::string& dir, const std::string& file) {
         std::string up = Parent(dir);
         ASSERT_EQ(rename(up.c_str(), (up + "-gone").c_str()), 0);
         ASSERT_EQ(mkdir(up.c_str(), 0755), 0);
         ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
         put(file, "new");
       },
       false},
      {"a symbolic link to another profile put in its place",
       [&](const std::string& dir, const std::string& file) {
         put(dir + "/target", "new");
         ASSERT_EQ(symlink((dir + "/target").c_str(), (dir + "/link").c_str()), 0);
         ASSERT_EQ(rename((dir + "/link").c_str(), file.c_str()), 0);
       },
       false},
      {"written in place within one tick of the clock",
       [&](const std::string&, const std::string& file) {
         PrfTestIgnoreChangeTime(TRUE);
         inPlace(file, "old", "new");
       },
       true},
  };
  int n = 0;
  for (BOOL watch : {TRUE, FALSE}) {
    for (const char* when : {"", ", after the store's write", ", as the store's write ends"}) {
      const bool afterOwnWrite = *when != 0, duringOwnWrite = afterOwnWrite && when[3] == 's';
      for (const Case& c : cases) {
        if (c.onlyWatched && (!watch || !Watchable(root))) continue;
        SCOPED_TRACE(std::string(c.what) + (watch ? ", watched" : ", examined each time") + when);
        PrfTestReset();
        PrfTestWatchFiles(watch);
        std::string dir = root + "/case" + std::to_string(n++) + "/profiles";
        ASSERT_EQ(mkdir(Parent(dir).c_str(), 0755), 0);
        ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
        std::string file = dir + "/OS2.INI";
        put(file, "old");
        HINI h = PrfOpenProfile(0, file.c_str());
        ASSERT_NE(h, (HINI)0);
        if (duringOwnWrite) {
          // The change comes right after the store's new file took the
          // profile's name, before the write returns.
          ASSERT_EQ(Get(h, "Objects", "k"), "old");
          struct stat before;
          ASSERT_EQ(stat(file.c_str(), &before), 0);
          bool changed = false;
          PrfTestOnStep([&](ULONG) {
            struct stat now;
            if (changed || stat(file.c_str(), &now) != 0 || now.st_ino == before.st_ino) return;
            changed = true;
            c.change(dir, file);
          });
          ASSERT_TRUE(PrfWriteProfileData(h, "Second", "mine", "1", 1));
          PrfTestOnStep(nullptr);
          ASSERT_TRUE(changed);
        } else {
          if (afterOwnWrite) {
            ASSERT_TRUE(PrfWriteProfileData(h, "Second", "mine", "1", 1));
          }
          ASSERT_EQ(Get(h, "Objects", "k"), "old");
          c.change(dir, file);
        }
        EXPECT_EQ(Get(h, "Objects", "k"), "new");
        EXPECT_EQ(Get(h, "Objects", "k"), "new") << "the second query too";
        // Nor does a write after it lose the change.
        ASSERT_TRUE(PrfWriteProfileData(h, "Third", "mine", "1", 1));
        PrfTestIgnoreChangeTime(FALSE);
        EXPECT_NE(prftest::Slurp(file).find("new"), std::string::npos);
        PrfCloseProfile(h);
      }
    }
  }
}
