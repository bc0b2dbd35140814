// Backups of profiles before their first replacement in a process: what is
// kept, how many, what happens when none can be made, and that the folder
// they live in cannot be turned against the user.

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "platform/lasterror.h"
#include "platform/os2.h"
#include "platform/prf/inifile.h"
#include "platform/prf/prfbackup.h"
#include "platform/prf/prffile.h"
#include "platform/prf/prfstore.h"
#include "platform/prf/prftest.h"
#include "tests/prf/prfutil.h"
#include "tests/support/sandbox.h"

namespace {

constexpr uid_t kNobody = 65534;

class Backups : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    ASSERT_FALSE(state_.path().empty());
    setenv("XDG_STATE_HOME", state_.path().c_str(), 1);
    unsetenv("TALVERIN_BACKUPS");
    PrfTestReset();
    PlatClearLastError();
  }
  void TearDown() override {
    unsetenv("TALVERIN_BACKUPS");
    PrfTestReset();
  }

  std::string Copy(const std::string& name) {
    EXPECT_TRUE(dir_.PlaceIni(name)) << name;
    return dir_.file(name);
  }
  std::string Folder() const { return state_.file("talverin/backups"); }
  // Names in the backups folder that are backups (not copies in the
  // making), oldest first.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const std::string& n : prftest::ListDir(Folder()))
      if (n[0] != '.') names.push_back(n);
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string Bytes(const std::string& name) const { return prftest::Slurp(Folder() + "/" + name); }

  tvtest::Sandbox dir_;
  tvtest::Sandbox state_;
};

// One write through the store, as a process of its own when fresh is set.
BOOL Write(const std::string& path, const std::string& value, bool fresh = false) {
  if (fresh) PrfTestReset();
  HINI h = PrfOpenProfile(0, path.c_str());
  if (!h) return FALSE;
  BOOL ok = PrfWriteProfileData(h, "Test", "Key", value.data(), ULONG(value.size()));
  PrfCloseProfile(h);
  return ok;
}

mode_t ModeOf(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 07777;
}

TEST_F(Backups, MadeOncePerProcessBeforeItsFirstReplacement) {
  mode_t umaskWas = umask(0);  // the copy is private whatever the user's umask
  std::string path = Copy("LANG.INI");
  ASSERT_EQ(chmod(path.c_str(), 0600), 0);
  const std::string original = prftest::Slurp(path);

  // A write that changes nothing replaces nothing and keeps nothing.
  HINI h = PrfOpenProfile(0, path.c_str());
  ULONG size = 0;
  ASSERT_TRUE(PrfQueryProfileSize(h, "DE", "ok", &size));
  std::string same(size, '\0');
  ASSERT_TRUE(PrfQueryProfileData(h, "DE", "ok", same.data(), &size));
  ASSERT_TRUE(PrfWriteProfileData(h, "DE", "ok", same.data(), size));
  EXPECT_TRUE(Names().empty());

  ASSERT_TRUE(PrfWriteProfileData(h, "DE", "ok", "first", 5));
  ASSERT_TRUE(PrfWriteProfileData(h, "DE", "ok", "second", 6));
  PrfCloseProfile(h);
  std::vector<std::string> names = Names();
  ASSERT_EQ(names.size(), 1u) << "one backup per process";
  EXPECT_EQ(Bytes(names[0]), original);
  EXPECT_EQ(names[0].rfind("LANG.INI.", 0), 0u) << names[0];
  EXPECT_EQ(PrfBackupMadeOf(path), names[0]);
  EXPECT_EQ(PrfBackupOwnerOf(names[0], path), PrfBackupOwner::kThisProfile);
  EXPECT_EQ(ModeOf(Folder() + "/" + names[0]), 0600u);
  EXPECT_EQ(ModeOf(Folder()), 0700u);
  EXPECT_EQ(ModeOf(state_.file("talverin")), 0700u);
  if (geteuid() == 0) {
    // Another user, with every folder above the backups open to them.
    ASSERT_EQ(chmod(state_.path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(state_.file("talverin").c_str(), 0755), 0);
    std::string copy = Folder() + "/" + names[0];
    pid_t pid = fork();
    if (pid == 0) {
      if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(3);
      if (access(state_.file("talverin").c_str(), R_OK | X_OK) != 0) _exit(4);
      _exit(open(copy.c_str(), O_RDONLY) < 0 && errno == EACCES &&
                    opendir(Folder().c_str()) == nullptr
                ? 0
                : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "status " << status << ": another user reached the backup";
  }

  // The next process keeps the file as the first one left it.
  const std::string afterFirst = prftest::Slurp(path);
  ASSERT_TRUE(Write(path, "third", true));
  names = Names();
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(Bytes(names[1]), afterFirst);
  std::vector<PrfBackup> listed;
  std::string problem;
  ASSERT_TRUE(PrfBackupList(path, &listed, &problem)) << problem;
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].name, names[1]) << "newest first";
  EXPECT_EQ(listed[0].size, afterFirst.size());

  // A file a process creates is its own: no backup of it in that process.
  std::string created = dir_.file("NEW.INI");
  PrfTestReset();
  ASSERT_TRUE(Write(created, "1"));
  ASSERT_TRUE(Write(created, "2"));
  EXPECT_EQ(Names().size(), 2u);
  std::vector<PrfBackup> none;
  ASSERT_TRUE(PrfBackupList(created, &none, &problem));
  EXPECT_TRUE(none.empty());
  umask(umaskWas);
}

// Two profiles of the same name in different folders never mix, and a link
// to a profile shares the backups of the file it leads to.
TEST_F(Backups, KeptPerProfileByItsFullPath) {
  ASSERT_EQ(mkdir(dir_.file("a").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(dir_.file("b").c_str(), 0700), 0);
  std::string a = dir_.file("a/OS2.INI"), b = dir_.file("b/OS2.INI");
  ASSERT_TRUE(prftest::WriteFile(a, prftest::Slurp(tvtest::IniFixture("KR2.INI"))));
  ASSERT_TRUE(prftest::WriteFile(b, prftest::Slurp(tvtest::IniFixture("CDDB.INI"))));
  std::string link = dir_.file("link.INI");
  ASSERT_EQ(symlink(a.c_str(), link.c_str()), 0);
  ASSERT_TRUE(Write(a, "x"));
  ASSERT_TRUE(Write(b, "x"));
  std::vector<PrfBackup> la, lb, ll;
  std::string problem;
  ASSERT_TRUE(PrfBackupList(a, &la, &problem));
  ASSERT_TRUE(PrfBackupList(b, &lb, &problem));
  ASSERT_TRUE(PrfBackupList(link, &ll, &problem));
  ASSERT_EQ(la.size(), 1u);
  ASSERT_EQ(lb.size(), 1u);
  ASSERT_EQ(ll.size(), 1u);
  EXPECT_NE(la[0].name, lb[0].name);
  EXPECT_EQ(ll[0].name, la[0].name);
  EXPECT_EQ(Bytes(la[0].name), prftest::Slurp(tvtest::IniFixture("KR2.INI")));
  EXPECT_EQ(Bytes(lb[0].name), prftest::Slurp(tvtest::IniFixture("CDDB.INI")));
  EXPECT_EQ(PrfBackupOwnerOf(lb[0].name, a), PrfBackupOwner::kOtherProfile);
  EXPECT_EQ(PrfBackupOwnerOf("OS2.INI", a), PrfBackupOwner::kNotABackup);
  EXPECT_EQ(PrfBackupOwnerOf("OS2.INI.20240101T000000.000000Z.0000000g", a),
            PrfBackupOwner::kNotABackup);
}

TEST_F(Backups, RotationKeepsTheNumberAsked) {
  struct Case {
    const char* setting;  // nullptr: unset
    size_t kept;
  } cases[] = {{nullptr, 20}, {"3", 3}, {"1", 1}, {"no", 20}, {"-2", 20}, {"off", 0}, {"0", 0}};
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting ? c.setting : "unset");
    std::string path = dir_.file("R" + std::to_string(round++) + ".INI");
    if (c.setting)
      setenv("TALVERIN_BACKUPS", c.setting, 1);
    else
      unsetenv("TALVERIN_BACKUPS");
    ASSERT_TRUE(Write(path, "start", true));
    std::vector<std::string> states;
    for (int i = 0; i < 23; ++i) {
      states.push_back(prftest::Slurp(path));
      ASSERT_TRUE(Write(path, "v" + std::to_string(i), true));
    }
    std::vector<PrfBackup> listed;
    std::string problem;
    ASSERT_TRUE(PrfBackupList(path, &listed, &problem)) << problem;
    // The newest ones, in order, and the oldest (the file as it was first).
    ASSERT_EQ(listed.size(), c.kept ? c.kept + 1 : 0);
    for (size_t i = 0; i < c.kept; ++i)
      EXPECT_EQ(Bytes(listed[i].name), states[states.size() - 1 - i]) << i;
    if (c.kept) {
      EXPECT_EQ(Bytes(listed.back().name), states[0]);
    }
  }
}

// A program that saved and then restores in the same run keeps what the
// restore replaces, although its backup of the file was made already; the
// history lists what each version changed after it.
TEST_F(Backups, ARestoreAfterSavesInOneProcessKeepsWhatItReplaces) {
  std::string path = Copy("LANG.INI");
  const std::string original = prftest::Slurp(path);
  ASSERT_TRUE(Write(path, "edited"));
  const std::string edited = prftest::Slurp(path);
  ASSERT_EQ(Names().size(), 1u);

  HINI h = PrfOpenProfile(0, path.c_str());
  PrfRestoreReport report;
  ASSERT_EQ(PrfRestore(h, "original", &report), PrfRestoreResult::kRestored) << report.problem;
  PrfCloseProfile(h);
  EXPECT_EQ(prftest::Slurp(path), original);
  std::vector<std::string> names = Names();
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(report.keptAs, names[1]);
  EXPECT_EQ(Bytes(names[1]), edited);

  // Newest first: the edited version (the file now lacks its key), then
  // the original (the edit added the key).
  std::vector<PrfBackupVersion> history;
  std::string problem;
  ASSERT_TRUE(PrfBackupHistory(path, &history, &problem)) << problem;
  ASSERT_EQ(history.size(), 2u);
  for (const PrfBackupVersion& v : history) ASSERT_TRUE(v.compared) << v.problem;
  EXPECT_EQ(history[0].backup.name, names[1]);
  EXPECT_EQ(history[0].changes.keysRemoved + history[0].changes.appsRemoved, 2u);
  EXPECT_EQ(history[1].changes.appsAdded, 1u);
  EXPECT_EQ(history[1].changes.keysAdded, 1u);

  // A later save of the restored file needs no backup of its own: the
  // restored version is one already.
  ASSERT_TRUE(Write(path, "again"));
  EXPECT_EQ(Names().size(), 2u);
}

// Writes of the program's window positions alone (application TALVERIN),
// in a save or not, make no backup and remove none, in process after
// process, but for the very first of a profile (the original, the file
// before the program changed anything); real changes back up as always.
TEST_F(Backups, WindowPositionsAloneMakeNone) {
  setenv("TALVERIN_BACKUPS", "2", 1);
  std::string path = Copy("KR2.INI");
  auto position = [&](const std::string& key, bool inSave) {
    PrfTestReset();
    HINI h = PrfOpenProfile(0, path.c_str());
    if (inSave) PrfBeginSave();
    BOOL ok = PrfWriteProfileData(h, "TALVERIN", key.c_str(), "0 0 100 100", 11);
    if (inSave) ok = PrfEndSave(TRUE) && ok;
    PrfCloseProfile(h);
    return ok;
  };
  const std::string original = prftest::Slurp(path);
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(position("POS" + std::to_string(i), i % 2));
  ASSERT_EQ(Names().size(), 1u) << "window positions made more than the original";
  EXPECT_EQ(Bytes(Names()[0]), original);
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(Write(path, "v" + std::to_string(i), true));
    ASSERT_TRUE(position("MAINPOS", false));
  }
  std::vector<PrfBackup> listed;
  std::string problem;
  ASSERT_TRUE(PrfBackupList(path, &listed, &problem)) << problem;
  ASSERT_EQ(listed.size(), 3u);  // the two newest and the original
  EXPECT_EQ(Bytes(listed.back().name), original);
}

// The original is the file the user started with: the program's first
// write to a profile is, as a rule, the main window's position when it
// closes, and the edits come in later runs.
TEST_F(Backups, TheOriginalIsTheFileBeforeEvenAWindowPosition) {
  std::string path = Copy("KR2.INI");
  const std::string start = prftest::Slurp(path);
  PrfTestReset();
  HINI h = PrfOpenProfile(0, path.c_str());
  ASSERT_TRUE(PrfWriteProfileData(h, "TALVERIN", "MAINPOS", "0 0 100 100", 11));
  PrfCloseProfile(h);
  ASSERT_TRUE(Write(path, "edited", true));
  std::vector<PrfBackup> listed;
  std::string problem;
  ASSERT_TRUE(PrfBackupList(path, &listed, &problem)) << problem;
  ASSERT_FALSE(listed.empty());
  EXPECT_TRUE(Bytes(listed.back().name) == start)
      << "the original holds the window position, not the file as it was";
}

// A save whose one change replaces the whole content (as a restore or a
// load in a save would) backs up the file as it was, not the first bytes
// of the new content's arena, whether that is shorter than the file or
// longer.
TEST_F(Backups, ASaveOfOneReplacementKeepsTheFileAsItWas) {
  struct {
    const char* profile;
    const char* other;  // the new content's fixture
    size_t extra;       // bytes of a value added to it
  } cases[] = {{"LANG.INI", "KR2.INI", 0}, {"CDDB.INI", "KR2.INI", 8000}};
  for (const auto& c : cases) {
    std::string path = Copy(c.profile);
    const std::string original = prftest::Slurp(path);
    IniFile content;
    IniParseReport report;
    ASSERT_TRUE(IniParse(prftest::Slurp(Copy(c.other)), &content, &report)) << c.other;
    if (c.extra) IniSetValue(content, "Added", "Key", std::string(c.extra, 'x'));
    PrfTestReset();
    HINI h = PrfOpenProfile(0, path.c_str());
    ASSERT_TRUE(PrfBeginSave());
    ASSERT_TRUE(PrfReplaceProfileContent(h, content));
    ASSERT_TRUE(PrfEndSave(TRUE));
    PrfCloseProfile(h);
    std::string made = PrfBackupMadeOf(path);
    ASSERT_FALSE(made.empty()) << c.profile;
    EXPECT_TRUE(Bytes(made) == original) << c.profile << ": the backup is not the file as it was";
  }
}

// A backup carries the hash of its bytes in an attribute, so that telling
// whether the newest one already holds the file needs no read of it. An
// attribute that lies (the backup changed in place after it, or set by
// hand) must not make a backup pass for a file it does not hold: that
// file would then be replaced with no copy kept.
TEST_F(Backups, AHashAttributeThatLiesKeepsNoFileFromItsBackup) {
  enum How { kChangedInPlace, kSetByHand };
  struct {
    How how;
    const char* profile;
    const char* text;  // a text of a value, whose first letter's case the change turns
  } cases[] = {{kChangedInPlace, "LANG.INI", "Diaschau"}, {kSetByHand, "CDDB.INI", "uk.freedb"}};
  for (const auto& c : cases) {
    std::string path = Copy(c.profile);
    const std::string original = prftest::Slurp(path);
    ASSERT_TRUE(Write(path, "first", true));
    std::string newest = Folder() + "/" + PrfBackupMadeOf(path);
    uint64_t sum = 0;
    if (getxattr(newest.c_str(), "user.talverin.hash", &sum, sizeof sum) != sizeof sum)
      GTEST_SKIP() << "no user attributes on this file system";
    // Of the backup's size, not its bytes.
    std::string other = original;
    size_t at = other.find(c.text);
    ASSERT_NE(at, std::string::npos) << c.profile;
    other[at] ^= 0x20;
    std::string now;  // the file the next write finds
    if (c.how == kChangedInPlace) {
      // Another program puts the original back, and the backup is edited
      // in place: its attribute stays.
      ASSERT_TRUE(prftest::WriteFile(path, original));
      std::fstream edit(newest, std::ios::in | std::ios::out | std::ios::binary);
      edit.seekp(std::streamoff(at));
      edit.put(other[at]);
      ASSERT_TRUE(edit.flush());
      now = original;
    } else {
      ASSERT_TRUE(prftest::WriteFile(path, other));
      uint64_t lie = PrfHash(other);
      ASSERT_EQ(setxattr(newest.c_str(), "user.talverin.hash", &lie, sizeof lie, 0), 0);
      now = other;
    }
    ASSERT_TRUE(prftest::Slurp(newest) != now);
    ASSERT_TRUE(Write(path, "second", true)) << c.profile;
    bool kept = false;
    for (const std::string& name : Names()) kept |= Bytes(name) == now;
    EXPECT_TRUE(kept) << c.profile << ": the file before the second write is in no backup";
  }
}

// Whatever the profile's file name, its backups are listed and rotated:
// hidden (a leading dot, as copies in the making have), blanks, bytes above
// 127, one character.
TEST_F(Backups, EveryProfileNameIsListedAndRotated) {
  setenv("TALVERIN_BACKUPS", "2", 1);
  for (const char* name : {".os2.ini", "..INI", "my os2.ini", "\xC3\xA4.INI", "x"}) {
    SCOPED_TRACE(name);
    std::string path = dir_.file(name);
    ASSERT_TRUE(Write(path, "start", true));
    std::vector<std::string> states;
    for (int i = 0; i < 4; ++i) {
      states.push_back(prftest::Slurp(path));
      ASSERT_TRUE(Write(path, "v" + std::to_string(i), true));
    }
    std::vector<PrfBackup> listed;
    std::string problem;
    ASSERT_TRUE(PrfBackupList(path, &listed, &problem)) << problem;
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(Bytes(listed[0].name), states[3]);
    EXPECT_EQ(Bytes(listed[1].name), states[2]);
    EXPECT_EQ(Bytes(listed[2].name), states[0]) << "the first backup went";
    EXPECT_EQ(PrfBackupOwnerOf(listed[0].name, path), PrfBackupOwner::kThisProfile);
  }
  EXPECT_EQ(prftest::ListDir(Folder()).size(), 5 * 3u) << "older backups left behind";
}

// Each step of making a backup fails in turn (a full file system among
// them): the write is refused with its reason, the profile and the store's
// view stay as they were, and nothing passes for a backup.
TEST_F(Backups, OneThatCannotBeMadeStopsTheWrite) {
  std::string path = Copy("CDDB.INI");
  const std::string original = prftest::Slurp(path);
  ASSERT_TRUE(Write(path, "probe", true));
  const ULONG steps = PrfBackupTestStepCount();
  ASSERT_GE(steps, 8u);
  ASSERT_TRUE(prftest::WriteFile(path, original));

  for (int err : {ENOSPC, EROFS, EIO}) {
    for (ULONG n = 1; n <= steps; ++n) {
      SCOPED_TRACE("errno " + std::to_string(err) + ", failing step " + std::to_string(n));
      tvtest::RemoveTree(state_.file("talverin"));
      PrfTestReset();
      PrfBackupTestFailStep(n, err);
      PlatClearLastError();
      HINI h = PrfOpenProfile(0, path.c_str());
      EXPECT_FALSE(PrfWriteProfileData(h, "Test", "Key", "new", 3));
      PlatLastError e = PlatQueryLastError();
      EXPECT_EQ(ERRORIDERROR(e.id), PMERR_INI_WRITE_FAIL);
      EXPECT_NE(std::string(e.detail2).find("no backup could be made"), std::string::npos)
          << e.detail2;
      EXPECT_NE(std::string(e.detail2).find(strerror(err)), std::string::npos) << e.detail2;
      ULONG size = 0;
      EXPECT_FALSE(PrfQueryProfileSize(h, "Test", "Key", &size)) << "the view kept the change";
      PrfCloseProfile(h);
      EXPECT_EQ(prftest::Slurp(path), original);
      EXPECT_EQ(prftest::ListDir(dir_.path()).size(), 1u);
      EXPECT_TRUE(prftest::ListDir(Folder()).empty()) << "a backup or its temporary is left";
    }
  }
  PrfBackupTestFailStep(0, 0);
  EXPECT_TRUE(Write(path, "new", true));
  EXPECT_EQ(Names().size(), 1u);

  // No place for the folder at all; then backups switched off.
  tvtest::RemoveTree(state_.file("talverin"));
  ASSERT_TRUE(prftest::WriteFile(state_.file("talverin"), "a file"));
  const std::string before = prftest::Slurp(path);
  EXPECT_FALSE(Write(path, "newer", true));
  EXPECT_EQ(prftest::Slurp(path), before);
  setenv("TALVERIN_BACKUPS", "off", 1);
  EXPECT_TRUE(Write(path, "newer", true));
}

// The write itself fails after its backup was made (each of the store's
// steps in turn): the backup made for it goes again, so that the newest
// backup is never a copy of the file as it still is; trying again makes
// the one backup of what is there then (another program's change too).
TEST_F(Backups, AWriteThatFailsAfterItsBackupTakesItAway) {
  std::string path = Copy("LANG.INI");
  const std::string original = prftest::Slurp(path);
  const std::string other = prftest::Slurp(tvtest::IniFixture("CDDB.INI"));
  PrfTestFailStep(0);
  ASSERT_TRUE(Write(path, "probe"));
  const ULONG steps = PrfTestStepCount();
  int afterBackup = 0;
  for (ULONG n = 1; n <= steps; ++n) {
    for (bool changedBetween : {false, true}) {
      SCOPED_TRACE("failing store step " + std::to_string(n) +
                   (changedBetween ? ", file changed before the retry" : ""));
      ASSERT_TRUE(prftest::WriteFile(path, original));
      tvtest::RemoveTree(state_.file("talverin"));
      PrfTestReset();
      PrfTestFailStep(n);
      bool backupBeforeFailure = false;
      PrfTestOnStep([&](ULONG step) {
        if (step == n) backupBeforeFailure = !Names().empty();
      });
      BOOL stored = Write(path, "new");
      PrfTestOnStep(nullptr);
      PrfTestFailStep(0);
      if (stored) continue;
      afterBackup += backupBeforeFailure;
      EXPECT_TRUE(Names().empty()) << "the failed write's backup is left";
      EXPECT_EQ(prftest::Slurp(path), original);
      if (changedBetween) {
        ASSERT_TRUE(prftest::WriteFile(path, other));
      }
      ASSERT_TRUE(Write(path, "new"));
      std::vector<std::string> names = Names();
      ASSERT_EQ(names.size(), 1u);
      EXPECT_EQ(Bytes(names[0]), changedBetween ? other : original);
    }
  }
  EXPECT_GE(afterBackup, 6) << "no store step failed after the backup";
}

// A real full file system for the backups, where the test may mount one.
TEST_F(Backups, FullFileSystemStopsTheWrite) {
  std::string mnt = state_.file("mnt");
  ASSERT_EQ(mkdir(mnt.c_str(), 0700), 0);
  if (mount("talverin-bak", mnt.c_str(), "tmpfs", 0, "size=256k") != 0)
    GTEST_SKIP() << "cannot mount a file system here";
  struct Unmount {
    std::string at;
    ~Unmount() { umount2(at.c_str(), MNT_DETACH); }
  } unmount{mnt};
  setenv("XDG_STATE_HOME", mnt.c_str(), 1);
  std::string path = dir_.file("BIG.INI");
  IniFile f;
  IniSetValue(f, "Big", "a", std::string(60000, 'a'));
  IniSetValue(f, "Big", "b", std::string(60000, 'b'));
  IniSetValue(f, "Big", "c", std::string(60000, 'c'));
  std::string big;
  ASSERT_TRUE(IniSerialize(f, &big));
  ASSERT_TRUE(prftest::WriteFile(path, big));
  ASSERT_TRUE(Write(path, "first", true));  // the folders exist
  const std::string before = prftest::Slurp(path);
  struct statvfs vfs;
  ASSERT_EQ(statvfs(mnt.c_str(), &vfs), 0);
  const unsigned long freeBefore = vfs.f_bavail;
  ASSERT_LT(freeBefore * vfs.f_frsize, before.size()) << "the copy would fit";

  EXPECT_FALSE(Write(path, "second", true));
  EXPECT_NE(std::string(PlatQueryLastError().detail2).find(strerror(ENOSPC)), std::string::npos)
      << PlatQueryLastError().detail2;
  EXPECT_EQ(prftest::Slurp(path), before);
  ASSERT_EQ(statvfs(mnt.c_str(), &vfs), 0);
  EXPECT_EQ(vfs.f_bavail, freeBefore) << "the partial copy was left behind";
}

// A state folder the user may not write: the write stops. Root passes over
// permission bits, so as root the write runs as nobody.
TEST_F(Backups, ReadOnlyStateFolderStopsTheWrite) {
  std::string path = Copy("KR2.INI");
  const std::string original = prftest::Slurp(path);
  bool asNobody = geteuid() == 0;
  if (asNobody) {
    ASSERT_EQ(chown(dir_.path().c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(chown(path.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(chown(state_.path().c_str(), kNobody, kNobody), 0);
  }
  ASSERT_EQ(chmod(state_.path().c_str(), 0500), 0);
  pid_t pid = fork();
  if (pid == 0) {
    if (asNobody && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(3);
    PrfTestReset();
    PlatClearLastError();
    if (Write(path, "new")) _exit(1);
    std::string why = PlatQueryLastError().detail2;
    _exit(why.find("no backup could be made") != std::string::npos ? 0 : 2);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  chmod(state_.path().c_str(), 0700);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: stored; 2: refused for another reason; 3: no nobody";
  EXPECT_EQ(prftest::Slurp(path), original);
}

// Folders another user could have planted or opened: a link is refused
// (nothing reaches its target), a folder open to others is closed before a
// copy goes in, a folder of another user is refused.
TEST_F(Backups, FoldersOthersCouldReachAreRefusedOrClosed) {
  std::string path = Copy("KR2.INI");
  const std::string original = prftest::Slurp(path);
  tvtest::Sandbox elsewhere;
  ASSERT_EQ(mkdir(state_.file("talverin").c_str(), 0700), 0);

  struct Case {
    const char* name;
    const char* linked;  // the folder that is a link to elsewhere
  } links[] = {{"backups is a link", "talverin/backups"}, {"talverin is a link", "talverin"}};
  for (const Case& c : links) {
    SCOPED_TRACE(c.name);
    tvtest::RemoveTree(state_.file("talverin"));
    if (std::string(c.linked) == "talverin/backups") {
      ASSERT_EQ(mkdir(state_.file("talverin").c_str(), 0700), 0);
    }
    ASSERT_EQ(symlink(elsewhere.path().c_str(), state_.file(c.linked).c_str()), 0);
    EXPECT_FALSE(Write(path, "new", true));
    EXPECT_NE(std::string(PlatQueryLastError().detail2).find("symbolic link"), std::string::npos)
        << PlatQueryLastError().detail2;
    EXPECT_EQ(prftest::Slurp(path), original);
    EXPECT_TRUE(prftest::ListDir(elsewhere.path()).empty());
    std::vector<PrfBackup> listed;
    std::string problem;
    EXPECT_FALSE(PrfBackupList(path, &listed, &problem));
    unlink(state_.file(c.linked).c_str());
  }

  tvtest::RemoveTree(state_.file("talverin"));
  ASSERT_EQ(mkdir(state_.file("talverin").c_str(), 0777), 0);
  ASSERT_EQ(chmod(state_.file("talverin").c_str(), 0777), 0);
  ASSERT_EQ(mkdir(Folder().c_str(), 0755), 0);
  ASSERT_EQ(chmod(Folder().c_str(), 0755), 0);
  EXPECT_TRUE(Write(path, "new", true));
  EXPECT_EQ(ModeOf(Folder()), 0700u);
  EXPECT_EQ(ModeOf(state_.file("talverin")), 0755u);
  ASSERT_EQ(Names().size(), 1u);
  EXPECT_EQ(Bytes(Names()[0]), original);

  if (geteuid() != 0) return;  // only root can give a folder to someone else
  // A backup of someone else in the folder is none of the user's.
  std::string foreign = Folder() + "/" + Names()[0];
  ASSERT_EQ(chown(foreign.c_str(), kNobody, kNobody), 0);
  std::vector<PrfBackup> listed;
  std::string problem, bytes;
  ASSERT_TRUE(PrfBackupList(path, &listed, &problem));
  EXPECT_TRUE(listed.empty());
  EXPECT_FALSE(PrfBackupRead(Names()[0], &bytes, &problem));
  ASSERT_EQ(chown(Folder().c_str(), kNobody, kNobody), 0);
  const std::string before = prftest::Slurp(path);
  EXPECT_FALSE(Write(path, "newer", true));
  EXPECT_NE(std::string(PlatQueryLastError().detail2).find("belongs to another user"),
            std::string::npos)
      << PlatQueryLastError().detail2;
  EXPECT_EQ(prftest::Slurp(path), before);
}

// What a writer killed while it made its copy leaves is no backup, and the
// next backup of that profile clears it; another profile's is left alone.
TEST_F(Backups, CopiesInTheMakingAreNoBackups) {
  std::string path = Copy("KR2.INI");
  ASSERT_TRUE(Write(path, "a", true));
  std::vector<std::string> names = Names();
  ASSERT_EQ(names.size(), 1u);
  // LABEL.STAMP.HASH: the temporary of a copy is .LABEL.HASH.RANDOM.tmp
  std::string label = names[0].substr(0, names[0].size() - 33);
  std::string hash = names[0].substr(names[0].size() - 8);
  std::string mine = Folder() + "/." + label + "." + hash + ".0badc0de.tmp";
  std::string other = Folder() + "/." + label + ".12345678.0badc0de.tmp";
  ASSERT_TRUE(prftest::WriteFile(mine, "half a cop"));
  ASSERT_TRUE(prftest::WriteFile(other, "half a cop"));
  std::vector<PrfBackup> listed;
  std::string problem;
  ASSERT_TRUE(PrfBackupList(path, &listed, &problem));
  EXPECT_EQ(listed.size(), 1u);
  ASSERT_TRUE(Write(path, "b", true));
  EXPECT_EQ(Names().size(), 2u);
  EXPECT_NE(access(mine.c_str(), F_OK), 0) << "the killed writer's temporary is still there";
  EXPECT_EQ(access(other.c_str(), F_OK), 0) << "another profile's temporary was removed";
}

}  // namespace
