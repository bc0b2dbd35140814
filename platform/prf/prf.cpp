// The profile store: PM's profile calls over binary OS/2 INI files on disk.
//
// Each profile is kept parsed in memory and read again whenever the file on
// disk is not the one read last (device, inode, size, modification time to
// the nanosecond), before a query (a data query right after the size query
// of the same value answers from the version that size came from) and,
// under the lock, before a write. Lookups go through a hash index of the
// parsed model, rebuilt lazily after the model changes. A write is
// read-modify-write of the whole file: lock, re-read if changed, apply the
// one change, write a temporary file in the same folder, flush it, rename it
// over the old file, flush the folder.
//
// The lock is flock on the profile's folder. The file itself cannot carry
// it, since every write replaces its inode (a process waiting on the old
// inode would then write over the newer file), and a lock file would leave
// litter beside the user's OS/2 profiles; the folder outlives every rename.

#include "prf.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "lasterror.h"
#include "prf/inifile.h"
#include "prf/prfbackup.h"
#include "prf/prfpaths.h"
#include "prf/prfstore.h"
#include "prf/prftest.h"

namespace {

struct PrfIdentity {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  struct timespec mtime = {0, 0};
};

bool PrfSameIdentity(const PrfIdentity& a, const PrfIdentity& b) {
  if (a.exists != b.exists) return false;
  if (!a.exists) return true;
  return a.dev == b.dev && a.ino == b.ino && a.size == b.size && a.mtime.tv_sec == b.mtime.tv_sec &&
         a.mtime.tv_nsec == b.mtime.tv_nsec;
}

PrfIdentity PrfIdentityOf(const struct stat& st) {
  PrfIdentity id;
  id.exists = true;
  id.dev = st.st_dev;
  id.ino = st.st_ino;
  id.size = st.st_size;
  id.mtime = st.st_mtim;
  return id;
}

// One profile as the store sees it.
struct PrfView {
  std::string path;  // absolute
  // The setting that named the file (USER_INI, SYSTEM_INI), empty for the
  // data folder's own profiles and PrfOpenProfile's. A named file that does
  // not exist is a mistyped setting: refused, never created.
  std::string setting;
  bool loaded = false;
  PrfIdentity id;
  IniFile file;
  // Lookups in file; reset whenever file changes.
  IniIndex index;
  // Set when the file on disk does not parse or cannot be read; the text
  // names the file and what is wrong.
  USHORT failCode = 0;
  std::string failText;
  // Sticky for the run: once seen, a file that could not be written back
  // exactly is never written.
  bool readOnly = false;
  std::string readOnlyText;
};

std::recursive_mutex g_mutex;
std::unique_ptr<PrfView> g_user;
std::unique_ptr<PrfView> g_system;
std::map<HINI, std::unique_ptr<PrfView>> g_opened;
HINI g_nextHandle = 1;

constexpr int kPrfLockWaitMs = 15000;

// The size query last answered, so that the data query that follows it
// answers from the same version of the file (see PrfQueryProfileData).
struct PrfSized {
  bool valid = false;
  HINI hini = 0;
  bool appNull = false, keyNull = false;
  std::string app, key;  // kept, not freed, so that setting them allocates once
  struct timespec when = {0, 0};
};
PrfSized g_sized;
constexpr long kPrfSizedNs = 50 * 1000 * 1000;

ULONG g_failStep = 0;
ULONG g_stepCount = 0;
ULONG g_failCall = 0;
bool g_failNextStep = false;  // the current write call fails at its first step

void PrfError(USHORT sev, USHORT code, const char* call, const std::string& text) {
  PlatSetLastError(sev, code, call, text.c_str());
}

// One low-level step of a write; false (errno set) where a test makes it fail.
bool PrfStep() {
  ++g_stepCount;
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

std::string PrfEnvPath(const char* var, const char* fallback) {
  const char* v = getenv(var);
  if (v && *v) return PrfAbsolute(v);
  return PrfDataFolder() + "/" + fallback;
}

// Reads the whole file into the view. A missing file is an empty profile; a
// file that cannot be read whole or does not parse leaves the view failed
// (failCode and failText), so that nothing is written over it.
void PrfLoad(PrfView& v) {
  IniIndexReset(v.index);
  v.loaded = true;
  v.failCode = 0;
  v.failText.clear();
  int fd = open(v.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) {
      v.id = PrfIdentity{};
      v.file = IniFile{};
      if (!v.setting.empty()) {
        v.failCode = PMERR_INVALID_INI_FILE;
        v.failText = v.path + ": no such file (named by " + v.setting + ")";
      }
      return;
    }
    v.failCode = PMERR_INVALID_INI_FILE;
    v.failText = v.path + ": cannot be opened: " + strerror(errno);
    v.id = PrfIdentity{};
    return;
  }
  struct stat st;
  std::string bytes;
  std::string problem;
  if (fstat(fd, &st) != 0) {
    problem = std::string("cannot be examined: ") + strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    problem = "is not a regular file";
  } else if (uint64_t(st.st_size) > 0xFFFFFFFFu) {
    problem = "is larger than a profile can be (4 GB)";
  } else {
    bytes.resize(size_t(st.st_size));
    size_t got = 0;
    while (got < bytes.size()) {
      ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        problem = std::string("cannot be read: ") + strerror(errno);
        break;
      }
      if (n == 0) {
        problem = "became shorter while it was read";
        break;
      }
      got += size_t(n);
    }
  }
  close(fd);
  if (!problem.empty()) {
    v.failCode = PMERR_INVALID_INI_FILE;
    v.failText = v.path + ": " + problem;
    v.id = PrfIdentity{};
    return;
  }
  v.id = PrfIdentityOf(st);
  IniFile parsed;
  IniParseReport report;
  if (!IniParse(std::move(bytes), &parsed, &report)) {
    v.failCode = PMERR_INI_FILE_CORRUPT;
    v.failText = v.path + ": not a valid profile: " + report.error;
    v.file = IniFile{};
    return;
  }
  v.file = std::move(parsed);
  if (!report.writable && !v.readOnly) {
    v.readOnly = true;
    v.readOnlyText = v.path + ": read-only: " + report.readOnlyReason;
  }
}

// Brings the view up to the file on disk. False, last error set, when the
// file cannot be used.
bool PrfRefresh(PrfView& v, const char* call) {
  struct stat st;
  PrfIdentity now;
  if (stat(v.path.c_str(), &st) == 0) {
    now = PrfIdentityOf(st);
  } else if (errno != ENOENT) {
    PrfError(SEVERITY_ERROR, PMERR_INVALID_INI_FILE, call,
             v.path + ": cannot be examined: " + strerror(errno));
    return false;
  }
  if (!v.loaded || v.failCode == PMERR_INVALID_INI_FILE || !PrfSameIdentity(now, v.id)) PrfLoad(v);
  if (v.failCode) {
    PrfError(SEVERITY_ERROR, v.failCode, call, v.failText);
    return false;
  }
  return true;
}

PrfView* PrfBind(std::unique_ptr<PrfView>& slot, const char* var, const char* fallback) {
  if (!slot) {
    slot = std::make_unique<PrfView>();
    slot->path = PrfEnvPath(var, fallback);
    const char* named = getenv(var);
    if (named && *named) slot->setting = var;
  }
  return slot.get();
}

// False, last error set, when a write must not go ahead because the file
// named by a setting is missing: checked before the write makes folders or
// files, so that a mistyped path is left as it is.
bool PrfNamedFileExists(PrfView& v, const char* call) {
  if (v.setting.empty()) return true;
  struct stat st;
  if (stat(v.path.c_str(), &st) == 0 || errno != ENOENT) return true;
  PrfError(SEVERITY_ERROR, PMERR_INVALID_INI_FILE, call,
           v.path + ": no such file (named by " + v.setting + ")");
  return false;
}

PrfView* PrfLookup(HINI hini, const char* call) {
  if (hini == HINI_USERPROFILE) return PrfBind(g_user, "USER_INI", "OS2.INI");
  if (hini == HINI_SYSTEMPROFILE) return PrfBind(g_system, "SYSTEM_INI", "OS2SYS.INI");
  auto it = g_opened.find(hini);
  if (it != g_opened.end()) return it->second.get();
  PrfError(SEVERITY_ERROR, PMERR_INVALID_INI_FILE_HANDLE, call, "no profile has this handle");
  return nullptr;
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

bool PrfWriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    done += size_t(n);
  }
  return true;
}

// Writes bytes as the new content of target: temporary file in the same
// folder, flush, rename over target, flush the folder. False, with *what
// naming the step that failed, when the file on disk is still the old one.
//
// The folder must be locked: the temporary and backup names are fixed, so
// that what a killed writer left behind is cleared by the next write instead
// of piling up. The old file is kept under the backup name (a hard link)
// until the folder is flushed, so that a failing folder flush can put it
// back. Where the file system has no hard links, a failing folder flush
// after the rename leaves the new file in place; *stored tells the caller.
bool PrfWriteFile(const std::string& target, int dirFd, const std::string& bytes,
                  PrfIdentity* written, std::string* what, bool* stored) {
  *stored = false;
  std::string dir = PrfDirName(target);
  std::string base = PrfBaseName(target);
  const std::string tmp = dir + "/." + base + ".tv-new";
  const std::string bak = dir + "/." + base + ".tv-old";
  unlink(tmp.c_str());
  unlink(bak.c_str());
  struct stat old;
  bool hadOld = stat(target.c_str(), &old) == 0;

  int fd = -1;
  if (PrfStep()) fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    *what = std::string("cannot create a temporary file in ") + dir + ": " + strerror(errno);
    return false;
  }
  bool haveBackup = false;
  auto abandon = [&](const char* step) {
    *what = std::string(step) + ": " + strerror(errno);
    if (fd >= 0) close(fd);
    unlink(tmp.c_str());
    if (haveBackup) unlink(bak.c_str());
    return false;
  };
  if (hadOld) {
    if (!PrfStep() || fchmod(fd, old.st_mode & 07777) != 0)
      return abandon("cannot give the new file the old one's permissions");
    // Keeping the owner only works for root; anyone else owns what they write.
    if (old.st_uid != geteuid() || old.st_gid != getegid())
      if (fchown(fd, old.st_uid, old.st_gid) != 0) { /* not permitted: the writer owns it */
      }
  }
  if (!PrfStep() || !PrfWriteAll(fd, bytes)) return abandon("cannot write the new file");
  if (!PrfStep() || fsync(fd) != 0) return abandon("cannot flush the new file to disk");
  struct stat st;
  if (fstat(fd, &st) != 0) return abandon("cannot examine the new file");
  int rc = PrfStep() ? close(fd) : (close(fd), -1);
  fd = -1;
  if (rc != 0) return abandon("cannot close the new file");
  if (hadOld) {
    if (!PrfStep()) return abandon("cannot keep the old file until the new one is safe");
    if (link(target.c_str(), bak.c_str()) == 0) {
      haveBackup = true;
    } else if (errno != EPERM && errno != EOPNOTSUPP && errno != EXDEV && errno != EMLINK) {
      return abandon("cannot keep the old file until the new one is safe");
    }
  }
  if (!PrfStep() || rename(tmp.c_str(), target.c_str()) != 0)
    return abandon("cannot rename the new file over the old one");
  if (!PrfStep() || fsync(dirFd) != 0) {
    int err = errno;
    if (haveBackup && rename(bak.c_str(), target.c_str()) == 0) {
      fsync(dirFd);
      errno = err;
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
  if (haveBackup) unlink(bak.c_str());
  *written = PrfIdentityOf(st);
  return true;
}

// The file a write replaces: the target of a symbolic link, so that the link
// stays a link.
bool PrfWriteTarget(const std::string& path, std::string* target, std::string* problem) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
    *target = path;
    return true;
  }
  char real[PATH_MAX];
  if (!realpath(path.c_str(), real)) {
    *problem = std::string("is a symbolic link that cannot be followed: ") + strerror(errno);
    return false;
  }
  *target = real;
  return true;
}

// A change to one profile, applied to the view's model and undone when the
// write fails, so that the view stays what is on disk.
struct PrfChange {
  std::function<bool(IniFile&)> apply;  // false: nothing to do (not found)
  std::function<void(IniFile&)> undo;
};

// Lock, re-read when changed, apply, write atomically. FALSE with the last
// error set, file and view as they were, on any failure.
BOOL PrfCommit(PrfView& v, const char* call, PrfChange& change, const std::string& notFound) {
  std::string target, problem;
  if (!PrfWriteTarget(v.path, &target, &problem)) {
    PrfError(SEVERITY_ERROR, PMERR_INI_WRITE_FAIL, call, v.path + ": " + problem);
    return FALSE;
  }
  std::string dir = PrfDirName(target);
  if (!PrfMakeFolders(dir)) {
    PrfError(SEVERITY_ERROR, PMERR_INI_WRITE_FAIL, call,
             v.path + ": cannot create the folder " + dir + ": " + strerror(errno));
    return FALSE;
  }
  int dirFd = -1;
  if (PrfStep()) dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) {
    PrfError(SEVERITY_ERROR, PMERR_INI_WRITE_FAIL, call,
             v.path + ": cannot open the folder " + dir + ": " + strerror(errno));
    return FALSE;
  }
  // A writer that holds the lock for long has hung: give up rather than
  // hang with it.
  int rc = -1;
  if (PrfStep()) {
    for (int waited = 0;; waited += 10) {
      rc = flock(dirFd, LOCK_EX | LOCK_NB);
      if (rc == 0 || (errno != EWOULDBLOCK && errno != EINTR) || waited >= kPrfLockWaitMs) break;
      usleep(10000);
    }
  }
  if (rc != 0) {
    PrfError(SEVERITY_ERROR, PMERR_INI_WRITE_FAIL, call,
             v.path + (errno == EWOULDBLOCK
                           ? ": another program keeps the profile locked"
                           : ": cannot lock the folder " + dir + ": " + strerror(errno)));
    close(dirFd);
    return FALSE;
  }
  BOOL ok = FALSE;
  if (!PrfRefresh(v, call)) {
    // last error set by the refresh
  } else if (v.readOnly) {
    PrfError(SEVERITY_ERROR, PMERR_INI_READ_ONLY, call, v.readOnlyText);
  } else if (!change.apply(v.file)) {
    PrfError(SEVERITY_WARNING, PMERR_NOT_IN_IDX, call, v.path + ": " + notFound);
  } else {
    std::string bytes;
    PrfIdentity written;
    std::string what;
    bool unflushed = false;
    struct stat cur;
    bool exists = stat(target.c_str(), &cur) == 0;
    if (exists &&
        ((cur.st_mode & 0222) == 0 || faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)) {
      change.undo(v.file);
      PrfError(SEVERITY_ERROR, PMERR_INI_READ_ONLY, call, v.path + ": the file is read-only");
    } else if (!IniSerialize(v.file, &bytes)) {
      change.undo(v.file);
      PrfError(SEVERITY_ERROR, PMERR_INI_WRITE_FAIL, call,
               v.path + ": the profile would be larger than the format allows");
    } else if (!PrfBackupBeforeReplace(target, bytes, &what) ||
               !PrfWriteFile(target, dirFd, bytes, &written, &what, &unflushed)) {
      change.undo(v.file);
      PrfError(SEVERITY_ERROR, PMERR_INI_WRITE_FAIL, call, v.path + ": " + what);
    } else {
      ok = TRUE;
      PrfBackupAfterReplace(target);
      v.id = written;
      // Without a backup to put back, the completed rename counts: the
      // value is stored, but the folder entry may not survive a crash yet.
      if (unflushed)
        PrfError(SEVERITY_WARNING, PMERR_INI_WRITE_FAIL, call,
                 v.path + ": stored, but the folder could not be flushed to disk");
      // Edits leave old values in the arena; start afresh from what was
      // written once the waste outweighs the profile.
      if (v.file.arena.size() > 2 * bytes.size() + 65536) {
        IniFile fresh;
        IniParseReport report;
        if (IniParse(std::move(bytes), &fresh, &report)) v.file = std::move(fresh);
      }
    }
  }
  // Whatever happened above (a re-read, the change, its undo, a fresh parse),
  // the index may describe another model now.
  IniIndexReset(v.index);
  flock(dirFd, LOCK_UN);
  close(dirFd);
  return ok;
}

std::string PrfQuote(std::string_view name) {
  return "\"" + std::string(name) + "\"";
}

// Finds what a query asks for: a value, or a name list. False, last error
// set, when the profile cannot be read or the application or key is missing.
//
// The answer points into the view's model or index: it is valid while the
// caller holds the store's lock and makes no other call.
bool PrfLocate(HINI hini, PCSZ app, PCSZ key, const char* call, std::string_view* out, bool* isList,
               bool checkDisk = true) {
  PrfView* v = PrfLookup(hini, call);
  if (!v || (checkDisk && !PrfRefresh(*v, call))) return false;
  const IniFile& f = v->file;
  if (!app) {
    *isList = true;
    *out = IniIndexNameList(v->index, f, -1);
    return true;
  }
  long a = IniIndexFindApp(v->index, f, app);
  if (a < 0) {
    PrfError(SEVERITY_WARNING, PMERR_NOT_IN_IDX, call,
             v->path + ": no application " + PrfQuote(app));
    return false;
  }
  if (!key) {
    *isList = true;
    *out = IniIndexNameList(v->index, f, a);
    return true;
  }
  long k = IniIndexFindKey(v->index, f, size_t(a), key);
  if (k < 0) {
    PrfError(SEVERITY_WARNING, PMERR_NOT_IN_IDX, call,
             v->path + ": no key " + PrfQuote(key) + " in application " + PrfQuote(app));
    return false;
  }
  *isList = false;
  *out = IniText(f, f.apps[size_t(a)].keys[size_t(k)].value);
  return true;
}

void PrfRememberSize(HINI hini, PCSZ app, PCSZ key) {
  g_sized.valid = true;
  g_sized.hini = hini;
  g_sized.appNull = !app;
  g_sized.keyNull = !key;
  g_sized.app.assign(app ? app : "");
  g_sized.key.assign(key ? key : "");
  clock_gettime(CLOCK_MONOTONIC, &g_sized.when);
}

// True when this data query follows at once the size query of the same
// value (no store call between, within a moment).
bool PrfFollowsItsSize(HINI hini, PCSZ app, PCSZ key) {
  if (!g_sized.valid) return false;
  g_sized.valid = false;
  if (g_sized.hini != hini || g_sized.appNull != !app || g_sized.keyNull != !key) return false;
  if ((app && g_sized.app != app) || (key && g_sized.key != key)) return false;
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  long long ns = (long long)(now.tv_sec - g_sized.when.tv_sec) * 1000000000LL +
                 (now.tv_nsec - g_sized.when.tv_nsec);
  return ns >= 0 && ns < kPrfSizedNs;
}

}  // namespace

std::string PrfDataFolder() {
  const char* xdg = getenv("XDG_DATA_HOME");
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/talverin";
  const char* home = getenv("HOME");
  std::string h;
  if (home && *home) {
    h = home;
  } else if (struct passwd* pw = getpwuid(getuid())) {
    h = pw->pw_dir;
  }
  return h + "/.local/share/talverin";
}

std::string PrfProfilePath(HINI hini) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  if (hini == HINI_USERPROFILE) return g_user ? g_user->path : PrfEnvPath("USER_INI", "OS2.INI");
  if (hini == HINI_SYSTEMPROFILE)
    return g_system ? g_system->path : PrfEnvPath("SYSTEM_INI", "OS2SYS.INI");
  auto it = g_opened.find(hini);
  return it == g_opened.end() ? std::string() : it->second->path;
}

// A null application asks for the list of application names, as on PM.
BOOL PrfQueryProfileSize(HINI hini, PCSZ pszApp, PCSZ pszKey, PULONG pulReqLen) {
  static const char kCall[] = "PrfQueryProfileSize";
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  if (!pulReqLen) {
    PrfError(SEVERITY_ERROR, PMERR_INVALID_PARAMETER, kCall, "no place for the size");
    return FALSE;
  }
  g_sized.valid = false;
  std::string_view found;
  bool isList = false;
  if (!PrfLocate(hini, pszApp, pszKey, kCall, &found, &isList)) return FALSE;
  *pulReqLen = ULONG(found.size());
  PrfRememberSize(hini, pszApp, pszKey);
  return TRUE;
}

// Copies at most *pulBuffLen bytes. A name list that does not fit is cut
// after the last whole name and still ends in its closing NUL, so that a
// caller walking it stops inside the buffer.
BOOL PrfQueryProfileData(HINI hini, PCSZ pszApp, PCSZ pszKey, PVOID pBuffer, PULONG pulBuffLen) {
  static const char kCall[] = "PrfQueryProfileData";
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  bool sameVersion = PrfFollowsItsSize(hini, pszApp, pszKey);
  if (!pulBuffLen || (!pBuffer && *pulBuffLen)) {
    PrfError(SEVERITY_ERROR, PMERR_INVALID_PARAMETER, kCall, "no buffer for the data");
    return FALSE;
  }
  // Size, then data is how every caller reads a value. Asked at once after
  // its size query, the data comes from the version the size came from
  // instead of the file being checked again: a file replaced between the two
  // would otherwise give a value of the new version cut to the old one's
  // size. Writes still re-read under the lock, so nothing newer is lost.
  std::string_view found;
  bool isList = false;
  if (!PrfLocate(hini, pszApp, pszKey, kCall, &found, &isList, !sameVersion)) return FALSE;
  std::string_view value = found, list = found;
  size_t room = *pulBuffLen;
  size_t n;
  if (!isList) {
    n = value.size() < room ? value.size() : room;
    if (n) memcpy(pBuffer, value.data(), n);
  } else if (list.size() <= room) {
    n = list.size();
    memcpy(pBuffer, list.data(), n);
  } else if (room == 0) {
    n = 0;
  } else {
    size_t keep = 0;
    for (size_t at = 0; at < list.size() - 1;) {
      size_t end = list.find('\0', at) + 1;
      if (end + 1 > room) break;
      keep = end;
      at = end;
    }
    memcpy(pBuffer, list.data(), keep);
    static_cast<char*>(pBuffer)[keep] = '\0';
    n = keep + 1;
  }
  *pulBuffLen = ULONG(n);
  return TRUE;
}

// A null key with no data removes the whole application, as on PM.
BOOL PrfWriteProfileData(HINI hini, PCSZ pszApp, PCSZ pszKey, const void* pData, ULONG cchDataLen) {
  static const char kCall[] = "PrfWriteProfileData";
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  g_sized.valid = false;
  bool failThis = false;
  if (g_failCall && --g_failCall == 0) failThis = true;
  if (!pszApp || !*pszApp) {
    PrfError(SEVERITY_ERROR, PMERR_INVALID_PARAMETER, kCall, "no application name");
    return FALSE;
  }
  if ((pszKey && !*pszKey) || (!pszKey && pData) || (!pData && cchDataLen)) {
    PrfError(SEVERITY_ERROR, PMERR_INVALID_PARAMETER, kCall,
             !pszKey || *pszKey ? "a length without data" : "an empty key name");
    return FALSE;
  }
  if (strlen(pszApp) > kIniMaxName || (pszKey && strlen(pszKey) > kIniMaxName)) {
    PrfError(SEVERITY_ERROR, PMERR_INVALID_PARAMETER, kCall, "a name longer than 65534 bytes");
    return FALSE;
  }
  PrfView* v = PrfLookup(hini, kCall);
  if (!v || !PrfNamedFileExists(*v, kCall)) return FALSE;
  if (cchDataLen > kIniMaxValue) {
    PrfError(SEVERITY_ERROR, PMERR_INI_VALUE_TOO_LONG, kCall,
             v->path + ": a value holds at most 65535 bytes, not " + std::to_string(cchDataLen));
    return FALSE;
  }
  std::string app = pszApp;
  std::string key = pszKey ? pszKey : "";
  std::string data =
      pData ? std::string(static_cast<const char*>(pData), cchDataLen) : std::string();
  bool remove = !pData;

  // What the undo needs: the arena's size and the application as it was.
  size_t arenaSize = 0;
  long appIndex = -1;
  bool appExisted = false;
  IniApp saved;
  PrfChange change;
  change.apply = [&](IniFile& f) {
    arenaSize = f.arena.size();
    appIndex = IniFindApp(f, app);
    appExisted = appIndex >= 0;
    if (appExisted) saved = f.apps[size_t(appIndex)];
    if (!remove) {
      IniSetValue(f, app, key, data);
      if (!appExisted) appIndex = long(f.apps.size() - 1);
      return true;
    }
    return pszKey ? IniDeleteKey(f, app, key) : IniDeleteApp(f, app);
  };
  change.undo = [&](IniFile& f) {
    f.arena.resize(arenaSize);
    if (!appExisted) {
      f.apps.erase(f.apps.begin() + appIndex);
    } else if (appIndex < long(f.apps.size()) && IniText(f, f.apps[size_t(appIndex)].name) == app) {
      f.apps[size_t(appIndex)] = saved;
    } else {
      f.apps.insert(f.apps.begin() + appIndex, saved);
    }
  };
  std::string notFound = pszKey ? "no key " + PrfQuote(key) + " in application " + PrfQuote(app)
                                : "no application " + PrfQuote(app);
  g_failNextStep = failThis;
  BOOL ok = PrfCommit(*v, kCall, change, notFound);
  g_failNextStep = false;
  return ok;
}

HINI PrfOpenProfile(HAB hab, PCSZ pszFileName) {
  static const char kCall[] = "PrfOpenProfile";
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  g_sized.valid = false;
  if (!pszFileName || !*pszFileName) {
    PrfError(SEVERITY_ERROR, PMERR_INVALID_PARAMETER, kCall, "no file name");
    return 0;
  }
  auto v = std::make_unique<PrfView>();
  v->path = PrfAbsolute(pszFileName);
  if (!PrfRefresh(*v, kCall)) return 0;
  HINI h = g_nextHandle++;
  g_opened[h] = std::move(v);
  return h;
}

BOOL PrfCloseProfile(HINI hini) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  g_sized.valid = false;
  if (g_opened.erase(hini) == 0) {
    PrfError(SEVERITY_ERROR, PMERR_INVALID_INI_FILE_HANDLE, "PrfCloseProfile",
             "no profile opened with PrfOpenProfile has this handle");
    return FALSE;
  }
  return TRUE;
}

BOOL PrfQueryProfileContent(HINI hini, IniFile* out, BOOL* writable) {
  static const char kCall[] = "PrfQueryProfileContent";
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  g_sized.valid = false;
  PrfView* v = PrfLookup(hini, kCall);
  if (!v || !PrfRefresh(*v, kCall)) return FALSE;
  *out = v->file;
  if (writable) *writable = !v->readOnly;
  return TRUE;
}

BOOL PrfReplaceProfileContent(HINI hini, const IniFile& content) {
  static const char kCall[] = "PrfReplaceProfileContent";
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  g_sized.valid = false;
  PrfView* v = PrfLookup(hini, kCall);
  if (!v || !PrfNamedFileExists(*v, kCall)) return FALSE;
  // Never write what could not be read back exactly (a name given twice, an
  // empty or oversized one): the file would be read-only from then on.
  std::string check;
  IniFile back;
  IniParseReport report;
  if (!IniSerialize(content, &check) || !IniParse(std::move(check), &back, &report) ||
      !report.writable) {
    PrfError(SEVERITY_ERROR, PMERR_INVALID_PARAMETER, kCall,
             v->path + ": the new content cannot be stored as it is" +
                 (report.readOnlyReason.empty() ? std::string() : ": " + report.readOnlyReason));
    return FALSE;
  }
  IniFile old;
  PrfChange change;
  change.apply = [&](IniFile& f) {
    old = std::move(f);
    f = content;
    return true;
  };
  change.undo = [&](IniFile& f) { f = std::move(old); };
  return PrfCommit(*v, kCall, change, "");
}

void PrfTestReset() {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  g_sized.valid = false;
  g_user.reset();
  g_system.reset();
  g_opened.clear();
  g_failStep = 0;
  g_stepCount = 0;
  g_failCall = 0;
  g_failNextStep = false;
  PrfBackupTestReset();
}

void PrfTestFailStep(ULONG n) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  g_failStep = n;
  g_stepCount = 0;
}

ULONG PrfTestStepCount() {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  return g_stepCount;
}

void PrfTestFailWriteCall(ULONG n) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  g_failCall = n;
}
