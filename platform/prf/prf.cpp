// The profile store: PM's profile calls over binary OS/2 INI files on disk.
//
// Each profile is kept parsed in memory and read again whenever the file on
// disk is not the one read last (device, inode, size, modification and
// change time to the nanosecond), before a query (a data query right after
// the size query of the same value answers from the version that size came
// from) and, under the lock, before a write. The change time cannot be set
// by any program, so a change that puts the modification time back still
// shows; where a change could have come within the clock tick of the last
// one the store knows of, the bytes are compared under the lock before a
// write. Lookups go through a hash index of the parsed model, rebuilt lazily
// after the model changes.
//
// A write is read-modify-write of the whole file: lock, re-read if changed,
// apply the change, write a temporary file in the same folder, flush it,
// rename it over the old file, flush the folder. A write that changes
// nothing touches no file. Between PrfBeginSave and PrfEndSave, writes are
// checked as always but only staged: queries see them, and the end applies
// them to the file as it is then (re-read under the lock, so another
// program's changes are kept) in one replacement per profile. No lock is
// held while a save is open: it may last as long as a message box.
//
// The lock is a write lock on the profile file itself, which only those
// who may write the profile can take (a lock on the folder could be held by
// anyone who may read a shared folder). Every write replaces the file's
// inode, so a writer that waited on the old one takes the lock again on the
// new one, which its writer locked before renaming it into place. A profile
// that does not exist yet is locked through its folder. A lock file would
// leave litter beside the user's OS/2 profiles.

#include "prf.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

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
  struct timespec ctime = {0, 0};
};

bool PrfSameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool g_ignoreChangeTime = false;  // PrfTestIgnoreChangeTime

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

// The system clock as file time stamps take it (the coarse clock; some file
// systems round further, to the second or two).
struct timespec PrfStampNow() {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return now;
}

// A change made within this long after the one the store last saw could
// carry the same change time, on file systems that keep it to two seconds.
constexpr long long kPrfStampGrainNs = 2000000000LL;

long long PrfNs(const struct timespec& t) {
  return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

// A quick hash of a file's bytes, to tell without parsing whether the file
// is still the one read. Not a defence against anyone who may write the
// file (they may change it anyway), only against missing a change. Fed in
// pieces of any size; four lanes, so that the multiplications of one do not
// wait for another.
class PrfHasher {
 public:
  void Add(const char* p, size_t n) {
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
  uint64_t Finish() const {
    uint64_t r = h_[0] ^ (h_[1] * 3) ^ (h_[2] * 5) ^ (h_[3] * 7) ^ (size_ * 0x9E3779B97F4A7C15ull);
    for (size_t i = 0; i < carried_; ++i)
      r = (r ^ (unsigned char)carry_[i]) * 0xC4CEB9FE1A85EC53ull;
    return r ^ (r >> 32);
  }

 private:
  void Block(const char* p) {
    for (int lane = 0; lane < 4; ++lane) {
      uint64_t w;
      memcpy(&w, p + 8 * lane, 8);
      h_[lane] = (h_[lane] ^ w) * 0xFF51AFD7ED558CCDull;
      h_[lane] ^= h_[lane] >> 29;
    }
  }
  uint64_t h_[4] = {0x9E3779B97F4A7C15ull, 0xC2B2AE3D27D4EB4Full, 0x165667B19E3779F9ull,
                    0x27D4EB2F165667C5ull};
  uint64_t size_ = 0;
  char carry_[32];
  size_t carried_ = 0;
};

uint64_t PrfHash(std::string_view bytes) {
  PrfHasher h;
  h.Add(bytes.data(), bytes.size());
  return h.Finish();
}

// One change of a profile, as a write asks for it.
struct PrfOp {
  enum Kind { kSet, kDeleteKey, kDeleteApp, kReplace } kind = kSet;
  std::string app, key, value;
  std::shared_ptr<const IniFile> content;  // kReplace
};

// Applies op to f; false when it changes nothing there (the bytes already
// stored, a key or application that is not there, the same content).
bool PrfApply(IniFile& f, const PrfOp& op) {
  switch (op.kind) {
    case PrfOp::kSet: {
      long a = IniFindApp(f, op.app);
      long k = a < 0 ? -1 : IniFindKey(f, f.apps[size_t(a)], op.key);
      if (k >= 0 && IniText(f, f.apps[size_t(a)].keys[size_t(k)].value) == op.value) return false;
      IniSetValue(f, op.app, op.key, op.value);
      return true;
    }
    case PrfOp::kDeleteKey:
      return IniDeleteKey(f, op.app, op.key);
    case PrfOp::kDeleteApp:
      return IniDeleteApp(f, op.app);
    case PrfOp::kReplace:
      if (IniSameContent(f, *op.content)) return false;
      f = *op.content;
      return true;
  }
  return false;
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
  // When the store last knew the file's bytes (read or written them), on
  // the clock of the time stamps. The bytes read are the first readSize
  // bytes of file.arena (edits only append to it) until the store writes;
  // after a write, hash is of the bytes written.
  struct timespec knownAt = {0, 0};
  size_t readSize = 0;
  bool wrote = false;
  uint64_t hash = 0;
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

  // The changes of the open save, in order, and the model they give over
  // file (built lazily, dropped whenever file is read again).
  std::vector<PrfOp> staged;
  bool stagedValid = false;
  IniFile stagedFile;
  IniIndex stagedIndex;
  bool touched = false;  // in g_touched
};

std::recursive_mutex g_mutex;
std::unique_ptr<PrfView> g_user;
std::unique_ptr<PrfView> g_system;
std::map<HINI, std::unique_ptr<PrfView>> g_opened;
HINI g_nextHandle = 1;

// The open save: its depth, the profiles it changed in the order of their
// first change, how many changes each had when each inner save began, and
// profiles closed before it ended (kept until then).
ULONG g_saveDepth = 0;
std::vector<PrfView*> g_touched;
std::vector<std::map<PrfView*, size_t>> g_saveMarks;
std::vector<std::unique_ptr<PrfView>> g_closing;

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
std::function<void(ULONG)> g_onStep;

void PrfError(USHORT sev, USHORT code, const char* call, const std::string& text) {
  PlatSetLastError(sev, code, call, text.c_str());
}

// One low-level step of a write; false (errno set) where a test makes it fail.
bool PrfStep() {
  ++g_stepCount;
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

// The whole file at path. False with *problem (and *missing for a file that
// is not there) when it cannot be read whole.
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
    bytes->resize(size_t(st->st_size));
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

// True when the view's file still holds the bytes the store knows, as far
// as they tell: those it read (kept at the start of the arena) or the hash
// of those it wrote. Read in pieces, so that nothing is copied whole.
bool PrfFileIsKnown(const PrfView& v) {
  int fd = open(v.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  bool same = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
              PrfSameIdentity(PrfIdentityOf(st), v.id) &&
              (v.wrote || (v.readSize == size_t(st.st_size) && v.file.arena.size() >= v.readSize));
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
    if (v.wrote)
      h.Add(buf.data(), size_t(n));
    else
      same = at + size_t(n) <= v.readSize &&
             memcmp(buf.data(), v.file.arena.data() + at, size_t(n)) == 0;
    at += size_t(n);
  }
  close(fd);
  return same && (!v.wrote || h.Finish() == v.hash);
}

// True when another program could have changed the file since the store
// knew its bytes without changing any part of its identity.
bool PrfInDoubt(const PrfView& v) {
  return v.id.exists && PrfNs(v.id.ctime) + kPrfStampGrainNs > PrfNs(v.knownAt);
}

// Makes the view hold bytes, just read from its file with st. A file that
// does not parse leaves the view failed (failCode and failText), so that
// nothing is written over it.
void PrfTake(PrfView& v, std::string bytes, const struct stat& st) {
  IniIndexReset(v.index);
  v.stagedValid = false;
  v.loaded = true;
  v.failCode = 0;
  v.failText.clear();
  v.id = PrfIdentityOf(st);
  v.knownAt = PrfStampNow();
  v.readSize = bytes.size();
  v.wrote = false;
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

// Reads the whole file into the view. A missing file is an empty profile;
// one that cannot be read whole leaves the view failed.
void PrfLoad(PrfView& v) {
  std::string bytes, problem;
  struct stat st;
  bool missing = false;
  if (PrfReadWhole(v.path, &bytes, &st, &problem, &missing)) {
    PrfTake(v, std::move(bytes), st);
    return;
  }
  IniIndexReset(v.index);
  v.stagedValid = false;
  v.loaded = true;
  v.id = PrfIdentity{};
  v.readSize = 0;
  v.wrote = false;
  if (missing) {
    v.failCode = 0;
    v.failText.clear();
    v.file = IniFile{};
    if (!v.setting.empty()) {
      v.failCode = PMERR_INVALID_INI_FILE;
      v.failText = v.path + ": no such file (named by " + v.setting + ")";
    }
    return;
  }
  v.failCode = PMERR_INVALID_INI_FILE;
  v.failText = v.path + ": " + problem;
}

// Brings the view up to the file on disk. False, last error set, when the
// file cannot be used. With compare (under the lock, before a write), a
// file whose identity is unchanged but in doubt is read and compared too.
bool PrfRefresh(PrfView& v, const char* call, bool compare = false) {
  struct stat st;
  PrfIdentity now;
  if (stat(v.path.c_str(), &st) == 0) {
    now = PrfIdentityOf(st);
  } else if (errno != ENOENT) {
    PrfError(SEVERITY_ERROR, PMERR_INVALID_INI_FILE, call,
             v.path + ": cannot be examined: " + strerror(errno));
    return false;
  }
  if (!v.loaded || v.failCode == PMERR_INVALID_INI_FILE || !PrfSameIdentity(now, v.id)) {
    PrfLoad(v);
  } else if (compare && PrfInDoubt(v)) {
    if (PrfFileIsKnown(v))
      v.knownAt = PrfStampNow();
    else
      PrfLoad(v);
  }
  if (v.failCode) {
    PrfError(SEVERITY_ERROR, v.failCode, call, v.failText);
    return false;
  }
  return true;
}

// The file with the open save's changes, built when first asked for after
// the file was read.
IniFile& PrfStagedModel(PrfView& v) {
  if (!v.stagedValid) {
    v.stagedFile = v.file;
    for (const PrfOp& op : v.staged) PrfApply(v.stagedFile, op);
    IniIndexReset(v.stagedIndex);
    v.stagedValid = true;
  }
  return v.stagedFile;
}

// The model queries and writes see: the file, with the open save's changes.
IniFile& PrfModel(PrfView& v, IniIndex** index) {
  if (v.staged.empty()) {
    *index = &v.index;
    return v.file;
  }
  *index = &v.stagedIndex;
  return PrfStagedModel(v);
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

// Replaces target with bytes: a temporary file in the same folder, written,
// flushed, renamed over target, then the folder flushed. False, with *what
// naming the step that failed, when the file on disk is still the old one.
// The caller holds the writers' lock (see PrfTakeLock); dirFd is the folder.
//
// The temporary file is this user's alone from its first moment and gets
// the old file's owner, attributes and permissions before any byte is
// written. The old file keeps a second name (a hard link) until the folder
// is flushed, so that a failing folder flush can put it back. Where the
// file system has no hard links, a failing folder flush after the rename
// leaves the new file in place; *stored tells the caller.
bool PrfReplaceFile(const std::string& target, int dirFd, const std::string& bytes,
                    PrfIdentity* written, std::string* what, bool* stored) {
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
  if (!PrfStep() || renameat(dirFd, tmp.c_str(), AT_FDCWD, target.c_str()) != 0)
    return abandon("cannot rename the new file over the old one");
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

// What every write checks first, in a save or not: the file read and
// parsed, and writable. FALSE with the last error set otherwise.
BOOL PrfCheckWritable(PrfView& v, const char* call, bool compare = false) {
  if (!PrfRefresh(v, call, compare)) return FALSE;
  if (v.readOnly) {
    PrfError(SEVERITY_ERROR, PMERR_INI_READ_ONLY, call, v.readOnlyText);
    return FALSE;
  }
  std::string target, problem;
  if (!PrfWriteTarget(v.path, &target, &problem)) {
    PrfError(SEVERITY_ERROR, PMERR_INI_WRITE_FAIL, call, v.path + ": " + problem);
    return FALSE;
  }
  struct stat cur;
  if (stat(target.c_str(), &cur) == 0 &&
      ((cur.st_mode & 0222) == 0 || faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)) {
    PrfError(SEVERITY_ERROR, PMERR_INI_READ_ONLY, call, v.path + ": the file is read-only");
    return FALSE;
  }
  return TRUE;
}

// Takes the writers' lock of a profile: a write lock (open file
// description) on the file itself, *lockFd, which only who may write the
// profile can take or hold off, unlike a lock on the folder, which anyone
// who may read a shared folder could keep. A writer that waited while the
// file was replaced locks the new one. A profile that is not there yet is
// locked through its folder (dirFd) until it is. A writer that holds the
// lock for long has hung: give up rather than hang with it. FALSE with the
// last error set.
BOOL PrfTakeLock(PrfView& v, const char* call, const std::string& target, int dirFd, int* lockFd) {
  *lockFd = -1;
  if (!PrfStep()) {
    PrfError(SEVERITY_ERROR, PMERR_INI_WRITE_FAIL, call,
             v.path + ": cannot lock the profile: " + strerror(errno));
    return FALSE;
  }
  for (int waited = 0;; waited += 10) {
    int fd = open(target.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      struct flock l = {};
      l.l_type = F_WRLCK;
      l.l_whence = SEEK_SET;
      if (fcntl(fd, F_OFD_SETLK, &l) == 0) {
        struct stat locked, now;
        if (fstat(fd, &locked) == 0 && stat(target.c_str(), &now) == 0 &&
            locked.st_dev == now.st_dev && locked.st_ino == now.st_ino) {
          *lockFd = fd;
          return TRUE;
        }
        close(fd);  // replaced while this writer waited: lock the new file
        continue;
      }
      int err = errno;
      close(fd);
      if (err != EAGAIN && err != EACCES && err != EINTR) {
        PrfError(SEVERITY_ERROR, PMERR_INI_WRITE_FAIL, call,
                 v.path + ": cannot lock the profile: " + strerror(err));
        return FALSE;
      }
    } else if (errno == ENOENT) {
      if (flock(dirFd, LOCK_EX | LOCK_NB) == 0) {
        struct stat st;
        if (stat(target.c_str(), &st) != 0 && errno == ENOENT) return TRUE;
        flock(dirFd, LOCK_UN);  // made meanwhile: lock the file
        continue;
      }
      if (errno != EWOULDBLOCK && errno != EINTR) {
        PrfError(
            SEVERITY_ERROR, PMERR_INI_WRITE_FAIL, call,
            v.path + ": cannot lock the folder " + PrfDirName(target) + ": " + strerror(errno));
        return FALSE;
      }
    } else if (errno == EACCES || errno == EPERM || errno == EROFS) {
      PrfError(SEVERITY_ERROR, PMERR_INI_READ_ONLY, call,
               v.path + ": the file is read-only: " + strerror(errno));
      return FALSE;
    } else {
      PrfError(SEVERITY_ERROR, PMERR_INI_WRITE_FAIL, call,
               v.path + ": cannot open the profile to lock it: " + strerror(errno));
      return FALSE;
    }
    if (waited >= kPrfLockWaitMs) {
      PrfError(SEVERITY_ERROR, PMERR_INI_WRITE_FAIL, call,
               v.path + ": another program keeps the profile locked");
      return FALSE;
    }
    usleep(10000);
  }
}

// Lock, bring the view up to the file (re-read when another program changed
// it, compared when in doubt), apply ops to it, and replace the file with
// the result when that differs from what is there. FALSE with the last
// error set, file and view as they were, on any failure.
//
// One operation is applied to the view's model in place; the operations of
// a save to a copy, compared whole with the file afterwards, so that a save
// whose changes cancel out writes nothing.
BOOL PrfCommit(PrfView& v, const char* call, const std::vector<PrfOp>& ops) {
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
  int lockFd = -1;
  if (!PrfTakeLock(v, call, target, dirFd, &lockFd)) {
    close(dirFd);
    return FALSE;
  }
  BOOL ok = FALSE;
  if (PrfCheckWritable(v, call, true)) {
    const bool inPlace = ops.size() == 1;
    IniFile built;
    bool changed = false;
    // Content loaded into a file that is not there creates it, even empty.
    bool creates = false;
    for (const PrfOp& op : ops) creates |= op.kind == PrfOp::kReplace && !v.id.exists;
    if (inPlace) {
      changed = PrfApply(v.file, ops[0]) || creates;
    } else {
      if (v.stagedValid && &ops == &v.staged) {
        built = std::move(v.stagedFile);  // already the file with the save's changes
      } else {
        built = v.file;
        for (const PrfOp& op : ops) PrfApply(built, op);
      }
      v.stagedValid = false;
      changed = creates || !IniSameContent(built, v.file);
    }
    IniFile& result = inPlace ? v.file : built;
    std::string bytes, what;
    PrfIdentity written;
    bool unflushed = false;
    if (!changed) {
      ok = TRUE;
    } else if (!IniSerialize(result, &bytes)) {
      PrfError(SEVERITY_ERROR, PMERR_INI_WRITE_FAIL, call,
               v.path + ": the profile would be larger than the format allows");
    } else if (!PrfBackupBeforeReplace(target, bytes, &what) ||
               !PrfReplaceFile(target, dirFd, bytes, &written, &what, &unflushed)) {
      PrfError(SEVERITY_ERROR, PMERR_INI_WRITE_FAIL, call, v.path + ": " + what);
    } else {
      ok = TRUE;
      PrfBackupAfterReplace(target);
      if (!inPlace) v.file = std::move(built);
      v.id = written;
      v.knownAt = PrfStampNow();
      v.wrote = true;
      v.hash = PrfHash(bytes);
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
    // A change applied in place that could not be written: read the file
    // again at the next use, so that the view stays what is on disk.
    if (!ok && inPlace) v.loaded = false;
  }
  // Whatever happened above (a re-read, the change, a fresh parse), the
  // index may describe another model now.
  IniIndexReset(v.index);
  if (lockFd >= 0)
    close(lockFd);
  else
    flock(dirFd, LOCK_UN);
  close(dirFd);
  return ok;
}

// The failure a test asked for (PrfTestFailWriteCall) of a write that takes
// no file step of its own: one that changes nothing, or one in a save.
BOOL PrfInjectedFailure(PrfView& v, const char* call) {
  PrfError(SEVERITY_ERROR, PMERR_INI_WRITE_FAIL, call, v.path + ": cannot write: " + strerror(EIO));
  return FALSE;
}

// Drops the staged changes of every profile the open save touched, beyond
// the first keep[view] of each.
void PrfDropStaged(const std::map<PrfView*, size_t>* keep) {
  for (PrfView* v : g_touched) {
    size_t n = 0;
    if (keep) {
      auto it = keep->find(v);
      if (it != keep->end()) n = it->second;
    }
    if (v->staged.size() > n) {
      v->staged.resize(n);
      v->stagedValid = false;
    }
    if (v->staged.empty()) {
      v->stagedFile = IniFile{};
      IniIndexReset(v->stagedIndex);
    }
  }
}

// True when the save's changes leave the profile as it is on disk now, so
// that its end need not even take the lock (nor make a missing folder).
bool PrfSaveChangesNothing(PrfView& v, const char* call) {
  if (!PrfRefresh(v, call)) return false;  // the commit reports it
  for (const PrfOp& op : v.staged)
    if (op.kind == PrfOp::kReplace && !v.id.exists) return false;
  return IniSameContent(PrfStagedModel(v), v.file);
}

// Ends the outermost save: each profile it touched gets its changes in one
// replacement, or, with commit false, none. FALSE, with the last error of
// the first failure, when a profile could not be written; that profile is
// unchanged on disk.
BOOL PrfFinishSave(bool commit) {
  static const char kCall[] = "PrfEndSave";
  BOOL ok = TRUE;
  PlatLastError first{};
  for (PrfView* v : g_touched) {
    if (commit && !v->staged.empty() && !PrfSaveChangesNothing(*v, kCall) &&
        !PrfCommit(*v, kCall, v->staged) && ok) {
      ok = FALSE;
      first = PlatQueryLastError();
    }
    v->staged.clear();
    v->stagedValid = false;
    v->stagedFile = IniFile{};
    IniIndexReset(v->stagedIndex);
    v->touched = false;
  }
  g_touched.clear();
  g_saveMarks.clear();
  g_closing.clear();
  if (!ok)
    PlatSetLastError(ERRORIDSEV(first.id), ERRORIDERROR(first.id), first.detail1, first.detail2);
  return ok;
}

// Makes one change: checked, then staged in an open save or written at
// once; a change that changes nothing is TRUE without touching any file.
BOOL PrfChange(PrfView& v, const char* call, PrfOp op, bool failThis) {
  if (!PrfCheckWritable(v, call)) return FALSE;
  IniIndex* index;
  IniFile& model = PrfModel(v, &index);
  bool noOp;
  switch (op.kind) {
    case PrfOp::kSet: {
      long a = IniIndexFindApp(*index, model, op.app);
      long k = a < 0 ? -1 : IniIndexFindKey(*index, model, size_t(a), op.key);
      noOp = k >= 0 && IniText(model, model.apps[size_t(a)].keys[size_t(k)].value) == op.value;
      break;
    }
    case PrfOp::kDeleteKey: {
      long a = IniIndexFindApp(*index, model, op.app);
      noOp = a < 0 || IniIndexFindKey(*index, model, size_t(a), op.key) < 0;
      break;
    }
    case PrfOp::kDeleteApp:
      noOp = IniIndexFindApp(*index, model, op.app) < 0;
      break;
    default:
      noOp = v.id.exists && IniSameContent(model, *op.content);
      break;
  }
  if (failThis && (noOp || g_saveDepth)) return PrfInjectedFailure(v, call);
  if (noOp) return TRUE;
  if (g_saveDepth) {
    IniFile& staged = PrfStagedModel(v);
    PrfApply(staged, op);
    IniIndexReset(v.stagedIndex);
    v.staged.push_back(std::move(op));
    if (!v.touched) {
      v.touched = true;
      g_touched.push_back(&v);
    }
    return TRUE;
  }
  std::vector<PrfOp> ops;
  ops.push_back(std::move(op));
  g_failNextStep = failThis;
  BOOL ok = PrfCommit(v, call, ops);
  g_failNextStep = false;
  return ok;
}

// Whether this call is the one a test asked to fail (PrfTestFailWriteCall).
bool PrfFailThisCall() {
  return g_failCall && --g_failCall == 0;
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
  IniIndex* index;
  const IniFile& f = PrfModel(*v, &index);
  if (!app) {
    *isList = true;
    *out = IniIndexNameList(*index, f, -1);
    return true;
  }
  long a = IniIndexFindApp(*index, f, app);
  if (a < 0) {
    PrfError(SEVERITY_WARNING, PMERR_NOT_IN_IDX, call,
             v->path + ": no application " + PrfQuote(app));
    return false;
  }
  if (!key) {
    *isList = true;
    *out = IniIndexNameList(*index, f, a);
    return true;
  }
  long k = IniIndexFindKey(*index, f, size_t(a), key);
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

// The checks of a set or a delete, whatever the names.
BOOL PrfWriteValue(HINI hini, const char* call, std::string_view app, const std::string_view* key,
                   const std::string_view* data, bool failThis) {
  if (app.size() > kIniMaxName || (key && key->size() > kIniMaxName)) {
    PrfError(SEVERITY_ERROR, PMERR_INVALID_PARAMETER, call, "a name longer than 65534 bytes");
    return FALSE;
  }
  if (app.find('\0') != std::string_view::npos ||
      (key && key->find('\0') != std::string_view::npos)) {
    PrfError(SEVERITY_ERROR, PMERR_INVALID_PARAMETER, call, "a name holding a NUL");
    return FALSE;
  }
  PrfView* v = PrfLookup(hini, call);
  if (!v || !PrfNamedFileExists(*v, call)) return FALSE;
  if (data && data->size() > kIniMaxValue) {
    PrfError(SEVERITY_ERROR, PMERR_INI_VALUE_TOO_LONG, call,
             v->path + ": a value holds at most 65535 bytes, not " + std::to_string(data->size()));
    return FALSE;
  }
  PrfOp op;
  op.kind = data ? PrfOp::kSet : key ? PrfOp::kDeleteKey : PrfOp::kDeleteApp;
  op.app = std::string(app);
  if (key) op.key = std::string(*key);
  if (data) op.value = std::string(*data);
  return PrfChange(*v, call, std::move(op), failThis);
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
  bool failThis = PrfFailThisCall();
  if (!pszApp || !*pszApp) {
    PrfError(SEVERITY_ERROR, PMERR_INVALID_PARAMETER, kCall, "no application name");
    return FALSE;
  }
  if ((pszKey && !*pszKey) || (!pszKey && pData) || (!pData && cchDataLen)) {
    PrfError(SEVERITY_ERROR, PMERR_INVALID_PARAMETER, kCall,
             !pszKey || *pszKey ? "a length without data" : "an empty key name");
    return FALSE;
  }
  std::string_view key = pszKey ? pszKey : "";
  std::string_view data =
      pData ? std::string_view(static_cast<const char*>(pData), cchDataLen) : std::string_view();
  return PrfWriteValue(hini, kCall, pszApp, pszKey ? &key : nullptr, pData ? &data : nullptr,
                       failThis);
}

BOOL PrfBeginSave(void) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  g_sized.valid = false;
  std::map<PrfView*, size_t> mark;
  for (PrfView* v : g_touched) mark[v] = v->staged.size();
  g_saveMarks.push_back(std::move(mark));
  ++g_saveDepth;
  return TRUE;
}

BOOL PrfEndSave(BOOL fCommit) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  g_sized.valid = false;
  if (g_saveDepth == 0) {
    PrfError(SEVERITY_ERROR, PMERR_INVALID_PARAMETER, "PrfEndSave", "no save is open");
    return FALSE;
  }
  --g_saveDepth;
  if (g_saveDepth > 0) {
    // An inner save: its changes wait for the outermost end, or go now.
    if (!fCommit) PrfDropStaged(&g_saveMarks.back());
    g_saveMarks.pop_back();
    return TRUE;
  }
  return PrfFinishSave(fCommit);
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

// A profile closed while a save that changed it is open keeps its view
// until the save ends, so that its changes are written (or dropped) with
// the others.
BOOL PrfCloseProfile(HINI hini) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  g_sized.valid = false;
  auto it = g_opened.find(hini);
  if (it == g_opened.end()) {
    PrfError(SEVERITY_ERROR, PMERR_INVALID_INI_FILE_HANDLE, "PrfCloseProfile",
             "no profile opened with PrfOpenProfile has this handle");
    return FALSE;
  }
  if (it->second->touched) g_closing.push_back(std::move(it->second));
  g_opened.erase(it);
  return TRUE;
}

BOOL PrfQueryProfileContent(HINI hini, IniFile* out, BOOL* writable) {
  static const char kCall[] = "PrfQueryProfileContent";
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  g_sized.valid = false;
  PrfView* v = PrfLookup(hini, kCall);
  if (!v || !PrfRefresh(*v, kCall)) return FALSE;
  IniIndex* index;
  *out = PrfModel(*v, &index);
  if (writable) *writable = !v->readOnly;
  return TRUE;
}

BOOL PrfReplaceProfileContent(HINI hini, const IniFile& content) {
  static const char kCall[] = "PrfReplaceProfileContent";
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  g_sized.valid = false;
  PrfView* v = PrfLookup(hini, kCall);
  if (!v || !PrfNamedFileExists(*v, kCall)) return FALSE;
  // Never write what could not be read back exactly (a name given twice or
  // holding a NUL, an oversized one): the file would be read-only from then
  // on.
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
  PrfOp op;
  op.kind = PrfOp::kReplace;
  op.content = std::make_shared<const IniFile>(std::move(back));
  return PrfChange(*v, kCall, std::move(op), false);
}

BOOL PrfWriteProfileValue(HINI hini, std::string_view app, const std::string_view* key,
                          const std::string_view* data) {
  static const char kCall[] = "PrfWriteProfileValue";
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  g_sized.valid = false;
  if (!key && data) {
    PrfError(SEVERITY_ERROR, PMERR_INVALID_PARAMETER, kCall, "data without a key");
    return FALSE;
  }
  return PrfWriteValue(hini, kCall, app, key, data, PrfFailThisCall());
}

void PrfTestReset() {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  g_sized.valid = false;
  g_saveDepth = 0;
  g_touched.clear();
  g_saveMarks.clear();
  g_closing.clear();
  g_user.reset();
  g_system.reset();
  g_opened.clear();
  g_failStep = 0;
  g_stepCount = 0;
  g_failCall = 0;
  g_failNextStep = false;
  g_onStep = nullptr;
  g_ignoreChangeTime = false;
  PrfBackupTestReset();
}

void PrfTestIgnoreChangeTime(BOOL on) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  g_ignoreChangeTime = on;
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

void PrfTestOnStep(std::function<void(ULONG)> fn) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  g_onStep = std::move(fn);
}
