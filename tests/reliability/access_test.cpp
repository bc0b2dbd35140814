// What another local user can do to a profile while the store writes it:
// read the next version before it is in place, gain access through the new
// file (mode, owner, ACL), lose access the old file gave, or block every
// write with a name planted beside the profile. Tests that need a second
// user run it as nobody and therefore need root; elsewhere they skip.

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/lasterror.h"
#include "platform/os2.h"
#include "platform/prf/prftest.h"
#include "tests/reliability/relutil.h"
#include "tests/support/sandbox.h"

using rel::Bytes;

namespace {

constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;
// A second user beside nobody, by number only: no account is needed.
constexpr uid_t kOther = 1;

bool IsRoot() {
  return geteuid() == 0;
}

// Runs fn in a child process as uid:gid (no supplementary groups) and
// returns its exit status, or -1 when the child could not become that user.
template <typename Fn>
int RunAs(uid_t uid, gid_t gid, Fn fn) {
  pid_t pid = fork();
  if (pid == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0) _exit(99);
    _exit(fn());
  }
  int status = rel::WaitFor(pid, 60000);
  if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) == 99) return -1;
  return WEXITSTATUS(status);
}

bool CanOpen(const std::string& path, uid_t uid, gid_t gid, int flags) {
  return RunAs(uid, gid, [&] {
           int fd = open(path.c_str(), flags | O_NOFOLLOW);
           return fd >= 0 ? 0 : 1;
         }) == 0;
}

// One store write in a child process as uid:gid; empty when it succeeded,
// else the store's error text.
std::string WriteAs(uid_t uid, gid_t gid, const std::string& path) {
  int fds[2];
  if (pipe(fds) != 0) return "no pipe";
  int rc = RunAs(uid, gid, [&] {
    close(fds[0]);
    // The writer's backups would go to its own state folder, which these
    // tests do not look at.
    setenv("TALVERIN_BACKUPS", "off", 1);
    PrfTestReset();
    HINI h = PrfOpenProfile(0, path.c_str());
    bool ok = h && PrfWriteProfileData(h, "New", "Key", "new value", 9);
    if (!ok) {
      PlatLastError e = PlatQueryLastError();
      ssize_t n = write(fds[1], e.detail2, strlen(e.detail2));
      (void)n;
    }
    return ok ? 0 : 1;
  });
  close(fds[1]);
  std::string why;
  char buf[512];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) why.append(buf, size_t(n));
  close(fds[0]);
  if (rc == 0) return "";
  return why.empty() ? "the child failed (" + std::to_string(rc) + ")" : why;
}

std::string Profile() {
  return rel::BuildIni(rel::MakeApps(3, 5, 60, 11));
}

// A POSIX access ACL in the kernel's extended attribute form.
struct AclEntry {
  uint16_t tag, perm;
  uint32_t id;
};
constexpr uint16_t kUserObj = 0x01, kUser = 0x02, kGroupObj = 0x04, kMask = 0x10, kOtherTag = 0x20;
constexpr uint32_t kNoId = 0xFFFFFFFFu;

Bytes Acl(const std::vector<AclEntry>& entries) {
  Bytes b;
  auto put = [&](uint64_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(char((v >> (8 * i)) & 0xFF));
  };
  put(2, 4);
  for (const AclEntry& e : entries) {
    put(e.tag, 2);
    put(e.perm, 2);
    put(e.id, 4);
  }
  return b;
}

// An extended attribute's bytes; "<none>" when the file has none of that name.
Bytes Attr(const std::string& path, const char* name) {
  char buf[4096];
  ssize_t n = lgetxattr(path.c_str(), name, buf, sizeof buf);
  return n < 0 ? Bytes("<none>") : Bytes(buf, size_t(n));
}

class OtherUsers : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);  // others may look in
    path_ = dir_.file("OS2.INI");
    setenv("XDG_STATE_HOME", state_.path().c_str(), 1);  // backups, apart from the folder
    PrfTestReset();
  }
  void TearDown() override { PrfTestReset(); }
  tvtest::Sandbox dir_;
  tvtest::Sandbox state_;
  std::string path_;
};

// The next version of a private profile is private from its first byte: at
// every step of a write, whatever lies beside the profile grants no more
// than the profile does, and (as root) user nobody can open none of it.
TEST_F(OtherUsers, NoStepOfAWriteLetsAnotherUserReadTheNewFile) {
  ASSERT_TRUE(rel::WriteFile(path_, Profile()));
  ASSERT_EQ(chmod(path_.c_str(), 0600), 0);
  mode_t saved = umask(022);
  std::vector<std::string> faults;
  int seen = 0;
  PrfTestOnStep([&](ULONG step) {
    for (const std::string& name : rel::ListDir(dir_.path())) {
      if (name == "OS2.INI") continue;
      std::string p = dir_.file(name);
      struct stat st;
      if (lstat(p.c_str(), &st) != 0) continue;
      ++seen;
      std::string where = "step " + std::to_string(step) + ", " + name;
      char mode[8];
      snprintf(mode, sizeof mode, "%04o", unsigned(st.st_mode & 07777));
      if (st.st_mode & 0077) faults.push_back(where + ": mode " + mode);
      if (IsRoot() && CanOpen(p, kNobody, kNogroup, O_RDONLY))
        faults.push_back(where + ": nobody can open it");
    }
  });
  HINI h = PrfOpenProfile(0, path_.c_str());
  ASSERT_NE(h, (HINI)0);
  EXPECT_TRUE(PrfWriteProfileData(h, "Secret", "Key", "private", 7));
  PrfCloseProfile(h);
  PrfTestOnStep(nullptr);
  umask(saved);
  EXPECT_GT(seen, 0) << "no step saw the new file: the test looks at the wrong moments";
  std::string all;
  for (const std::string& f : faults) all += "\n  " + f;
  EXPECT_TRUE(faults.empty()) << "the new file was open to others:" << all;
  struct stat st;
  ASSERT_EQ(stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// A profile with an ACL (nobody may read and write it, the owning group
// nothing) and attributes of its own keeps all of them through a write,
// and nobody keeps access.
TEST_F(OtherUsers, AclAndExtendedAttributesAreCarriedOver) {
  ASSERT_TRUE(rel::WriteFile(path_, Profile()));
  const Bytes acl = Acl({{kUserObj, 6, kNoId},
                         {kUser, 6, kNobody},
                         {kGroupObj, 0, kNoId},
                         {kMask, 6, kNoId},
                         {kOtherTag, 0, kNoId}});
  if (lsetxattr(path_.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
    GTEST_SKIP() << "no ACLs on this file system: " << strerror(errno);
  const Bytes note = "mended on OS/2 Warp 4";
  if (lsetxattr(path_.c_str(), "user.talverin.note", note.data(), note.size(), 0) != 0)
    GTEST_SKIP() << "no user attributes on this file system: " << strerror(errno);
  struct stat before;
  ASSERT_EQ(stat(path_.c_str(), &before), 0);
  const Bytes aclBefore = Attr(path_, "system.posix_acl_access");

  HINI h = PrfOpenProfile(0, path_.c_str());
  ASSERT_NE(h, (HINI)0);
  ASSERT_TRUE(PrfWriteProfileData(h, "New", "Key", "x", 1));
  PrfCloseProfile(h);

  struct stat after;
  ASSERT_EQ(stat(path_.c_str(), &after), 0);
  ASSERT_NE(after.st_ino, before.st_ino) << "the write did not replace the file";
  EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
  EXPECT_EQ(Attr(path_, "system.posix_acl_access"), aclBefore) << "the ACL was dropped";
  EXPECT_EQ(Attr(path_, "user.talverin.note"), note) << "the attribute was dropped";
  if (IsRoot()) {
    EXPECT_TRUE(CanOpen(path_, kNobody, kNogroup, O_RDWR)) << "nobody lost access";
    EXPECT_FALSE(CanOpen(path_, kOther, before.st_gid, O_RDONLY))
        << "the owning group gained access";
  }
}

// A folder whose default ACL would give nobody access to new files: the new
// version of a profile without an ACL does not take one from the folder.
TEST_F(OtherUsers, NoAclFromTheFolderForAProfileWithoutOne) {
  ASSERT_TRUE(rel::WriteFile(path_, Profile()));
  ASSERT_EQ(chmod(path_.c_str(), 0640), 0);
  const Bytes acl = Acl({{kUserObj, 7, kNoId},
                         {kUser, 6, kNobody},
                         {kGroupObj, 5, kNoId},
                         {kMask, 7, kNoId},
                         {kOtherTag, 5, kNoId}});
  if (lsetxattr(dir_.path().c_str(), "system.posix_acl_default", acl.data(), acl.size(), 0) != 0)
    GTEST_SKIP() << "no ACLs on this file system: " << strerror(errno);
  HINI h = PrfOpenProfile(0, path_.c_str());
  ASSERT_NE(h, (HINI)0);
  ASSERT_TRUE(PrfWriteProfileData(h, "New", "Key", "x", 1));
  PrfCloseProfile(h);
  EXPECT_EQ(Attr(path_, "system.posix_acl_access"), "<none>");
  struct stat st;
  ASSERT_EQ(stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  if (IsRoot()) {
    EXPECT_FALSE(CanOpen(path_, kNobody, kNogroup, O_RDONLY)) << "nobody gained access";
  }
}

// Written by a user who may not give the new file the old one's owner and
// group (nobody, through an ACL entry, on root's file): the new file belongs
// to nobody, and neither nobody's group nor anyone else gains access.
TEST_F(OtherUsers, NewFileOfAnotherOwnerGrantsNoMore) {
  if (!IsRoot()) GTEST_SKIP() << "needs root, to write as the user nobody";
  ASSERT_EQ(chown(dir_.path().c_str(), kNobody, kNogroup), 0);
  ASSERT_TRUE(rel::WriteFile(path_, Profile()));
  ASSERT_EQ(chown(path_.c_str(), 0, 0), 0);
  const Bytes acl = Acl({{kUserObj, 6, kNoId},
                         {kUser, 6, kNobody},
                         {kGroupObj, 4, kNoId},
                         {kMask, 6, kNoId},
                         {kOtherTag, 0, kNoId}});
  if (lsetxattr(path_.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
    GTEST_SKIP() << "no ACLs on this file system: " << strerror(errno);
  // Before: nobody may write, a member of nogroup (not nobody) may not read.
  ASSERT_TRUE(CanOpen(path_, kNobody, kNogroup, O_RDWR));
  ASSERT_FALSE(CanOpen(path_, kOther, kNogroup, O_RDONLY));

  std::string why = WriteAs(kNobody, kNogroup, path_);
  ASSERT_EQ(why, "");
  struct stat st;
  ASSERT_EQ(stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kNobody);
  EXPECT_TRUE(CanOpen(path_, kNobody, kNogroup, O_RDWR)) << "the writer lost access";
  EXPECT_FALSE(CanOpen(path_, kOther, kNogroup, O_RDONLY))
      << "a member of the writer's group gained access";
  EXPECT_FALSE(CanOpen(path_, kOther, kOther, O_RDONLY)) << "others gained access";
}

// In a folder shared with other users (sticky, 1777), names planted beside
// the profile by another user (links at the store's old fixed names, files
// that look like its leftovers) neither block a write nor are followed or
// removed; leftovers of a killed write of the writer's own are cleared.
TEST_F(OtherUsers, PlantedNamesDoNotBlockWrites) {
  if (!IsRoot()) GTEST_SKIP() << "needs root, to plant names as another user";
  ASSERT_EQ(chmod(dir_.path().c_str(), 01777), 0);
  ASSERT_TRUE(rel::WriteFile(path_, Profile()));
  ASSERT_EQ(chown(path_.c_str(), kNobody, kNogroup), 0);
  ASSERT_EQ(chmod(path_.c_str(), 0600), 0);
  const std::string bait = dir_.file("bait");
  ASSERT_TRUE(rel::WriteFile(bait, "the other user's file"));
  ASSERT_EQ(chown(bait.c_str(), kOther, kOther), 0);
  struct Planted {
    std::string name;
    bool link;
    uid_t owner;
    bool staysAfterWrite;
  };
  const std::vector<Planted> planted = {
      {".OS2.INI.tv-new", true, kOther, true},
      {".OS2.INI.tv-old", true, kOther, true},
      {".OS2.INI.tv-new-0123456789abcdef", true, kOther, true},
      {".OS2.INI.tv-old-0123456789abcdef", false, kOther, true},
      {".OS2.INI.tv-new-abcdefghijklmnop", true, kNobody, true},    // a link is never followed
      {".OS2.INI.tv-new-qrstuvwxyz012345", false, kNobody, false},  // a killed write's file
      {".OS2.INI.tv-old-6789abcdefghijkl", false, kNobody, false},
  };
  for (const Planted& p : planted) {
    std::string at = dir_.file(p.name);
    if (p.link)
      ASSERT_EQ(symlink(bait.c_str(), at.c_str()), 0);
    else
      ASSERT_TRUE(rel::WriteFile(at, "left behind"));
    ASSERT_EQ(lchown(at.c_str(), p.owner, p.owner), 0);
  }

  EXPECT_EQ(WriteAs(kNobody, kNogroup, path_), "");
  EXPECT_EQ(WriteAs(kNobody, kNogroup, path_), "") << "the second write";
  std::set<std::string> left;
  for (const std::string& n : rel::ListDir(dir_.path())) left.insert(n);
  for (const Planted& p : planted)
    EXPECT_EQ(left.count(p.name), p.staysAfterWrite ? 1u : 0u) << p.name;
  EXPECT_EQ(left.size(), 2 + 5u) << "the profile, the bait and what the other user planted";
  Bytes b;
  ASSERT_TRUE(rel::ReadFile(bait, &b));
  EXPECT_EQ(b, "the other user's file");
  struct stat st;
  ASSERT_EQ(lstat(bait.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kOther);
  ASSERT_EQ(rel::Run({rel::PrfTool(), path_, "get", "New", "Key"}, "", &b), 0);
  EXPECT_EQ(b, "new value");
}

}  // namespace

namespace {

// Holds locks as user uid, in a child process, on whatever it can open of
// paths (a folder: flock; a file: a read lock, all that reading allows),
// until the returned pipe is closed; -1 when the child did not start.
int HoldLocksAs(uid_t uid, const std::vector<std::string>& paths, pid_t* child) {
  int ready[2], release[2];
  if (pipe(ready) != 0 || pipe(release) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    close(ready[0]);
    close(release[1]);
    if (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0) _exit(99);
    for (const std::string& p : paths) {
      int fd = open(p.c_str(), O_RDONLY | O_NONBLOCK);
      if (fd < 0) continue;
      struct stat st;
      fstat(fd, &st);
      if (S_ISDIR(st.st_mode)) {
        flock(fd, LOCK_EX);
      } else {
        struct flock l = {};
        l.l_type = F_RDLCK;
        l.l_whence = SEEK_SET;
        fcntl(fd, F_OFD_SETLK, &l);
        flock(fd, LOCK_SH);
      }
    }
    char c = 'L';
    if (write(ready[1], &c, 1) != 1) _exit(1);
    if (read(release[0], &c, 1) < 0) _exit(1);
    _exit(0);
  }
  close(ready[1]);
  close(release[0]);
  char c = 0;
  bool started = read(ready[0], &c, 1) == 1;
  close(ready[0]);
  *child = pid;
  if (!started) {
    close(release[1]);
    return -1;
  }
  return release[1];
}

}  // namespace

// In a shared folder, another user who can read the folder but not the
// profile holds every lock it can take there: the owner's writes go on.
TEST_F(OtherUsers, AnotherUsersLocksDoNotBlockWrites) {
  if (!IsRoot()) GTEST_SKIP() << "needs root, to lock as another user";
  ASSERT_EQ(chmod(dir_.path().c_str(), 01777), 0);
  ASSERT_TRUE(rel::WriteFile(path_, Profile()));
  ASSERT_EQ(chown(path_.c_str(), kNobody, kNogroup), 0);
  ASSERT_EQ(chmod(path_.c_str(), 0600), 0);
  pid_t holder = -1;
  int release = HoldLocksAs(kOther, {dir_.path(), path_}, &holder);
  ASSERT_GE(release, 0);
  long long t0 = rel::NowUs();
  std::string why = WriteAs(kNobody, kNogroup, path_);
  long long took = rel::NowUs() - t0;
  close(release);
  rel::WaitFor(holder, 60000);
  EXPECT_EQ(why, "") << "after " << took / 1000 << " ms";
}

// Another user who may read the profile (a 0644 file, the usual umask's)
// holds every lock reading allows on it and on its folder, and so before the
// profile exists: the owner's writes neither wait for it nor fail, and two
// writers of the owner still take turns, so that none loses the other's
// keys.
TEST_F(OtherUsers, AReaderOfTheProfileBlocksNoWrite) {
  if (!IsRoot()) GTEST_SKIP() << "needs root, to lock as another user";
  ASSERT_EQ(chmod(dir_.path().c_str(), 01777), 0);
  tvtest::Sandbox writerState;
  ASSERT_EQ(chown(writerState.path().c_str(), kNobody, kNogroup), 0);
  tvtest::Sandbox runtime;
  ASSERT_EQ(chown(runtime.path().c_str(), kNobody, kNogroup), 0);
  ASSERT_EQ(chmod(runtime.path().c_str(), 0700), 0);
  // The writers' temporary folder, where their lock goes without a runtime
  // folder: the test's own, so that no other test's writers share it.
  tvtest::Sandbox tmp;
  ASSERT_EQ(chmod(tmp.path().c_str(), 01777), 0);
  const std::string tmpLock = tmp.file("talverin-" + std::to_string(kNobody));
  constexpr int kKeys = 40;
  struct Round {
    const char* name;
    bool exists;
    bool stateFolder;  // else none can be made: the runtime folder's, or /tmp's
    bool runtime;
    bool planted = false;  // the other user made /tmp's lock folder first
  } rounds[] = {
      {"a readable profile", true, true, false},
      {"a profile not made yet", false, true, false},
      {"no state folder, a runtime folder", true, false, true},
      {"no state folder, no runtime folder", true, false, false},
      {"no state folder, /tmp's lock folder planted by the reader", true, false, false, true},
  };
  for (const Round& round : rounds) {
    const bool exists = round.exists;
    SCOPED_TRACE(round.name);
    unlink(path_.c_str());
    if (round.planted) {
      rmdir(tmpLock.c_str());
      ASSERT_EQ(RunAs(kOther, kOther, [&] { return mkdir(tmpLock.c_str(), 0700) == 0 ? 0 : 1; }),
                0);
    }
    if (exists) {
      ASSERT_TRUE(rel::WriteFile(path_, Profile()));
      ASSERT_EQ(chown(path_.c_str(), kNobody, kNogroup), 0);
      ASSERT_EQ(chmod(path_.c_str(), 0644), 0);
    }
    pid_t holder = -1;
    int release = HoldLocksAs(kOther, {dir_.path(), path_}, &holder);
    ASSERT_GE(release, 0);
    // Two writers of the owner at once, each its own keys, with the
    // owner's private state folder.
    std::vector<pid_t> writers;
    for (int w = 0; w < 2; ++w) {
      pid_t pid = fork();
      if (pid == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(kNogroup) != 0 || setuid(kNobody) != 0) _exit(99);
        // A state folder that cannot be made, as under a read-only home.
        setenv("XDG_STATE_HOME", round.stateFolder ? writerState.path().c_str() : "/proc/none", 1);
        if (round.runtime)
          setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
        else
          unsetenv("XDG_RUNTIME_DIR");
        setenv("TMPDIR", tmp.path().c_str(), 1);
        setenv("TALVERIN_BACKUPS", "off", 1);
        PrfTestReset();
        HINI h = PrfOpenProfile(0, path_.c_str());
        for (int k = 0; k < kKeys; ++k) {
          std::string key = "W" + std::to_string(w) + "K" + std::to_string(k);
          if (!h || !PrfWriteProfileData(h, "New", key.c_str(), "v", 1)) {
            fprintf(stderr, "%s: %s\n", key.c_str(), PlatQueryLastError().detail2);
            rel::WriteFile(dir_.file("why" + std::to_string(w)), PlatQueryLastError().detail2);
            _exit(1);
          }
        }
        _exit(0);
      }
      writers.push_back(pid);
    }
    long long t0 = rel::NowUs();
    // Where the system made no runtime folder for the user, a lock folder
    // another user planted in /tmp is all there is: no fixed name there can
    // be kept from another user, so the writes wait for the reader, fail,
    // and say which folder and what to set (a known limit).
    struct stat run;
    const bool blocked =
        round.planted && !(stat(("/run/user/" + std::to_string(kNobody)).c_str(), &run) == 0 &&
                           run.st_uid == kNobody);
    for (int w = 0; w < int(writers.size()); ++w) {
      int status = rel::WaitFor(writers[size_t(w)], 120000);
      if (blocked) {
        EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 1);
        Bytes why;
        EXPECT_TRUE(rel::ReadFile(dir_.file("why" + std::to_string(w)), &why));
        EXPECT_NE(why.find(tmpLock + " is not safely yours: set XDG_RUNTIME_DIR"),
                  std::string::npos)
            << why;
        continue;
      }
      EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0)
          << "a writer failed after " << (rel::NowUs() - t0) / 1000 << " ms";
    }
    close(release);
    rel::WaitFor(holder, 60000);
    if (round.planted) rmdir(tmpLock.c_str());
    if (blocked) continue;
    Bytes names;
    ASSERT_EQ(rel::Run({rel::PrfTool(), path_, "list", "New"}, "", &names), 0);
    int found = 0;
    for (size_t at = 0; (at = names.find('\n', at)) != std::string::npos; ++at) ++found;
    EXPECT_EQ(found, 2 * kKeys) << "keys lost between the two writers";
  }
  rmdir(tmpLock.c_str());
}
