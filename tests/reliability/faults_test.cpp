// Writes that cannot be done: a read-only file or folder, a full file
// system, a rename that fails, and every low-level step of a write failing
// in turn. Each must return FALSE with the last error set, leave the file
// byte for byte as it was, keep the store's own view as it was, and lose
// nothing written before.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "platform/lasterror.h"
#include "platform/os2.h"
#include "platform/prf/prftest.h"
#include "tests/reliability/relutil.h"
#include "tests/support/sandbox.h"

using rel::Bytes;

namespace {

constexpr uid_t kNobody = 65534;

// A profile with a few applications and one key written through the store
// before the fault, which must survive it.
struct Profile {
  std::string path;
  Bytes bytes;  // the file after the earlier write
};

Profile MakeProfile(const std::string& path, size_t valueSize = 100) {
  Profile p{path, {}};
  EXPECT_TRUE(rel::WriteFile(path, rel::BuildIni(rel::MakeApps(4, 8, valueSize, 3))));
  HINI h = PrfOpenProfile(0, path.c_str());
  EXPECT_NE(h, (HINI)0);
  EXPECT_TRUE(PrfWriteProfileData(h, "Earlier", "Kept", "earlier", 7));
  PrfCloseProfile(h);
  EXPECT_TRUE(rel::ReadFile(path, &p.bytes));
  return p;
}

// What a refused write must look like from the caller's side.
enum Outcome {
  kRefused = 0,      // FALSE, last error set, store view unchanged, earlier key readable
  kStored = 1,       // TRUE: the write went through
  kNoLastError = 2,  // FALSE but no last error
  kViewChanged = 3,  // FALSE, yet the store reports the new value or lost the earlier one
  kOpenFailed = 4,
  kChildFailed = 5,
};

Outcome TryWrite(const std::string& path) {
  HINI h = PrfOpenProfile(0, path.c_str());
  if (!h) return kOpenFailed;
  PlatClearLastError();
  BOOL ok = PrfWriteProfileData(h, "New", "Key", "new value", 9);
  PlatLastError err = PlatQueryLastError();
  Outcome out = kRefused;
  if (ok) {
    out = kStored;
  } else if (err.id == 0 || std::strstr(err.detail1, "PrfWriteProfileData") == nullptr) {
    out = kNoLastError;
  } else {
    ULONG size = 0;
    char buf[16] = {0};
    ULONG len = sizeof buf;
    if (PrfQueryProfileSize(h, "New", "Key", &size) ||
        !PrfQueryProfileData(h, "Earlier", "Kept", buf, &len) ||
        std::memcmp(buf, "earlier", 7) != 0)
      out = kViewChanged;
  }
  PrfCloseProfile(h);
  return out;
}

// TryWrite in a child process, as the user nobody when asUser is set (root
// passes over permission bits, a user does not).
Outcome TryWriteInChild(const std::string& path, bool asNobody) {
  pid_t pid = fork();
  if (pid == 0) {
    if (asNobody && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(kChildFailed);
    _exit(TryWrite(path));
  }
  int status = rel::WaitFor(pid, 60000);
  return status != -1 && WIFEXITED(status) ? static_cast<Outcome>(WEXITSTATUS(status))
                                           : kChildFailed;
}

const char* Name(Outcome o) {
  static const char* names[] = {
      "refused",     "stored",      "FALSE without last error", "store view changed",
      "open failed", "child failed"};
  return names[o];
}

// Equal bytes, or where the first difference is (profiles are too large
// to print).
::testing::AssertionResult SameBytes(const Bytes& got, const Bytes& want) {
  if (got == want) return ::testing::AssertionSuccess();
  size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
  return ::testing::AssertionFailure() << got.size() << " bytes instead of " << want.size()
                                       << ", first difference at offset " << i;
}

// The file is byte for byte the one before the refused write.
void ExpectUnchanged(const Profile& p) {
  Bytes now;
  ASSERT_TRUE(rel::ReadFile(p.path, &now));
  EXPECT_TRUE(SameBytes(now, p.bytes)) << "the refused write changed the file";
}

class Faults : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("XDG_STATE_HOME", state_.path().c_str(), 1);
    PrfTestReset();
  }
  void TearDown() override {
    PrfTestFailStep(0);
    PrfTestFailWriteCall(0);
    PrfTestReset();
  }
  // Makes the profile's folder and the backups nobody's, for a write as
  // nobody.
  void GiveToNobody(const std::string& profile) {
    ASSERT_EQ(chown(dir_.path().c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(chown(profile.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(chown(state_.path().c_str(), kNobody, kNobody), 0);
  }
  tvtest::Sandbox dir_;
  tvtest::Sandbox state_;  // backups, apart from the profile's folder
};

// A read-only profile is never written, whoever asks: the store must not
// replace it by a rename beside it, which the folder would allow.
TEST_F(Faults, ReadOnlyFileIsNotWritten) {
  Profile p = MakeProfile(dir_.file("OS2.INI"));
  ASSERT_EQ(chmod(p.path.c_str(), 0444), 0);
  Outcome o = TryWriteInChild(p.path, false);
  EXPECT_EQ(o, kRefused) << Name(o);
  ExpectUnchanged(p);
  if (geteuid() == 0) {
    // The same file and folder as a plain user, from the same start.
    ASSERT_TRUE(rel::WriteFile(p.path, p.bytes));
    GiveToNobody(p.path);
    o = TryWriteInChild(p.path, true);
    EXPECT_EQ(o, kRefused) << "as nobody: " << Name(o);
    ExpectUnchanged(p);
  }
  struct stat st;
  ASSERT_EQ(stat(p.path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0444u) << "the file's permissions changed";
}

// A folder the user may not write: no temporary file can be made there,
// and the store must not fall back to writing the file in place.
TEST_F(Faults, ReadOnlyFolderRefusesTheWrite) {
  Profile p = MakeProfile(dir_.file("OS2.INI"));
  bool asNobody = geteuid() == 0;
  if (asNobody) GiveToNobody(p.path);
  ASSERT_EQ(chmod(dir_.path().c_str(), 0555), 0);
  Outcome o = TryWriteInChild(p.path, asNobody);
  chmod(dir_.path().c_str(), 0755);
  EXPECT_EQ(o, kRefused) << Name(o);
  ExpectUnchanged(p);
  EXPECT_EQ(rel::ListDir(dir_.path()).size(), 1u);
}

// An immutable file (a real failing rename, even for root) where the file
// system supports the flag.
TEST_F(Faults, RenameOverImmutableFileFails) {
  Profile p = MakeProfile(dir_.file("OS2.INI"));
  int fd = open(p.path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  int flags = 0;
  if (ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
    close(fd);
    GTEST_SKIP() << "no file flags on this file system";
  }
  int immutable = flags | FS_IMMUTABLE_FL;
  if (ioctl(fd, FS_IOC_SETFLAGS, &immutable) != 0) {
    close(fd);
    GTEST_SKIP() << "cannot set the immutable flag here (needs CAP_LINUX_IMMUTABLE)";
  }
  Outcome o = TryWriteInChild(p.path, false);
  ioctl(fd, FS_IOC_SETFLAGS, &flags);
  close(fd);
  EXPECT_EQ(o, kRefused) << Name(o);
  ExpectUnchanged(p);
  std::vector<std::string> left = rel::ListDir(dir_.path());
  EXPECT_EQ(left.size(), 1u) << "the failed write left " << left.size() - 1
                             << " files beside the profile";
}

// A small file system of its own, where the test may mount one.
class MountedFaults : public Faults {
 protected:
  void SetUp() override {
    Faults::SetUp();
    mnt_ = dir_.file("mnt");
    ASSERT_EQ(mkdir(mnt_.c_str(), 0755), 0);
  }
  void TearDown() override {
    if (mounted_) umount2(mnt_.c_str(), MNT_DETACH);
    Faults::TearDown();
  }
  bool Mount(const char* options) {
    mounted_ = mount("talverin-rel", mnt_.c_str(), "tmpfs", 0, options) == 0;
    return mounted_;
  }
  std::string mnt_;
  bool mounted_ = false;
};

TEST_F(MountedFaults, ReadOnlyFileSystemRefusesTheWrite) {
  if (!Mount("size=4m")) GTEST_SKIP() << "cannot mount a file system here";
  Profile p = MakeProfile(mnt_ + "/OS2.INI");
  ASSERT_EQ(mount("talverin-rel", mnt_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=4m"), 0);
  Outcome o = TryWriteInChild(p.path, false);
  EXPECT_EQ(o, kRefused) << Name(o);
  ExpectUnchanged(p);
}

// The new file does not fit: the write fails part way, the old file stays,
// the partial temporary file goes (the space comes back), and once there is
// room the next write keeps everything.
TEST_F(MountedFaults, FullFileSystemRefusesTheWriteAndFreesItsSpace) {
  if (!Mount("size=2m")) GTEST_SKIP() << "cannot mount a file system here";
  Profile p = MakeProfile(mnt_ + "/OS2.INI", 20000);  // about 640 KB
  ASSERT_GT(p.bytes.size(), 600000u);
  // Leave about half the profile's size free.
  struct statvfs vfs;
  ASSERT_EQ(statvfs(mnt_.c_str(), &vfs), 0);
  size_t freeBytes = vfs.f_bavail * vfs.f_frsize;
  ASSERT_GT(freeBytes, p.bytes.size());
  const std::string filler = mnt_ + "/filler";
  ASSERT_TRUE(rel::WriteFile(filler, Bytes(freeBytes - p.bytes.size() / 2, 'x')));
  ASSERT_EQ(statvfs(mnt_.c_str(), &vfs), 0);
  const unsigned long freeBefore = vfs.f_bavail;

  Outcome o = TryWriteInChild(p.path, false);
  EXPECT_EQ(o, kRefused) << Name(o);
  ExpectUnchanged(p);
  ASSERT_EQ(statvfs(mnt_.c_str(), &vfs), 0);
  EXPECT_EQ(vfs.f_bavail, freeBefore) << "the failed write left its partial file behind";
  EXPECT_EQ(rel::ListDir(mnt_).size(), 2u);

  ASSERT_EQ(unlink(filler.c_str()), 0);
  EXPECT_EQ(TryWriteInChild(p.path, false), kStored);
  HINI h = PrfOpenProfile(0, p.path.c_str());
  char buf[16] = {0};
  ULONG len = sizeof buf;
  EXPECT_TRUE(PrfQueryProfileData(h, "Earlier", "Kept", buf, &len));
  EXPECT_EQ(std::string(buf, len), "earlier");
  len = sizeof buf;
  EXPECT_TRUE(PrfQueryProfileData(h, "New", "Key", buf, &len));
  EXPECT_EQ(std::string(buf, len), "new value");
  PrfCloseProfile(h);
}

// Every low-level step of a write (create, write, flush, rename, folder
// flush...) fails in turn. A write reported as refused left the file and
// the store's view as they were; one reported as stored (a failure after
// the rename, which already put the new file in place) left exactly the
// new file. The create, write and rename steps are always refused. The
// same store writes again once the fault is gone.
TEST_F(Faults, EachFailingStepLeavesTheProfileAsItWas) {
  Profile p = MakeProfile(dir_.file("OS2.INI"));
  // How many steps one write takes, and the file it gives.
  const std::string probe = dir_.file("probe.INI");
  ASSERT_TRUE(rel::WriteFile(probe, p.bytes));
  PrfTestFailStep(0);
  HINI hp = PrfOpenProfile(0, probe.c_str());
  ASSERT_TRUE(PrfWriteProfileData(hp, "New", "Key", "new value", 9));
  PrfCloseProfile(hp);
  const ULONG steps = PrfTestStepCount();
  ASSERT_GE(steps, 3u) << "a write should take at least create, write and rename";
  Bytes written;
  ASSERT_TRUE(rel::ReadFile(probe, &written));
  unlink(probe.c_str());

  ULONG refused = 0;
  for (ULONG n = 1; n <= steps; ++n) {
    SCOPED_TRACE("failing step " + std::to_string(n) + " of " + std::to_string(steps));
    PrfTestFailStep(n);
    Outcome o = TryWrite(p.path);
    PrfTestFailStep(0);
    Bytes now;
    ASSERT_TRUE(rel::ReadFile(p.path, &now));
    if (o == kStored) {
      EXPECT_TRUE(SameBytes(now, written)) << "reported stored, but the file is not the new one";
      ASSERT_TRUE(rel::WriteFile(p.path, p.bytes));  // back to the old file for the next step
    } else {
      ++refused;
      EXPECT_EQ(o, kRefused) << Name(o);
      EXPECT_TRUE(SameBytes(now, p.bytes)) << "the refused write changed the file";
    }
    EXPECT_EQ(rel::ListDir(dir_.path()).size(), 1u) << "files left beside the profile";
  }
  EXPECT_GE(refused, 3u);
  EXPECT_EQ(TryWrite(p.path), kStored);
}

TEST_F(Faults, FailingWriteCallLeavesTheProfileAsItWas) {
  Profile p = MakeProfile(dir_.file("OS2.INI"));
  PrfTestFailWriteCall(1);
  Outcome o = TryWrite(p.path);
  EXPECT_EQ(o, kRefused) << Name(o);
  ExpectUnchanged(p);
  EXPECT_EQ(TryWrite(p.path), kStored);
}

}  // namespace
