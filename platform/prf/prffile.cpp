// The profile store's file layer (see prffile.h).
//
// A write replaces the whole file: a temporary file in the same folder,
// written, flushed, renamed over the old file, then the folder flushed, so
// that the file on disk is always the old one or the new one.
//
// The lock is a write lock on the profile file itself, which only those
// who may write the profile can take, behind a lock of the user's own on
// the private backups folder. Anyone who may read the file could hold the
// write lock off with a read lock: the user's own lock keeps the user's
// writers apart past such a reader (see PrfTakeFileLock). Every write replaces
// the file's inode, so a writer that waited on the old one takes the lock
// again on the new one, which its writer locked before renaming it into
// place. A profile that does not exist yet is locked through its folder. A
// lock file would leave litter beside the user's OS/2 profiles.

#include "platform/prf/prffile.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/random.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace {

bool g_ignoreChangeTime = false;

bool PrfSameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

unsigned long g_failStep = 0;
unsigned long g_stepCount = 0;
bool g_failNextStep = false;  // the current write call fails at its first step
std::function<void(unsigned long)> g_onStep;

constexpr int kPrfLockWaitMs = 15000;

// Room for edits after a file read whole: a set of the largest value fits.
constexpr size_t kPrfEditRoom = size_t(256) * 1024;

}  // namespace

bool PrfSameIdentity(const PrfIdentity& a, const PrfIdentity& b) {
  if (a.exists != b.exists) return false;
  if (!a.exists) return true;
  return a.dev == b.dev && a.ino == b.ino && a.size == b.size && PrfSameTime(a.mtime, b.mtime) &&
         (g_ignoreChangeTime || PrfSameTime(a.ctime, b.ctime));
}

PrfIdentity PrfIdentityOf(const struct stat& st) {
  PrfIdentity id;
  id.exists = true;
  id.dev = st.st_dev;
  id.ino = st.st_ino;
  id.size = st.st_size;
  id.mtime = st.st_mtim;
  id.ctime = st.st_ctim;
  return id;
}

void PrfIgnoreChangeTime(bool on) {
  g_ignoreChangeTime = on;
}

struct timespec PrfStampNow() {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return now;
}

long long PrfNs(const struct timespec& t) {
  return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

void PrfHasher::Add(const char* p, size_t n) {
  size_ += n;
  if (carried_) {
    size_t take = n < 32 - carried_ ? n : 32 - carried_;
    memcpy(carry_ + carried_, p, take);
    carried_ += take;
    p += take;
    n -= take;
    if (carried_ < 32) return;
    Block(carry_);
    carried_ = 0;
  }
  for (; n >= 32; p += 32, n -= 32) Block(p);
  memcpy(carry_, p, n);
  carried_ = n;
}

uint64_t PrfHasher::Finish() const {
  uint64_t r = h_[0] ^ (h_[1] * 3) ^ (h_[2] * 5) ^ (h_[3] * 7) ^ (size_ * 0x9E3779B97F4A7C15ull);
  for (size_t i = 0; i < carried_; ++i) r = (r ^ (unsigned char)carry_[i]) * 0xC4CEB9FE1A85EC53ull;
  return r ^ (r >> 32);
}

void PrfHasher::Block(const char* p) {
  for (size_t lane = 0; lane < 4; ++lane) {
    uint64_t w;
    memcpy(&w, p + 8 * lane, 8);
    h_[lane] = (h_[lane] ^ w) * 0xFF51AFD7ED558CCDull;
    h_[lane] ^= h_[lane] >> 29;
  }
}

uint64_t PrfHash(std::string_view bytes) {
  PrfHasher h;
  h.Add(bytes.data(), bytes.size());
  return h.Finish();
}

// A test seam for whole processes: TALVERIN_TEST_STOP_AT_STEP=N makes the
// process stop itself (SIGSTOP) before the Nth low-level write step since
// it started, so that a test can kill it exactly there however busy the
// machine is. Stopping is all it can do.
void PrfStopAtStep() {
  static const unsigned long stopAt = [] {
    const char* v = getenv("TALVERIN_TEST_STOP_AT_STEP");
    return v ? strtoul(v, nullptr, 10) : 0UL;
  }();
  static unsigned long steps = 0;
  if (stopAt && ++steps == stopAt) raise(SIGSTOP);
}

bool PrfStep() {
  ++g_stepCount;
  PrfStopAtStep();
  if (g_onStep) g_onStep(g_stepCount);
  if (g_failNextStep) {
    g_failNextStep = false;
    errno = EIO;
    return false;
  }
  if (g_failStep && g_stepCount == g_failStep) {
    errno = EIO;
    return false;
  }
  return true;
}

void PrfStepsFailAt(unsigned long n) {
  g_failStep = n;
  g_stepCount = 0;
}

void PrfStepsFailNext(bool on) {
  g_failNextStep = on;
}

unsigned long PrfStepsTaken() {
  return g_stepCount;
}

void PrfStepsOnEach(std::function<void(unsigned long)> fn) {
  g_onStep = std::move(fn);
}

std::string PrfAbsolute(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  char cwd[PATH_MAX];
  if (!getcwd(cwd, sizeof cwd)) return path;
  return std::string(cwd) + "/" + path;
}

std::string PrfDirName(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string PrfBaseName(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool PrfReadWhole(const std::string& path, std::string* bytes, struct stat* st,
                  std::string* problem, bool* missing) {
  *missing = false;
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *missing = errno == ENOENT;
    *problem = std::string("cannot be opened: ") + strerror(errno);
    return false;
  }
  if (fstat(fd, st) != 0) {
    *problem = std::string("cannot be examined: ") + strerror(errno);
  } else if (!S_ISREG(st->st_mode)) {
    *problem = "is not a regular file";
  } else if (uint64_t(st->st_size) > 0xFFFFFFFFu) {
    *problem = "is larger than a profile can be (4 GB)";
  } else {
    // The bytes become the model's arena, to which edits append: room for
    // them now (untouched memory costs nothing), since a string grows by
    // doubling, and one new value would copy the whole profile.
    const size_t size = size_t(st->st_size);
    bytes->reserve(size + std::min<size_t>(size, kPrfEditRoom));
    bytes->resize(size);
    size_t got = 0;
    while (got < bytes->size()) {
      ssize_t n = read(fd, bytes->data() + got, bytes->size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        *problem = std::string("cannot be read: ") + strerror(errno);
        break;
      }
      if (n == 0) {
        *problem = "became shorter while it was read";
        break;
      }
      got += size_t(n);
    }
  }
  close(fd);
  return problem->empty();
}

bool PrfFileHolds(const std::string& path, const PrfIdentity& id, const std::string_view* bytes,
                  uint64_t hash) {
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool same = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
              PrfSameIdentity(PrfIdentityOf(st), id) &&
              (!bytes || bytes->size() == size_t(st.st_size));
  static std::vector<char> buf(1 << 20);
  PrfHasher h;
  size_t at = 0;
  while (same) {
    ssize_t n = read(fd, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      same = n == 0 && at == size_t(st.st_size);
      break;
    }
    if (!bytes)
      h.Add(buf.data(), size_t(n));
    else
      same =
          at + size_t(n) <= bytes->size() && memcmp(buf.data(), bytes->data() + at, size_t(n)) == 0;
    at += size_t(n);
  }
  close(fd);
  return same && (bytes || h.Finish() == hash);
}

// Creates the missing folders of path, as mkdir -p does.
bool PrfMakeFolders(const std::string& dir) {
  struct stat st;
  if (stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode) || (errno = ENOTDIR, false);
  if (errno != ENOENT) return false;
  std::string parent = PrfDirName(dir);
  if (parent != dir && !PrfMakeFolders(parent)) return false;
  if (!PrfStep()) return false;
  return mkdir(dir.c_str(), 0777) == 0 || errno == EEXIST;
}

bool PrfWriteAll(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;  // a file that takes nothing more is full
      return false;
    }
    done += size_t(n);
  }
  return true;
}

namespace {

// The names the store gives its files beside a profile: ".NAME.tv-new-" or
// ".NAME.tv-old-" and 16 random letters and digits, so that nobody can take
// them in advance. ".NAME.tv-new" and ".NAME.tv-old" were the fixed names of
// earlier versions.
constexpr size_t kPrfRandomChars = 16;

std::string PrfRandomName(const std::string& base, const char* kind) {
  static const char alphabet[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  unsigned char r[kPrfRandomChars];
  if (getrandom(r, sizeof r, 0) != ssize_t(sizeof r)) {
    // Without the kernel's generator the name is only unlikely, not
    // unguessable; the exclusive create still refuses a name taken.
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    uint64_t x = uint64_t(t.tv_nsec) ^ uint64_t(t.tv_sec) << 30 ^ uint64_t(getpid()) << 48;
    for (unsigned char& c : r) c = (unsigned char)((x = x * 6364136223846793005ull + 1) >> 56);
  }
  std::string name = "." + base + ".tv-" + kind + "-";
  for (unsigned char c : r) name.push_back(alphabet[c % 36]);
  return name;
}

bool PrfIsOurName(const std::string& entry, const std::string& base) {
  for (const char* kind : {"new", "old"}) {
    std::string prefix = "." + base + ".tv-" + kind;
    if (entry == prefix) return true;
    if (entry.size() != prefix.size() + 1 + kPrfRandomChars ||
        entry.compare(0, prefix.size(), prefix) != 0 || entry[prefix.size()] != '-')
      continue;
    bool ours = true;
    for (size_t i = prefix.size() + 1; i < entry.size(); ++i)
      ours &= (entry[i] >= '0' && entry[i] <= '9') || (entry[i] >= 'a' && entry[i] <= 'z');
    if (ours) return true;
  }
  return false;
}

// Removes what killed writes of this user left beside the profile: only
// names of the store's own pattern, only regular files this user owns (never
// a link, nor another user's file). The caller holds the lock, so no write
// in progress owns any of them.
void PrfClearLeftovers(int dirFd, const std::string& base) {
  int fd = dup(dirFd);
  if (fd < 0) return;
  DIR* d = fdopendir(fd);
  if (!d) {
    close(fd);
    return;
  }
  std::vector<std::string> gone;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (!PrfIsOurName(name, base)) continue;
    struct stat st;
    if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
        st.st_uid == geteuid())
      gone.push_back(name);
  }
  closedir(d);
  for (const std::string& name : gone) unlinkat(dirFd, name.c_str(), 0);
}

// Creates a new file of the given mode under a random name in the folder;
// -1 (errno set) on failure.
int PrfCreateExclusive(int dirFd, const std::string& base, const char* kind, mode_t mode,
                       std::string* name) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    *name = PrfRandomName(base, kind);
    int fd = openat(dirFd, name->c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// The class bits (rwx) of a mode: 2 owner, 1 group, 0 others.
mode_t PrfClass(mode_t mode, int cls) {
  return (mode >> (3 * cls)) & 7;
}

// Where an access ACL comes with the old file, the permissions of its owning
// group entry; 7 when there is none.
mode_t PrfAclGroupObj(const std::string& acl) {
  // Version 2: a 4-byte header, then 8-byte entries (tag, permissions, id).
  for (size_t at = 4; at + 8 <= acl.size(); at += 8) {
    unsigned tag = (unsigned char)acl[at] | (unsigned char)acl[at + 1] << 8;
    if (tag == 0x04) return (unsigned char)acl[at + 2] & 7;
  }
  return 7;
}

// Gives the new file (fd, this user's, private so far) what the old one had:
// owner and group where this user may, its extended attributes (its ACL
// among them), then its mode. Where the owner or the group cannot be kept,
// the mode is narrowed so that nobody gains access: the old owner and the
// members of either group get no more than the old file gave them.
bool PrfCarryOver(int fd, const std::string& target, const struct stat& old, std::string* what) {
  if (old.st_uid != geteuid() || old.st_gid != getegid()) {
    if (fchown(fd, old.st_uid, old.st_gid) != 0) {
      // Not root: the group alone, when this user is a member of it.
      if (fchown(fd, (uid_t)-1, old.st_gid) != 0) { /* the writer's own group stays */
      }
    }
  }
  struct stat now;
  if (fstat(fd, &now) != 0) {
    *what = std::string("cannot examine the new file: ") + strerror(errno);
    return false;
  }
  std::string acl;
  bool aclCarried = true;
  int oldFd = open(target.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  struct stat same;
  if (oldFd >= 0 && fstat(oldFd, &same) == 0 && same.st_ino == old.st_ino &&
      same.st_dev == old.st_dev) {
    std::vector<char> names(4096);
    ssize_t n;
    while ((n = flistxattr(oldFd, names.data(), names.size())) < 0 && errno == ERANGE)
      names.resize(names.size() * 4);
    for (ssize_t at = 0; n > 0 && at < n; at += ssize_t(strlen(names.data() + at)) + 1) {
      const char* name = names.data() + at;
      std::vector<char> value(256);
      ssize_t len;
      while ((len = fgetxattr(oldFd, name, value.data(), value.size())) < 0 && errno == ERANGE)
        value.resize(value.size() * 4);
      if (len < 0) continue;
      bool isAcl = strcmp(name, "system.posix_acl_access") == 0;
      if (isAcl) acl.assign(value.data(), size_t(len));
      if (fsetxattr(fd, name, value.data(), size_t(len), 0) == 0) continue;
      if (isAcl) {
        aclCarried = false;
      } else if (strncmp(name, "user.", 5) == 0) {
        *what = std::string("cannot give the new file the old one's attribute ") + name + ": " +
                strerror(errno);
        close(oldFd);
        return false;
      }
      // security.*, trusted.*: the system's own, set by policy or only by root.
    }
  }
  if (oldFd >= 0) close(oldFd);
  // An ACL the new file took from a default ACL of the folder would grant
  // what the old file, which has none, did not.
  if (acl.empty() && fremovexattr(fd, "system.posix_acl_access") != 0 && errno != ENODATA &&
      errno != ENOTSUP) {
    *what =
        std::string("cannot take from the new file an ACL the old one has not: ") + strerror(errno);
    return false;
  }

  mode_t mode = old.st_mode & 07777;
  mode_t u = PrfClass(mode, 2), g = PrfClass(mode, 1), o = PrfClass(mode, 0);
  // Without its ACL the group bits (the ACL's mask) would apply to the
  // owning group alone, which the ACL may have given less.
  if (!acl.empty() && !aclCarried) g &= PrfAclGroupObj(acl);
  if (now.st_uid != old.st_uid || now.st_gid != old.st_gid) {
    mode &= 0777;  // set-id bits belong to the old owner and group
    if (now.st_gid != old.st_gid) g = o = g & o;
    if (now.st_uid != old.st_uid) {
      // The writer gets what it had; the old owner falls among the others.
      u = 0;
      if (faccessat(AT_FDCWD, target.c_str(), R_OK, AT_EACCESS) == 0) u |= 4;
      if (faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) == 0) u |= 2;
      g &= PrfClass(old.st_mode, 2);
      o &= PrfClass(old.st_mode, 2);
    }
  }
  mode = (mode & 07000) | u << 6 | g << 3 | o;
  if (!PrfStep() || fchmod(fd, mode) != 0) {
    *what = std::string("cannot give the new file the old one's permissions: ") + strerror(errno);
    return false;
  }
  return true;
}

// Renames the new file tmp to target. A new profile never takes the place of
// one another program made meanwhile (a writer that went past another
// user's lock on the folder could otherwise drop it).
bool PrfRenameInto(int dirFd, const std::string& tmp, const std::string& target, bool hadOld) {
  if (!hadOld) {
    if (renameat2(dirFd, tmp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;  // else: not offered here
  }
  return renameat(dirFd, tmp.c_str(), AT_FDCWD, target.c_str()) == 0;
}

}  // namespace

bool PrfReplaceFile(const std::string& target, int dirFd, std::string_view bytes,
                    PrfIdentity* written, std::string* what, bool* stored, PrfWatch* watch) {
  *stored = false;
  const std::string dir = PrfDirName(target);
  const std::string base = PrfBaseName(target);
  PrfClearLeftovers(dirFd, base);
  struct stat old;
  bool hadOld = stat(target.c_str(), &old) == 0;

  std::string tmp, bak;
  int fd = -1;
  // The next version of a profile is its owner's alone until it has the
  // old one's owner and permissions; a new profile is as open as any new
  // file of the user's (the umask, a default ACL of the folder).
  if (PrfStep()) fd = PrfCreateExclusive(dirFd, base, "new", hadOld ? 0600 : 0666, &tmp);
  if (fd < 0) {
    *what = std::string("cannot create a temporary file in ") + dir + ": " + strerror(errno);
    return false;
  }
  bool haveBackup = false;
  auto abandon = [&](const std::string& step) {
    *what = step + ": " + strerror(errno);
    if (fd >= 0) close(fd);
    unlinkat(dirFd, tmp.c_str(), 0);
    if (haveBackup) unlinkat(dirFd, bak.c_str(), 0);
    return false;
  };
  if (hadOld) {
    std::string problem;
    if (!PrfCarryOver(fd, target, old, &problem)) {
      *what = problem;
      close(fd);
      unlinkat(dirFd, tmp.c_str(), 0);
      return false;
    }
  }
  if (!PrfStep() || !PrfWriteAll(fd, bytes)) return abandon("cannot write the new file");
  if (!PrfStep() || fsync(fd) != 0) return abandon("cannot flush the new file to disk");
  if (hadOld) {
    if (!PrfStep()) return abandon("cannot keep the old file until the new one is safe");
    for (int attempt = 0; attempt < 16 && !haveBackup; ++attempt) {
      bak = PrfRandomName(base, "old");
      if (linkat(AT_FDCWD, target.c_str(), dirFd, bak.c_str(), 0) == 0) {
        haveBackup = true;
      } else if (errno != EEXIST) {
        if (errno != EPERM && errno != EOPNOTSUPP && errno != EXDEV && errno != EMLINK)
          return abandon("cannot keep the old file until the new one is safe");
        break;
      }
    }
  }
  // Locked before it takes the profile's name, so that a writer that opens
  // it then waits until this write is done (a folder flush that fails puts
  // the old file back); the lock goes with the last close.
  struct flock l = {};
  l.l_type = F_WRLCK;
  l.l_whence = SEEK_SET;
  fcntl(fd, F_OFD_SETLK, &l);
  if (watch) watch->ExpectOwn(fd);
  if (!PrfStep() || !PrfRenameInto(dirFd, tmp, target, hadOld))
    return abandon(hadOld || errno != EEXIST
                       ? "cannot rename the new file over the old one"
                       : "another program made the profile meanwhile; nothing was written");
  // Renaming changes the file's change time: its identity comes after.
  struct stat st;
  bool examined = fstat(fd, &st) == 0;
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};
  fd = -1;
  if (!PrfStep() || fsync(dirFd) != 0) {
    int err = errno;
    if (haveBackup && renameat(dirFd, bak.c_str(), AT_FDCWD, target.c_str()) == 0) {
      fsync(dirFd);
      *what = std::string("cannot flush the folder to disk: ") + strerror(err);
      return false;
    }
    if (!hadOld) {
      unlink(target.c_str());
      fsync(dirFd);
      *what = std::string("cannot flush the folder to disk: ") + strerror(err);
      return false;
    }
    *stored = true;  // in place, but not known to be on disk
  }
  if (haveBackup) unlinkat(dirFd, bak.c_str(), 0);
  *written = examined ? PrfIdentityOf(st) : PrfIdentity{};
  return true;
}

namespace {

// Adds the names of path to the names still to walk (the next one last).
void PrfPushNames(const std::string& path, std::vector<std::string>* rest) {
  size_t end = path.size();
  while (end > 0) {
    size_t slash = path.rfind('/', end - 1);
    size_t begin = slash == std::string::npos ? 0 : slash + 1;
    if (end > begin) rest->push_back(path.substr(begin, end - begin));
    if (slash == std::string::npos) break;
    end = slash;
  }
}

}  // namespace

// Walks the path one name at a time, as the kernel does, so that every
// link met is looked at: one to the profile itself (the last name) must be
// the user's, as must one to a folder on the way unless root's (a system's
// own, such as /home on another disk).
PrfLinkCheck PrfCheckLinks(const std::string& path) {
  PrfLinkCheck c;
  if (path.empty()) return c;
  const uid_t me = geteuid();
  std::string at;  // the folder reached, links resolved; "" for the root
  if (path[0] != '/') {
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) return c;
    at = strcmp(cwd, "/") == 0 ? "" : cwd;
  }
  std::vector<std::string> rest;
  PrfPushNames(path, &rest);
  bool followed = false;  // a link has been followed
  struct stat st;
  for (int hops = 0; !rest.empty();) {
    std::string name = std::move(rest.back());
    rest.pop_back();
    if (name == ".") continue;
    if (name == "..") {
      at.resize(at.empty() ? 0 : at.rfind('/'));
      continue;
    }
    // NOLINTNEXTLINE(performance-inefficient-string-concatenation): a path's few names
    std::string next = at + "/" + name;
    if (lstat(next.c_str(), &st) != 0) {
      // Not there (yet): a profile to be made, unless a link led here.
      if (c.kind == PrfLinkCheck::kFine) {
        c.kind = PrfLinkCheck::kNowhere;
        c.err = errno;
      }
      return c;
    }
    if (!S_ISLNK(st.st_mode)) {
      at = std::move(next);
      continue;
    }
    const bool toFolder = !rest.empty();
    if (st.st_uid != me && !(toFolder && st.st_uid == 0)) {
      c.kind = PrfLinkCheck::kOtherUsersLink;
      c.link = followed || toFolder ? next : path;
      c.folder = toFolder;
      c.uid = st.st_uid;
      return c;
    }
    if (++hops > 40) {
      c.kind = PrfLinkCheck::kNowhere;
      c.err = ELOOP;
      return c;
    }
    std::vector<char> to(PATH_MAX + 1, '\0');
    ssize_t n = readlink(next.c_str(), to.data(), PATH_MAX);
    if (n <= 0) {
      c.kind = PrfLinkCheck::kNowhere;
      c.err = n < 0 ? errno : ENOENT;
      return c;
    }
    std::string target(to.data(), size_t(n));
    if (target[0] == '/') at.clear();
    PrfPushNames(target, &rest);
    followed = true;
    // A link to the profile itself: the write goes where it leads.
    if (!toFolder) c.kind = PrfLinkCheck::kFine;
  }
  if (c.kind == PrfLinkCheck::kNoLink) return c;
  c.target = at.empty() ? "/" : at;
  if (st.st_uid != me) {
    c.kind = PrfLinkCheck::kOtherUsersFile;
    c.uid = st.st_uid;
  }
  return c;
}

bool PrfWriteTarget(const std::string& path, std::string* target, std::string* problem) {
  PrfLinkCheck c = PrfCheckLinks(path);
  switch (c.kind) {
    case PrfLinkCheck::kNoLink:
      *target = path;
      return true;
    case PrfLinkCheck::kFine:
      *target = c.target;
      return true;
    case PrfLinkCheck::kNowhere:
      *problem = std::string("is a symbolic link that cannot be followed: ") + strerror(c.err);
      return false;
    case PrfLinkCheck::kOtherUsersLink:
      *problem = (c.folder         ? "is reached by way of " + c.link + ", a folder link"
                  : c.link == path ? std::string("is a symbolic link")
                                   : "is a symbolic link by way of " + c.link + ", a link") +
                 " of another user (uid " + std::to_string(c.uid) +
                 "), so nothing is written; name the file it leads to instead";
      return false;
    case PrfLinkCheck::kOtherUsersFile:
      *problem = "is a symbolic link to " + c.target + ", which belongs to another user (uid " +
                 std::to_string(c.uid) + "), so nothing is written; name that file instead";
      return false;
  }
  return false;
}

namespace {

// True when what keeps fd's write lock off is a read lock: never a
// writer's (writers take write locks on the whole file only), so no writer
// is inside its write, but a reader who may be any user who can read the
// file.
bool PrfOnlyReadLocked(int fd) {
  struct flock l = {};
  l.l_type = F_WRLCK;
  l.l_whence = SEEK_SET;
  return fcntl(fd, F_OFD_GETLK, &l) == 0 && l.l_type == F_RDLCK;
}

}  // namespace

// The user's own lock: flock on privFd, a folder no other user can open,
// so that it keeps this user's writers apart whatever others do. Taken
// once for every profile a save writes (a second flock of the same folder
// by the same process would wait for the first).
PrfLockResult PrfTakeOwnLock(int privFd, int* held, std::string* what) {
  *held = -1;
  if (!PrfStep()) {
    if (privFd >= 0) close(privFd);
    *what = std::string("cannot lock the profile: ") + strerror(errno);
    return PrfLockResult::kFailed;
  }
  for (int waited = 0; privFd >= 0; waited += 10) {
    if (flock(privFd, LOCK_EX | LOCK_NB) == 0) {
      *held = privFd;
      return PrfLockResult::kLocked;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) {
      close(privFd);  // no such lock here (a network file system): the file's alone
      return PrfLockResult::kLocked;
    }
    if (waited >= kPrfLockWaitMs) {
      close(privFd);
      *what = "another program keeps the profile locked";
      return PrfLockResult::kFailed;
    }
    usleep(10000);
  }
  return PrfLockResult::kLocked;
}

void PrfReleaseOwnLock(int held) {
  if (held >= 0) close(held);
}

// A write lock (open file description) on the file itself, which keeps
// apart the writers of all users who may write the profile. Anyone who may
// read the file can hold that off with a read lock, and anyone who may
// read the folder the folder's lock; holding the user's own lock (own), a
// writer goes on past such a reader (only writers of other users, at that
// moment, are not kept apart). A writer that waited while the file was
// replaced locks the new one. A profile that is not there yet is locked
// through its folder (dirFd) until it is. A writer that holds the lock for
// long has hung: give up rather than hang with it.
PrfLockResult PrfTakeFileLock(const std::string& target, int dirFd, bool own, int* held,
                              std::string* what) {
  *held = -1;
  for (int waited = 0;; waited += 10) {
    int fd = open(target.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      struct flock l = {};
      l.l_type = F_WRLCK;
      l.l_whence = SEEK_SET;
      int err = 0;
      if (fcntl(fd, F_OFD_SETLK, &l) != 0) {
        err = errno;
        if ((err == EAGAIN || err == EACCES) && own && PrfOnlyReadLocked(fd)) err = 0;
      }
      if (err == 0) {
        struct stat locked, now;
        if (fstat(fd, &locked) == 0 && stat(target.c_str(), &now) == 0 &&
            locked.st_dev == now.st_dev && locked.st_ino == now.st_ino) {
          *held = fd;
          return PrfLockResult::kLocked;
        }
        close(fd);  // replaced while this writer waited: lock the new file
        continue;
      }
      close(fd);
      if (err != EAGAIN && err != EACCES && err != EINTR) {
        *what = std::string("cannot lock the profile: ") + strerror(err);
        return PrfLockResult::kFailed;
      }
    } else if (errno == ENOENT) {
      // Past another user's lock on the folder, the new file still never
      // takes the place of one made meanwhile (see PrfRenameInto).
      bool locked = flock(dirFd, LOCK_EX | LOCK_NB) == 0;
      if (locked || ((errno == EWOULDBLOCK || errno == EINTR) && own)) {
        struct stat st;
        if (stat(target.c_str(), &st) != 0 && errno == ENOENT) return PrfLockResult::kLocked;
        if (locked) flock(dirFd, LOCK_UN);  // made meanwhile: lock the file
        continue;
      }
      if (errno != EWOULDBLOCK && errno != EINTR) {
        *what = "cannot lock the folder " + PrfDirName(target) + ": " + strerror(errno);
        return PrfLockResult::kFailed;
      }
    } else if (errno == EACCES || errno == EPERM || errno == EROFS) {
      *what = std::string("the file is read-only: ") + strerror(errno);
      return PrfLockResult::kReadOnly;
    } else {
      *what = std::string("cannot open the profile to lock it: ") + strerror(errno);
      return PrfLockResult::kFailed;
    }
    if (waited >= kPrfLockWaitMs) {
      *what = "another program keeps the profile locked";
      return PrfLockResult::kFailed;
    }
    usleep(10000);
  }
}

void PrfReleaseFileLock(int held, int dirFd) {
  if (held >= 0)
    close(held);
  else
    flock(dirFd, LOCK_UN);  // harmless when another user's flock let this writer by
}

namespace {

bool g_watchOn = true;

// Forks so far, counted in the child, so that a watch tells it was set up
// in another process without a system call.
unsigned g_forks = 0;

void PrfCountForks() {
  static bool registered = false;
  if (!registered) pthread_atfork(nullptr, nullptr, [] { ++g_forks; });
  registered = true;
}

// Events on the file: a change of its bytes or attributes, or of its names.
constexpr uint32_t kPrfFileEvents =
    IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF | IN_DONT_FOLLOW;
// Events on a folder of the path: its entries made, moved or removed, or
// the folder itself moved or removed.
constexpr uint32_t kPrfFolderEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                      IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW;
// The longest a watch stays quiet without the file being examined.
constexpr long long kPrfWatchQuietNs = 1000000000LL;

// File systems whose every change is made by this kernel, so that inotify
// sees it.
bool PrfLocalFileSystem(const std::string& dir) {
  struct statfs fs;
  if (statfs(dir.c_str(), &fs) != 0) return false;
  switch ((unsigned long)fs.f_type) {
    case 0xEF53:      // ext2, ext3, ext4
    case 0x58465342:  // xfs
    case 0x9123683E:  // btrfs
    case 0x01021994:  // tmpfs
    case 0x858458F6:  // ramfs
    case 0xF2F52010:  // f2fs
    case 0x2FC12FC1:  // zfs
    case 0xCA451A4E:  // bcachefs
    case 0x3153464A:  // jfs
    case 0x52654973:  // reiserfs
      return true;
  }
  return false;
}

// Closing an inotify instance waits for the kernel's grace period, some
// milliseconds each time; an instance whose watches are removed serves the
// next watch of this process instead. Plain arrays: watches of static views
// may stop during the exit.
constexpr int kPrfIdleInotifyMax = 4;
int g_idleInotify[kPrfIdleInotifyMax];
unsigned g_idleInotifyForks[kPrfIdleInotifyMax];
int g_idleInotifyCount = 0;

int PrfTakeInotify() {
  while (g_idleInotifyCount > 0) {
    --g_idleInotifyCount;
    int fd = g_idleInotify[g_idleInotifyCount];
    if (g_idleInotifyForks[g_idleInotifyCount] == g_forks) return fd;
    close(fd);  // the queue of the process that forked this one
  }
  return inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
}

// fd without its watches, its queue read empty (the removals' own events
// included; the kernel hands out watch numbers in turn, so a late event
// cannot match a watch of the next user).
void PrfGiveBackInotify(int fd, const std::vector<int>& wds) {
  for (int wd : wds)
    if (wd >= 0) inotify_rm_watch(fd, wd);
  alignas(struct inotify_event) char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR)) {
  }
  if (n < 0 && errno == EAGAIN && g_idleInotifyCount < kPrfIdleInotifyMax) {
    g_idleInotify[g_idleInotifyCount] = fd;
    g_idleInotifyForks[g_idleInotifyCount] = g_forks;
    ++g_idleInotifyCount;
  } else {
    close(fd);
  }
}

long long PrfCoarseNs() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
  return PrfNs(t);
}

}  // namespace

void PrfWatch::Enable(bool on) {
  g_watchOn = on;
}

PrfWatch::~PrfWatch() {
  Stop();
}

void PrfWatch::Stop() {
  if (fd_ >= 0 && forks_ == g_forks) {
    std::vector<int> wds = dirWds_;
    wds.push_back(fileWd_);
    if (ownWd_ != fileWd_) wds.push_back(ownWd_);
    PrfGiveBackInotify(fd_, wds);
  } else if (fd_ >= 0) {
    close(fd_);  // shared with the process that forked this one: left to it
  }
  if (mountsFd_ >= 0) close(mountsFd_);
  fd_ = mountsFd_ = -1;
  fileWd_ = -1;
  ownWd_ = -1;
  dirWds_.clear();
  names_.clear();
}

bool PrfWatch::SetUp(const std::string& path) {
  const std::string dir = PrfDirName(path);
  char real[PATH_MAX];
  struct stat st;
  if (path.empty() || path[0] != '/') {
    unusable_ = true;
    return false;
  }
  if (!realpath(dir.c_str(), real)) {
    unusable_ = errno != ENOENT;  // a folder not there yet: try again later
    return false;
  }
  if (dir != real) {
    unusable_ = true;  // named through a link, or not in canonical form
    return false;
  }
  if ((lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) || !PrfLocalFileSystem(dir)) {
    unusable_ = true;
    return false;
  }
  // The mount table tells of a mount under the path when it changes.
  PrfCountForks();
  forks_ = g_forks;
  fd_ = PrfTakeInotify();
  mountsFd_ = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
  if (fd_ < 0 || mountsFd_ < 0) {
    Stop();
    unusable_ = true;
    return false;
  }
  // "/", "/a", "/a/b" ... the folder; each watched for the next name.
  for (size_t at = 0; at != std::string::npos && at < path.size();) {
    size_t next = path.find('/', at + 1);
    std::string folder = at == 0 ? "/" : path.substr(0, at);
    std::string name = path.substr(at + 1, next == std::string::npos ? next : next - at - 1);
    int wd = inotify_add_watch(fd_, folder.c_str(), kPrfFolderEvents);
    if (wd < 0) {
      Stop();
      unusable_ = true;
      return false;
    }
    dirWds_.push_back(wd);
    names_.push_back(name);
    at = next;
  }
  fileWd_ = inotify_add_watch(fd_, path.c_str(), kPrfFileEvents);  // -1: not there yet
  if (fileWd_ < 0 && errno != ENOENT) {
    Stop();  // watches run out: a watch blind to the file would stay quiet
    unusable_ = true;
    return false;
  }
  return true;
}

void PrfWatch::Arm(const std::string& path) {
  if (!g_watchOn || unusable_) return;
  if (fd_ >= 0 && forks_ != g_forks) {
    // A child after fork shares the parent's queue: reading it would take
    // the parent's events.
    Stop();
    unusable_ = true;
    return;
  }
  if (fd_ < 0) {
    if (!SetUp(path)) return;
  } else {
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
      Stop();  // a link or something else put in the file's place
      unusable_ = true;
      return;
    }
    int wd = inotify_add_watch(fd_, path.c_str(), kPrfFileEvents);
    if (wd < 0 && errno != ENOENT) {
      Stop();  // watches run out (or worse): examine the file at every query
      unusable_ = true;
      return;
    }
    if (fileWd_ >= 0 && wd != fileWd_) inotify_rm_watch(fd_, fileWd_);
    fileWd_ = wd;
  }
  armedNs_ = PrfCoarseNs();
}

PrfWatch::News PrfWatch::Look() {
  if (!g_watchOn || fd_ < 0 || forks_ != g_forks) return kUnknown;
  bool stale = PrfCoarseNs() - armedNs_ > kPrfWatchQuietNs;
  // One poll that does not block, of the events and of the mount table at
  // once, is the cheapest look, and nearly always the answer is nothing.
  struct pollfd ready[2] = {{fd_, POLLIN, 0}, {mountsFd_, POLLPRI, 0}};
  int n = poll(ready, 2, 0);
  if (n < 0 && errno == EINTR) return kUnknown;
  if (n < 0 || (ready[0].revents & (POLLERR | POLLNVAL))) {
    Stop();
    return kUnknown;
  }
  if (ready[1].revents) {
    // A mount over a folder of the path or the file raises no event on
    // them, and the watches would go on watching what it covers.
    Stop();
    return kSomething;
  }
  if (n == 0) return stale ? kUnknown : kNothing;
  // Big enough that one read takes every event queued before it.
  alignas(struct inotify_event) static char buf[64 * 1024];
  bool quiet = true;
  for (;;) {
    ssize_t got = read(fd_, buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == EAGAIN) break;
    if (got <= 0) {
      Stop();
      return kUnknown;
    }
    for (char* p = buf; p < buf + got;) {
      const struct inotify_event* e = reinterpret_cast<const struct inotify_event*>(p);
      p += sizeof *e + e->len;
      if (e->mask & IN_Q_OVERFLOW) {
        Stop();  // events were lost: set up afresh at the next Arm
        return kSomething;
      }
      if (ownWd_ >= 0 && e->wd == ownWd_) {
        // The rename and the close are the store's own; nothing else is.
        if (e->mask & (IN_MODIFY | IN_ATTRIB)) ownChanged_ = true;
        continue;
      }
      if (e->wd == fileWd_) {
        if (e->mask & IN_IGNORED) fileWd_ = -1;
        quiet = false;
        continue;
      }
      for (size_t i = 0; i < dirWds_.size(); ++i) {
        if (e->wd != dirWds_[i]) continue;
        if (e->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
          Stop();  // a folder of the path is gone: set up afresh
          return kSomething;
        }
        if (e->len && names_[i] == e->name) quiet = false;
        break;
      }
    }
    if (size_t(got) + sizeof(struct inotify_event) + NAME_MAX + 1 <= sizeof buf) break;
  }
  return !quiet ? kSomething : stale ? kUnknown : kNothing;
}

void PrfWatch::ExpectOwn(int fd) {
  DropOwn();
  if (!g_watchOn || fd_ < 0 || forks_ != g_forks) return;
  // The new file has no name of its own worth watching: its descriptor's.
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  ownWd_ = inotify_add_watch(fd_, self.c_str(), kPrfFileEvents & ~IN_DONT_FOLLOW);
  ownChanged_ = false;
}

bool PrfWatch::OwnWriteEnded() {
  const bool watched = ownWd_ >= 0;
  Look();
  if (!watched) return false;  // only the identity can tell
  if (fd_ < 0) return true;    // the watch was lost meanwhile: not known
  const bool changed = ownChanged_;
  // The new file is the file now, watched from before its first moment
  // under the profile's name.
  if (fileWd_ >= 0 && fileWd_ != ownWd_) inotify_rm_watch(fd_, fileWd_);
  fileWd_ = ownWd_;
  ownWd_ = -1;
  return changed;
}

void PrfWatch::DropOwn() {
  if (fd_ >= 0 && ownWd_ >= 0 && ownWd_ != fileWd_) inotify_rm_watch(fd_, ownWd_);
  ownWd_ = -1;
  ownChanged_ = false;
}
