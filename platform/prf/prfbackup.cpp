// Backups of profiles before their first replacement in a process, their
// rotation, and the reading side for talverin-prf.
//
// Every file operation in the backups folder goes through a descriptor of
// the folder opened without following links and checked to be the user's,
// so that nothing another user plants (a link, a folder of their own) can
// redirect a copy of a private profile or pass for a backup.

#include "platform/prf/prfbackup.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <set>

#include "platform/prf/prffile.h"

namespace {

constexpr size_t kBackupKeepDefault = 20;
constexpr size_t kBackupKeepMax = 1000000;
constexpr size_t kBackupLabelMax = 64;
constexpr size_t kBackupStampLen = 23;            // YYYYMMDDTHHMMSS.ffffffZ
constexpr uint64_t kBackupMaxSize = 0xFFFFFFFFu;  // the largest profile

// What this process has done for one target.
struct BackupState {
  // The process has replaced the file since its old bytes went into a
  // backup, or since it created the file: later writes need none.
  bool done = false;
  bool creating = false;   // there was no file: what it holds is this process's
  bool rotated = false;    // the oldest backups beyond the number kept are gone
  std::string made;        // the backup of the old bytes
  bool madeNow = false;    // made for the write under way (not found made)
  bool mayBeFirst = true;  // no backup of the profile seen yet
};

std::mutex g_backupMutex;
std::map<std::string, BackupState> g_backupStates;
std::set<std::string> g_backupNoticed;
// Why the last PrfPrivateFolderOpen had no folder for the user's own lock.
std::string g_privateFolderProblem;

ULONG g_backupFailStep = 0;
int g_backupFailErrno = 0;
ULONG g_backupStepCount = 0;

// One low-level step of making a backup; false (errno set) where a test
// makes it fail. Steps that only read or rotate (counted unset) never fail.
bool BackupStep(bool counted = true) {
  if (!counted) return true;
  PrfStopAtStep();
  ++g_backupStepCount;
  if (g_backupFailStep && g_backupStepCount == g_backupFailStep) {
    errno = g_backupFailErrno ? g_backupFailErrno : EIO;
    return false;
  }
  return true;
}

// Tells the user once per process what was mended in their state folder.
void BackupNotice(const std::string& text) {
  if (!g_backupNoticed.insert(text).second) return;
  fprintf(stderr, "talverin: %s\n", text.c_str());
}

std::string BackupErrno(const std::string& what) {
  return what + ": " + strerror(errno);
}

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  void reset(int fd) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// How many backups to keep per profile; 0 when backups are off. A value
// that is no number keeps the default rather than fewer.
size_t BackupKeep() {
  const char* v = getenv("TALVERIN_BACKUPS");
  if (!v || !*v) return kBackupKeepDefault;
  if (strcasecmp(v, "off") == 0) return 0;
  char* end = nullptr;
  errno = 0;
  unsigned long long n = strtoull(v, &end, 10);
  if (*v < '0' || *v > '9' || *end || errno || n > kBackupKeepMax) {
    BackupNotice(std::string("TALVERIN_BACKUPS=") + v +
                 " is neither off nor a number of backups up to 1000000: keeping " +
                 std::to_string(kBackupKeepDefault));
    return kBackupKeepDefault;
  }
  return size_t(n);
}

std::string BackupHome() {
  const char* home = getenv("HOME");
  if (home && *home) return home;
  if (struct passwd* pw = getpwuid(getuid())) return pw->pw_dir ? pw->pw_dir : "";
  return "";
}

// The state folder the backups live under.
std::string BackupStateHome() {
  const char* xdg = getenv("XDG_STATE_HOME");
  if (xdg && xdg[0] == '/') return xdg;
  std::string home = BackupHome();
  return home.empty() ? "" : home + "/.local/state";
}

// Creates the missing folders of an absolute path, each 0700 as the state
// folder's own are meant to be.
bool BackupMakeFolders(const std::string& dir, bool counted = true) {
  struct stat st;
  if (stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode) || (errno = ENOTDIR, false);
  if (errno != ENOENT) return false;
  size_t slash = dir.rfind('/');
  if (slash != std::string::npos && slash > 0 && !BackupMakeFolders(dir.substr(0, slash), counted))
    return false;
  if (!BackupStep(counted)) return false;
  return mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

// Opens the folder name inside parent (created 0700 when create is set and
// it is missing) as a folder the user can trust: a real folder of theirs.
// mask lists the mode bits others must not have; they are taken away.
int BackupOpenChild(int parent, const std::string& parentPath, const char* name, bool create,
                    mode_t mask, std::string* problem, bool counted) {
  std::string path = parentPath + "/" + name;
  int fd = -1;
  if (BackupStep(create && counted))
    fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT && create) {
    if (!BackupStep(counted) || (mkdirat(parent, name, 0700) != 0 && errno != EEXIST)) {
      *problem = BackupErrno("cannot create the folder " + path);
      return -1;
    }
    if (BackupStep(counted))
      fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  }
  if (fd < 0) {
    int err = errno;
    struct stat st;
    if (fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
      *problem = path + " is a symbolic link; backups are kept only in a real folder of yours";
    } else {
      errno = err;
      // Absent and not to be made: no backups yet, which is no problem.
      *problem = err == ENOENT && !create ? "" : BackupErrno("cannot open the folder " + path);
    }
    return -1;
  }
  Fd dir(fd);
  struct stat st;
  if (fstat(fd, &st) != 0) {
    *problem = BackupErrno("cannot examine the folder " + path);
    return -1;
  }
  if (st.st_uid != geteuid()) {
    *problem = path + " belongs to another user (uid " + std::to_string(st.st_uid) +
               "); backups are kept only in a folder of yours";
    return -1;
  }
  if (st.st_mode & mask) {
    mode_t mode = st.st_mode & 07777 & ~mask;
    if (fchmod(fd, mode) != 0) {
      *problem = BackupErrno("cannot close " + path + " to other users");
      return -1;
    }
    char text[64];
    snprintf(text, sizeof text, " (mode %04o) is now %04o", unsigned(st.st_mode & 07777),
             unsigned(mode));
    BackupNotice(path + " was open to other users" + text);
  }
  return dir.release();
}

// Opens the backups folder. With create unset, a missing folder gives -1
// with *problem empty. Counted unset, no step of it fails in a test.
int BackupOpenFolder(bool create, std::string* problem, bool counted = true) {
  problem->clear();
  std::string base = BackupStateHome();
  if (base.empty()) {
    *problem = "there is no home folder to keep backups in (set XDG_STATE_HOME)";
    return -1;
  }
  if (create && !BackupMakeFolders(base, counted)) {
    *problem = BackupErrno("cannot create the folder " + base);
    return -1;
  }
  Fd top;
  if (BackupStep(create && counted))
    top.reset(open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (top.get() < 0) {
    if (errno != ENOENT || create) *problem = BackupErrno("cannot open the folder " + base);
    return -1;
  }
  Fd mid(BackupOpenChild(top.get(), base, "talverin", create, 022, problem, counted));
  if (mid.get() < 0) return -1;
  return BackupOpenChild(mid.get(), base + "/talverin", "backups", create, 077, problem, counted);
}

std::string BackupBaseName(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string BackupLabel(const std::string& profile) {
  std::string label = BackupBaseName(profile).substr(0, kBackupLabelMax);
  for (char& c : label)
    if (c < 0x21 || c > 0x7E || c == '/') c = '_';
  // A leading dot marks the copies in the making, never a backup.
  if (!label.empty() && label[0] == '.') label[0] = '_';
  return label.empty() ? "_" : label;
}

// FNV-1a over the path, folded to 32 bits.
std::string BackupHash(const std::string& profile) {
  uint64_t h = 14695981039346656037ull;
  for (unsigned char c : profile) {
    h ^= c;
    h *= 1099511628211ull;
  }
  char text[9];
  snprintf(text, sizeof text, "%08x", unsigned(uint32_t(h ^ (h >> 32))));
  return text;
}

bool BackupIsDigits(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool BackupIsHex(std::string_view s) {
  return s.size() == 8 && std::all_of(s.begin(), s.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

// The time of a stamp; false when it is no stamp.
bool BackupParseStamp(std::string_view s, struct timespec* when) {
  if (s.size() != kBackupStampLen || s[8] != 'T' || s[15] != '.' || s[22] != 'Z' ||
      !BackupIsDigits(s.substr(0, 8)) || !BackupIsDigits(s.substr(9, 6)) ||
      !BackupIsDigits(s.substr(16, 6)))
    return false;
  auto num = [&](size_t at, size_t n) { return atoi(std::string(s.substr(at, n)).c_str()); };
  struct tm tm = {};
  tm.tm_year = num(0, 4) - 1900;
  tm.tm_mon = num(4, 2) - 1;
  tm.tm_mday = num(6, 2);
  tm.tm_hour = num(9, 2);
  tm.tm_min = num(11, 2);
  tm.tm_sec = num(13, 2);
  if (tm.tm_mon < 0 || tm.tm_mon > 11 || tm.tm_mday < 1 || tm.tm_mday > 31 || tm.tm_hour > 23 ||
      tm.tm_min > 59 || tm.tm_sec > 60)
    return false;
  when->tv_sec = timegm(&tm);
  when->tv_nsec = long(num(16, 6)) * 1000;
  return true;
}

std::string BackupStamp(struct timespec when) {
  struct tm tm;
  gmtime_r(&when.tv_sec, &tm);
  char text[96];
  snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d%02d.%06ldZ", tm.tm_year + 1900, tm.tm_mon + 1,
           tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, when.tv_nsec / 1000);
  return text;
}

// Splits a backup's name; false when it is not one.
bool BackupSplitName(const std::string& name, std::string* label, std::string* stamp,
                     std::string* hash, struct timespec* when) {
  if (name.size() < 1 + 1 + kBackupStampLen + 1 + 8 || name[0] == '.') return false;
  size_t hashAt = name.size() - 8;
  size_t stampAt = hashAt - 1 - kBackupStampLen;
  if (name[hashAt - 1] != '.' || name[stampAt - 1] != '.') return false;
  *hash = name.substr(hashAt);
  *stamp = name.substr(stampAt, kBackupStampLen);
  *label = name.substr(0, stampAt - 1);
  return BackupIsHex(*hash) && BackupParseStamp(*stamp, when);
}

// The temporary names of the profile's copies in the making.
std::string BackupTempPrefix(const std::string& label, const std::string& hash) {
  return "." + label + "." + hash + ".";
}

// The profile's backups in the folder, newest first; and its temporaries,
// which a process killed while it made a copy leaves behind.
std::vector<PrfBackup> BackupScan(int dirFd, const std::string& profile,
                                  std::vector<std::string>* temps) {
  std::vector<PrfBackup> found;
  int fd = dup(dirFd);
  DIR* d = fd >= 0 ? fdopendir(fd) : nullptr;
  if (!d) {
    if (fd >= 0) close(fd);
    return found;
  }
  rewinddir(d);  // the copy shares its place with dirFd
  std::string label = BackupLabel(profile), hash = BackupHash(profile);
  std::string tempPrefix = BackupTempPrefix(label, hash);
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    std::string l, s, h;
    struct timespec when;
    bool isBackup = BackupSplitName(name, &l, &s, &h, &when) && l == label && h == hash;
    bool isTemp = temps && name.compare(0, tempPrefix.size(), tempPrefix) == 0 &&
                  name.size() == tempPrefix.size() + 12 &&
                  name.compare(name.size() - 4, 4, ".tmp") == 0;
    if (!isBackup && !isTemp) continue;
    struct stat st;
    if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != geteuid())
      continue;
    if (isTemp) {
      temps->push_back(name);
      continue;
    }
    PrfBackup b;
    b.name = name;
    b.stamp = s;
    b.time = when;
    b.size = uint64_t(st.st_size);
    found.push_back(b);
  }
  closedir(d);
  std::sort(found.begin(), found.end(),
            [](const PrfBackup& a, const PrfBackup& b) { return a.stamp > b.stamp; });
  return found;
}

// Reads a regular file whole; one larger than a profile can be (the
// format's 4 GB) is refused with EFBIG before anything is read.
bool BackupReadFd(int fd, std::string* out) {
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  if (!S_ISREG(st.st_mode)) {
    errno = EINVAL;
    return false;
  }
  if (uint64_t(st.st_size) > kBackupMaxSize) {
    errno = EFBIG;
    return false;
  }
  out->clear();
  out->reserve(size_t(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out->append(buf, size_t(n));
  }
}

// A backup carries the hash of its bytes in this attribute, where the file
// system keeps one, so that telling that it does not hold a profile's
// bytes (the common case: the profile changed since) needs no read of it.
// A match is never taken on its word: a backup edited in place keeps the
// attribute, and one that passed for a file it does not hold would leave
// that file with no copy.
constexpr char kBackupHashAttr[] = "user.talverin.hash";

// The hash of a profile's bytes, taken once for a backup's comparison and
// its attribute.
class BackupSum {
 public:
  explicit BackupSum(std::string_view bytes) : bytes_(bytes) {}
  uint64_t get() {
    if (!done_) sum_ = PrfHash(bytes_);
    done_ = true;
    return sum_;
  }

 private:
  std::string_view bytes_;
  uint64_t sum_ = 0;
  bool done_ = false;
};

// True when the backup of that name holds exactly bytes: its bytes read,
// unless its hash attribute already tells that they differ.
bool BackupHolds(int dirFd, const std::string& name, std::string_view bytes, BackupSum* sum) {
  Fd fd(openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) return false;
  uint64_t hash = 0;
  if (fgetxattr(fd.get(), kBackupHashAttr, &hash, sizeof hash) == ssize_t(sizeof hash) &&
      hash != sum->get())
    return false;
  std::string have;
  return BackupReadFd(fd.get(), &have) && have == bytes;
}

std::string BackupRandomHex() {
  unsigned char r[4] = {0, 0, 0, 0};
  if (getrandom(r, sizeof r, GRND_NONBLOCK) != sizeof r) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    uint32_t x = uint32_t(now.tv_nsec) ^ uint32_t(getpid()) << 16;
    memcpy(r, &x, sizeof r);
  }
  char text[9];
  snprintf(text, sizeof text, "%02x%02x%02x%02x", r[0], r[1], r[2], r[3]);
  return text;
}

// Writes old as a new backup of profile into the folder: a temporary file
// created exclusively, written, flushed and closed, then linked under its
// name (never over another file) and the folder flushed. False, with
// *problem, leaving no temporary and no backup of that name behind.
bool BackupWrite(int dirFd, const std::string& profile, std::string_view old, BackupSum* sum,
                 const std::vector<PrfBackup>& existing, std::string* made, std::string* problem) {
  std::string label = BackupLabel(profile), hash = BackupHash(profile);
  std::string temp;
  Fd fd;
  for (int tries = 0; tries < 100 && fd.get() < 0; ++tries) {
    temp = BackupTempPrefix(label, hash) + BackupRandomHex() + ".tmp";
    if (!BackupStep()) break;
    fd.reset(
        openat(dirFd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.get() < 0 && errno != EEXIST) break;
  }
  if (fd.get() < 0) {
    *problem = BackupErrno("cannot create a file in the backups folder");
    return false;
  }
  auto abandon = [&](const char* what) {
    *problem = BackupErrno(what);
    fd.reset(-1);
    unlinkat(dirFd, temp.c_str(), 0);
    return false;
  };
  if (!BackupStep() || !PrfWriteAll(fd.get(), old)) return abandon("cannot write the backup");
  uint64_t value = sum->get();
  fsetxattr(fd.get(), kBackupHashAttr, &value, sizeof value, 0);  // none where unsupported
  if (!BackupStep() || fsync(fd.get()) != 0) return abandon("cannot flush the backup to disk");
  int rc = BackupStep() ? close(fd.release()) : (close(fd.release()), -1);
  if (rc != 0) return abandon("cannot close the backup");

  // Names sort by time: a clock set back, or two copies within one
  // microsecond, still gives a name after the newest.
  struct timespec when;
  clock_gettime(CLOCK_REALTIME, &when);
  when.tv_nsec -= when.tv_nsec % 1000;
  if (!existing.empty()) {
    struct timespec newest = existing.front().time;
    if (when.tv_sec < newest.tv_sec ||
        (when.tv_sec == newest.tv_sec && when.tv_nsec <= newest.tv_nsec)) {
      when = newest;
      when.tv_nsec += 1000;
    }
  }
  std::string name;
  for (int tries = 0;; ++tries) {
    if (when.tv_nsec >= 1000000000) {
      when.tv_sec += 1;
      when.tv_nsec -= 1000000000;
    }
    // NOLINTNEXTLINE(performance-inefficient-string-concatenation): again only if a name is taken
    name = label + "." + BackupStamp(when) + "." + hash;
    if (!BackupStep()) return abandon("cannot name the backup");
    if (linkat(dirFd, temp.c_str(), dirFd, name.c_str(), 0) == 0) break;
    if (errno == EEXIST && tries < 100) {
      when.tv_nsec += 1000;
      continue;
    }
    // Without hard links, a rename that never replaces does the same.
    if ((errno == EPERM || errno == EOPNOTSUPP || errno == EMLINK) &&
        renameat2(dirFd, temp.c_str(), dirFd, name.c_str(), RENAME_NOREPLACE) == 0)
      break;
    return abandon("cannot name the backup");
  }
  unlinkat(dirFd, temp.c_str(), 0);
  if (!BackupStep() || fsync(dirFd) != 0) {
    *problem = BackupErrno("cannot flush the backups folder to disk");
    unlinkat(dirFd, name.c_str(), 0);
    return false;
  }
  *made = name;
  return true;
}

// Reads the profile's file as it is now; *exists false when there is none.
bool BackupReadProfile(const std::string& target, std::string* bytes, bool* exists,
                       std::string* problem) {
  *exists = false;
  Fd fd;
  if (BackupStep()) fd.reset(open(target.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0 && errno == ENOENT) return true;
  if (fd.get() < 0 || !BackupReadFd(fd.get(), bytes)) {
    *problem = BackupErrno("cannot read " + target + " to back it up");
    return false;
  }
  *exists = true;
  return true;
}

}  // namespace

// Without a backups folder (no home, a read-only one) the lock still needs
// a folder no other user can open: the user's runtime folder's, else one
// of the user's own in the temporary folder ($TMPDIR, else /tmp), made
// 0700 and refused when it is anyone else's or a link.
int PrfPrivateFolderOpen() {
  std::lock_guard<std::mutex> lock(g_backupMutex);
  g_privateFolderProblem.clear();
  std::string problem;
  int fd = BackupOpenFolder(true, &problem, false);
  if (fd >= 0) return fd;
  // The runtime folder: the setting's, else the one the system makes for
  // the user's sessions (no one else can make it), else the temporary
  // folder, where another user could take the name first.
  const char* run = getenv("XDG_RUNTIME_DIR");
  std::string uid = std::to_string(geteuid());
  std::string parent = run && run[0] == '/' ? run : "/run/user/" + uid;
  std::string name = "talverin";
  struct stat st;
  if (!(run && run[0] == '/') &&
      (stat(parent.c_str(), &st) != 0 || st.st_uid != geteuid() || (st.st_mode & 077))) {
    const char* tmp = getenv("TMPDIR");
    parent = tmp && tmp[0] == '/' ? tmp : "/tmp";
    name = "talverin-" + uid;
  }
  Fd top(open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (top.get() < 0) return -1;
  fd = BackupOpenChild(top.get(), parent, name.c_str(), true, 077, &problem, false);
  if (fd < 0) g_privateFolderProblem = parent + "/" + name + " is not safely yours";
  return fd;
}

std::string PrfPrivateFolderProblem() {
  std::lock_guard<std::mutex> lock(g_backupMutex);
  return g_privateFolderProblem;
}

std::string PrfBackupFolder() {
  std::string base = BackupStateHome();
  return base.empty() ? "" : base + "/talverin/backups";
}

std::string PrfBackupProfilePath(const std::string& path) {
  char real[PATH_MAX];
  struct stat st;
  if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
    return realpath(path.c_str(), real) ? std::string(real) : path;
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  if (!realpath(dir.c_str(), real)) return path;
  std::string d = real;
  return (d == "/" ? "" : d) + "/" + base;
}

bool PrfBackupBeforeReplace(const std::string& target, std::string_view newBytes,
                            const std::string_view* oldBytes, bool positionsOnly,
                            std::string* problem) {
  std::lock_guard<std::mutex> lock(g_backupMutex);
  auto fail = [&](const std::string& why) {
    std::string folder = PrfBackupFolder();
    *problem = "no backup could be made" + (folder.empty() ? "" : " in " + folder) + ": " + why +
               "; the profile is unchanged (TALVERIN_BACKUPS=off writes without a backup)";
    return false;
  };
  if (BackupKeep() == 0) return true;
  BackupState& state = g_backupStates[target];
  state.madeNow = false;
  if (state.done) return true;
  // Window positions alone make no backup, but for a profile with none at
  // all: the original is the file before the program changed anything.
  if (positionsOnly && !state.mayBeFirst) return true;
  if (positionsOnly) {
    std::string none;
    Fd dir(BackupOpenFolder(false, &none));
    std::vector<PrfBackup> existing;
    if (dir.get() >= 0) existing = BackupScan(dir.get(), PrfBackupProfilePath(target), nullptr);
    if (!existing.empty()) {
      state.mayBeFirst = false;
      return true;
    }
  }
  // The store's own copy of the file when it has one, else the file read.
  std::string read, why;
  bool exists = true;
  if (!oldBytes && !BackupReadProfile(target, &read, &exists, &why)) return fail(why);
  std::string_view old = oldBytes ? *oldBytes : std::string_view(read);
  state.creating = !exists;
  if (!exists || old == newBytes) return true;

  std::string profile = PrfBackupProfilePath(target);
  Fd dir(BackupOpenFolder(true, &why));
  if (dir.get() < 0) return fail(why);
  std::vector<std::string> temps;
  std::vector<PrfBackup> existing = BackupScan(dir.get(), profile, &temps);
  // Under the profile's lock no other writer of it is making a copy: what
  // is left in the making is a killed writer's.
  for (const std::string& t : temps) unlinkat(dir.get(), t.c_str(), 0);
  BackupSum sum(old);
  std::string made;
  if (!existing.empty() && existing.front().size == old.size() &&
      BackupHolds(dir.get(), existing.front().name, old, &sum)) {
    made = existing.front().name;
  } else if (!BackupWrite(dir.get(), profile, old, &sum, existing, &made, &why)) {
    return fail(why);
  } else {
    state.madeNow = true;
  }
  // Done only once the file is replaced (PrfBackupAfterReplace); a write
  // that fails takes its new backup away again (PrfBackupWriteFailed).
  state.made = made;
  return true;
}

void PrfBackupWriteFailed(const std::string& target) {
  std::lock_guard<std::mutex> lock(g_backupMutex);
  auto it = g_backupStates.find(target);
  if (it == g_backupStates.end() || it->second.done || !it->second.madeNow) return;
  std::string why;
  Fd dir(BackupOpenFolder(false, &why));
  if (dir.get() >= 0 && unlinkat(dir.get(), it->second.made.c_str(), 0) == 0) fsync(dir.get());
  it->second.made.clear();
  it->second.madeNow = false;
}

void PrfBackupAfterReplace(const std::string& target, bool positionsOnly) {
  std::lock_guard<std::mutex> lock(g_backupMutex);
  size_t keep = BackupKeep();
  if (keep == 0) return;
  auto it = g_backupStates.find(target);
  if (it == g_backupStates.end()) return;
  if (positionsOnly) {
    // Only the original, when this write made it; the next real change
    // backs up the file as it is then.
    if (it->second.madeNow) it->second.mayBeFirst = false;
    it->second.madeNow = false;
    return;
  }
  it->second.madeNow = false;
  // A file this process created holds nothing of anyone else's: its later
  // replacements need no backup.
  if (it->second.creating || !it->second.made.empty()) it->second.done = true;
  if (!it->second.done || it->second.rotated) return;
  it->second.rotated = true;
  std::string why;
  Fd dir(BackupOpenFolder(false, &why));
  if (dir.get() < 0) return;
  std::vector<PrfBackup> all = BackupScan(dir.get(), PrfBackupProfilePath(target), nullptr);
  // The oldest, the file as it was before the program first changed it,
  // stays beyond the number kept.
  bool removed = false;
  for (size_t i = keep; i + 1 < all.size(); ++i)
    removed = unlinkat(dir.get(), all[i].name.c_str(), 0) == 0 || removed;
  if (removed) fsync(dir.get());
}

void PrfBackupBeforeNextReplace(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_backupMutex);
  std::string profile = PrfBackupProfilePath(path);
  for (auto& [target, state] : g_backupStates)
    if (PrfBackupProfilePath(target) == profile) state = BackupState{};
}

std::string PrfBackupTimeText(const struct timespec& when, bool withZone) {
  struct tm tm;
  char text[64];
  localtime_r(&when.tv_sec, &tm);
  strftime(text, sizeof text, withZone ? "%Y-%m-%d %H:%M:%S %z" : "%Y-%m-%d %H:%M:%S", &tm);
  return text;
}

bool PrfBackupList(const std::string& path, std::vector<PrfBackup>* out, std::string* problem) {
  std::lock_guard<std::mutex> lock(g_backupMutex);
  out->clear();
  Fd dir(BackupOpenFolder(false, problem));
  if (dir.get() < 0) return problem->empty();
  *out = BackupScan(dir.get(), PrfBackupProfilePath(path), nullptr);
  return true;
}

PrfBackupOwner PrfBackupOwnerOf(const std::string& name, const std::string& path) {
  std::string label, stamp, hash;
  struct timespec when;
  if (!BackupSplitName(name, &label, &stamp, &hash, &when)) return PrfBackupOwner::kNotABackup;
  std::string profile = PrfBackupProfilePath(path);
  return label == BackupLabel(profile) && hash == BackupHash(profile)
             ? PrfBackupOwner::kThisProfile
             : PrfBackupOwner::kOtherProfile;
}

bool PrfBackupRead(const std::string& name, std::string* bytes, std::string* problem) {
  std::lock_guard<std::mutex> lock(g_backupMutex);
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
    *problem = "\"" + name + "\" is not the name of a backup";
    return false;
  }
  Fd dir(BackupOpenFolder(false, problem));
  if (dir.get() < 0) {
    if (problem->empty()) *problem = "there are no backups (" + PrfBackupFolder() + ")";
    return false;
  }
  std::string path = PrfBackupFolder() + "/" + name;
  Fd fd(openat(dir.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat st;
  if (fd.get() < 0 || fstat(fd.get(), &st) != 0) {
    *problem = BackupErrno(errno == ELOOP ? path + " is a symbolic link, not a backup"
                                          : "cannot open " + path);
    return false;
  }
  if (!S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
    *problem = path + " is not a backup of yours (not a regular file you own)";
    return false;
  }
  if (!BackupReadFd(fd.get(), bytes)) {
    *problem = errno == EFBIG ? path + " is larger than a profile can be (4 GB)"
                              : BackupErrno("cannot read " + path);
    return false;
  }
  return true;
}

std::string PrfBackupMadeOf(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_backupMutex);
  std::string profile = PrfBackupProfilePath(path);
  for (const auto& [target, state] : g_backupStates)
    if (!state.made.empty() && PrfBackupProfilePath(target) == profile) return state.made;
  return "";
}

void PrfBackupTestReset() {
  std::lock_guard<std::mutex> lock(g_backupMutex);
  g_backupStates.clear();
  g_backupNoticed.clear();
  g_backupFailStep = 0;
  g_backupFailErrno = 0;
  g_backupStepCount = 0;
}

void PrfBackupTestFailStep(ULONG n, int err) {
  std::lock_guard<std::mutex> lock(g_backupMutex);
  g_backupFailStep = n;
  g_backupFailErrno = err;
  g_backupStepCount = 0;
}

ULONG PrfBackupTestStepCount() {
  std::lock_guard<std::mutex> lock(g_backupMutex);
  return g_backupStepCount;
}
