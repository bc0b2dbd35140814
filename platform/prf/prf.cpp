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
// write. A query examines the file only when the view's watch (inotify on
// the file and the folders of its path) saw something, or cannot tell;
// a change it saw that left the identity as it was is compared byte for
// byte. Lookups go through a hash index of the parsed model, rebuilt lazily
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
// The files themselves (reads, atomic replacement, the writers' lock, the
// steps tests fail) are prffile.cpp's; this file keeps the views of the
// profiles and PM's calls over them.

#include "platform/prf.h"

#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/debug.h"
#include "platform/lasterror.h"
#include "platform/prf/inifile.h"
#include "platform/prf/iniindex.h"
#include "platform/prf/prfbackup.h"
#include "platform/prf/prffile.h"
#include "platform/prf/prfpaths.h"
#include "platform/prf/prfstore.h"
#include "platform/prf/prftest.h"

namespace {

// One change of a profile, as a write asks for it.
// kExpect changes nothing: it is what a caller read (value, or no key when
// present is false), which must still hold where it stands among the
// save's changes when the save lands.
struct PrfOp {
  enum Kind { kSet, kDeleteKey, kDeleteApp, kReplace, kExpect } kind = kSet;
  std::string app, key, value;
  bool present = true;
  // kReplace. Taken over by a write of it alone (see PrfCommit), so never
  // shared with a caller.
  std::shared_ptr<IniFile> content;
  bool contentAsWritten = false;  // its arena is its serialization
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
    case PrfOp::kExpect:
      return false;
  }
  return false;
}

// Whether op may change what app/key holds.
bool PrfTouches(const PrfOp& op, const PrfOp& expect) {
  switch (op.kind) {
    case PrfOp::kSet:
    case PrfOp::kDeleteKey:
      return op.app == expect.app && op.key == expect.key;
    case PrfOp::kDeleteApp:
      return op.app == expect.app;
    case PrfOp::kReplace:
      return true;
    case PrfOp::kExpect:
      return false;
  }
  return true;
}

// The application where the window-position calls keep the program's own
// positions: writes of it alone need no backup.
constexpr std::string_view kPrfPositionsApp = "TALVERIN";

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
  // Whether anything happened to the file since the store last examined
  // it, so that a query need not examine it again.
  PrfWatch watch;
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
  ULONG snapshot = 0;    // the batch of reads it was last looked at in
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

// The size query last answered, so that the data query right after it
// answers from the same version of the file (see PrfQueryProfileData).
struct PrfSized {
  bool valid = false;
  HINI hini = 0;
  bool appNull = false, keyNull = false;
  std::string app, key;  // kept, not freed, so that setting them allocates once
  // What the size query found: valid as long as no other store call came
  // between (each one clears valid), so the data query need not look again.
  std::string_view found;
  bool isList = false;
};
PrfSized g_sized;

ULONG g_failCall = 0;

// The open batch of reads (PrfBeginSnapshot): its depth, and its number.
ULONG g_snapshotDepth = 0;
ULONG g_snapshot = 0;

void PrfError(USHORT sev, USHORT code, const char* call, const std::string& text) {
  PlatSetLastError(sev, code, call, text.c_str());
}

std::string PrfEnvPath(const char* var, const char* fallback) {
  const char* v = getenv(var);
  if (v && *v) return PrfAbsolute(v);
  return PrfDataFolder() + "/" + fallback;
}

// True when the view's file still holds the bytes the store knows, as far
// as they tell: those it read (kept at the start of the arena) or the hash
// of those it wrote. Read in pieces, so that nothing is copied whole.
bool PrfFileIsKnown(const PrfView& v) {
  if (v.wrote) return PrfFileHolds(v.path, v.id, nullptr, v.hash);
  if (v.file.arena.size() < v.readSize) return false;
  std::string_view read(v.file.arena.data(), v.readSize);
  return PrfFileHolds(v.path, v.id, &read, 0);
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
    } else if (PrfReadOnlyRequested()) {
      // Looking only, a missing profile is nothing to look at, and no
      // write will make it.
      v.failCode = PMERR_INVALID_INI_FILE;
      v.failText = v.path + ": no such file (the profiles are opened read-only, so none is made)";
    }
    return;
  }
  v.failCode = PMERR_INVALID_INI_FILE;
  v.failText = v.path + ": " + problem;
}

// Brings the view up to the file on disk. False, last error set, when the
// file cannot be used. With compare (under the lock, before a write), a
// file whose identity is unchanged but in doubt is read and compared too.
// The file is examined only when its watch cannot tell that nothing
// happened to it.
bool PrfRefresh(PrfView& v, const char* call, bool compare = false) {
  // In a batch of reads the file is looked at once: its queries see that
  // version.
  if (!compare && g_snapshotDepth && v.snapshot == g_snapshot && v.loaded && !v.failCode)
    return true;
  v.snapshot = g_snapshotDepth ? g_snapshot : 0;
  PrfWatch::News news = v.watch.Look();
  if (!compare && v.loaded && !v.failCode && news == PrfWatch::kNothing) return true;
  v.watch.Arm(v.path);
  // A change seen that left the identity as it was (within one tick of the
  // clock) is compared as a write compares.
  if (news == PrfWatch::kSomething) compare = true;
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

// What every write checks first, in a save or not: the file read and
// parsed, and writable. FALSE with the last error set otherwise.
// True, with the last error set, when the profiles are to be looked at
// only.
bool PrfLookingOnly(PrfView& v, const char* call) {
  if (!PrfReadOnlyRequested()) return false;
  PrfError(SEVERITY_ERROR, PMERR_INI_READ_ONLY, call,
           v.path +
               ": the profile is opened read-only (--read-only or TALVERIN_READONLY): "
               "nothing is written");
  return true;
}

BOOL PrfCheckWritable(PrfView& v, const char* call, bool compare = false) {
  // Looking only, a save may still stage its changes (a dry run shows
  // them), but none ends in a write.
  if ((compare || g_saveDepth == 0) && PrfLookingOnly(v, call)) return FALSE;
  if (!PrfRefresh(v, call, compare)) return FALSE;
  if (v.readOnly) {
    PrfError(SEVERITY_ERROR, PMERR_INI_READ_ONLY, call, v.readOnlyText);
    return FALSE;
  }
  // Staged while looking only, a change is never written: the file need
  // not be writable (a dry run on a read-only mount shows its edit).
  if (PrfReadOnlyRequested()) return TRUE;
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
// Whether a and b hold the same applications, keys and values but for
// the program's own window positions (application "TALVERIN"), so that a
// write that only moves a window needs no backup.
bool PrfSameButPositions(const IniFile& a, const IniFile& b) {
  auto next = [](const IniFile& f, size_t i) {
    while (i < f.apps.size() && IniText(f, f.apps[i].name) == kPrfPositionsApp) ++i;
    return i;
  };
  size_t i = next(a, 0), j = next(b, 0);
  for (; i < a.apps.size() && j < b.apps.size(); i = next(a, i + 1), j = next(b, j + 1)) {
    const IniApp &x = a.apps[i], &y = b.apps[j];
    if (IniText(a, x.name) != IniText(b, y.name) || x.keys.size() != y.keys.size()) return false;
    for (size_t k = 0; k < x.keys.size(); ++k)
      if (IniText(a, x.keys[k].name) != IniText(b, y.keys[k].name) ||
          IniText(a, x.keys[k].value) != IniText(b, y.keys[k].value))
        return false;
  }
  return i == a.apps.size() && j == b.apps.size();
}

// Whether f holds what an expectation says was read: the value, or no key.
bool PrfHoldsExpected(const IniFile& f, const PrfOp& op) {
  long a = IniFindApp(f, op.app);
  long k = a < 0 ? -1 : IniFindKey(f, f.apps[size_t(a)], op.key);
  if (k < 0) return !op.present;
  return op.present && IniText(f, f.apps[size_t(a)].keys[size_t(k)].value) == op.value;
}

// A line on the prf trace channel (TALVERIN_TRACE=prf) for a replacement
// of the profile at path that the store completed: the call that made it,
// the changes it wrote and the file's new size.
void PrfTraceReplaced(const char* call, const std::string& path, size_t changes, size_t size) {
  TV_TRACE(prf, "%s wrote %s: %zu change%s, %zu bytes", call, path.c_str(), changes,
           changes == 1 ? "" : "s", size);
}

// One profile being committed, through the steps of PrfCommitViews.
struct PrfCommitting {
  PrfView* v = nullptr;
  const std::vector<PrfOp>* ops = nullptr;
  std::string target;  // the file replaced (links resolved)
  int dirFd = -1;
  int lockFd = -1;
  bool locked = false;
  // What verifying found: the result to write (the view's model itself for
  // one operation applied in place, else built), whether it differs from
  // the file, and whether it differs only in window positions.
  bool inPlace = false;
  bool asWritten = false;  // the result's arena is the bytes to write
  bool changed = false;
  bool positionsOnly = false;
  IniFile built;
  // The file's bytes as the view read them, verified under the lock, when
  // the view still holds them (its model keeps them at the start of its
  // arena until it writes), for the backup.
  bool oldKnown = false;
};

// Where the write goes, its folder made and opened. FALSE with the last
// error set when it cannot be.
BOOL PrfPrepare(PrfCommitting& c, const char* call) {
  PrfView& v = *c.v;
  std::string problem;
  if (!PrfWriteTarget(v.path, &c.target, &problem)) {
    PrfError(SEVERITY_ERROR, PMERR_INI_WRITE_FAIL, call, v.path + ": " + problem);
    return FALSE;
  }
  std::string dir = PrfDirName(c.target);
  if (!PrfMakeFolders(dir)) {
    PrfError(SEVERITY_ERROR, PMERR_INI_WRITE_FAIL, call,
             v.path + ": cannot create the folder " + dir + ": " + strerror(errno));
    return FALSE;
  }
  if (PrfStep()) c.dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (c.dirFd < 0) {
    PrfError(SEVERITY_ERROR, PMERR_INI_WRITE_FAIL, call,
             v.path + ": cannot open the folder " + dir + ": " + strerror(errno));
    return FALSE;
  }
  return TRUE;
}

BOOL PrfLockFile(PrfCommitting& c, const char* call, bool own) {
  std::string why;
  switch (PrfTakeFileLock(c.target, c.dirFd, own, &c.lockFd, &why)) {
    case PrfLockResult::kLocked:
      c.locked = true;
      return TRUE;
    case PrfLockResult::kReadOnly:
      PrfError(SEVERITY_ERROR, PMERR_INI_READ_ONLY, call, c.v->path + ": " + why);
      return FALSE;
    case PrfLockResult::kFailed:
      break;
  }
  PrfError(SEVERITY_ERROR, PMERR_INI_WRITE_FAIL, call, c.v->path + ": " + why);
  return FALSE;
}

// Under the lock: brings the view up to the file (re-read when another
// program changed it, compared when in doubt) and applies the operations
// to it, checking each expectation where it stands among them. FALSE with
// the last error set when the file cannot be written or an expectation
// fails (PMERR_INI_CONFLICT, *conflicts naming each key); the view's
// model is then as on disk.
//
// One operation is applied to the model in place; those of a save to a
// copy, compared whole with the file afterwards, so that a save whose
// changes cancel out writes nothing.
BOOL PrfVerify(PrfCommitting& c, const char* call, std::vector<std::string>* conflicts) {
  PrfView& v = *c.v;
  const std::vector<PrfOp>& ops = *c.ops;
  if (!PrfCheckWritable(v, call, true)) return FALSE;
  c.oldKnown = v.id.exists && !v.wrote && v.file.arena.size() >= v.readSize &&
               off_t(v.readSize) == v.id.size;
  // Content loaded into a file that is not there creates it, even empty.
  bool creates = false;
  for (const PrfOp& op : ops) creates |= op.kind == PrfOp::kReplace && !v.id.exists;
  c.inPlace = ops.size() == 1 && ops[0].kind != PrfOp::kExpect;
  if (c.inPlace && ops[0].kind == PrfOp::kReplace && &ops != &v.staged &&
      ops[0].content.use_count() == 1) {
    // Replacing content of a write of its own: the content becomes the
    // model, without a copy, and the old model goes before the write.
    c.changed = !IniSameContent(v.file, *ops[0].content) || creates;
    if (c.changed) {
      c.oldKnown = false;  // the model with the old bytes goes
      c.positionsOnly = v.id.exists && PrfSameButPositions(v.file, *ops[0].content);
      v.file = std::move(*ops[0].content);
      *ops[0].content = IniFile{};
      c.asWritten = ops[0].contentAsWritten;
    }
    return TRUE;
  }
  if (c.inPlace) {
    // A replacement applied in place takes the new content's arena.
    if (ops[0].kind == PrfOp::kReplace) c.oldKnown = false;
    c.changed = PrfApply(v.file, ops[0]) || creates;
    c.positionsOnly =
        v.id.exists && ops[0].kind != PrfOp::kReplace && ops[0].app == kPrfPositionsApp;
    return TRUE;
  }
  // An expectation that no change before it touches is checked against
  // the file itself; only one behind a change of its key needs the
  // changes replayed in their order.
  size_t failed = conflicts->size();
  bool replay = false;
  for (size_t i = 0; i < ops.size() && !replay; ++i) {
    if (ops[i].kind != PrfOp::kExpect) continue;
    for (size_t j = 0; j < i && !replay; ++j) replay = PrfTouches(ops[j], ops[i]);
    if (!replay && !PrfHoldsExpected(v.file, ops[i]))
      conflicts->push_back(ops[i].app + "\t" + ops[i].key);
  }
  if (replay) {
    conflicts->resize(failed);
    c.built = v.file;
    for (const PrfOp& op : ops) {
      if (op.kind != PrfOp::kExpect)
        PrfApply(c.built, op);
      else if (!PrfHoldsExpected(c.built, op))
        conflicts->push_back(op.app + "\t" + op.key);
    }
  } else if (conflicts->size() == failed) {
    // The model with the save's changes, when the file has not been read
    // again since it was built.
    if (v.stagedValid && &ops == &v.staged) {
      c.built = std::move(v.stagedFile);
    } else {
      c.built = v.file;
      for (const PrfOp& op : ops) PrfApply(c.built, op);
    }
  }
  v.stagedValid = false;
  if (conflicts->size() > failed) {
    c.built = IniFile{};
    std::string names;
    for (size_t i = failed; i < conflicts->size(); ++i) {
      std::string shown = (*conflicts)[i];
      shown.replace(shown.find('\t'), 1, "\" \"");
      names += (names.empty() ? "\"" : ", \"") + shown + "\"";
    }
    PrfError(SEVERITY_ERROR, PMERR_INI_CONFLICT, call,
             v.path + ": another program changed " + names + " since it was read");
    return FALSE;
  }
  c.changed = creates || !IniSameContent(c.built, v.file);
  c.positionsOnly = c.changed && v.id.exists && PrfSameButPositions(v.file, c.built);
  return TRUE;
}

// Replaces the file with what verifying built, when that differs from the
// file. FALSE with the last error set, the file as it was, when it cannot.
BOOL PrfWrite(PrfCommitting& c, const char* call) {
  PrfView& v = *c.v;
  if (!c.changed) return TRUE;
  IniFile& result = c.inPlace ? v.file : c.built;
  std::string serialized, what;
  std::string_view bytes;
  PrfIdentity written;
  bool unflushed = false;
  if (c.asWritten)
    bytes = result.arena;
  else if (IniSerialize(result, &serialized))
    bytes = serialized;
  if (bytes.empty()) {
    PrfError(SEVERITY_ERROR, PMERR_INI_WRITE_FAIL, call,
             v.path + ": the profile would be larger than the format allows");
    return FALSE;
  }
  const std::string_view old(v.file.arena.data(), c.oldKnown ? v.readSize : 0);
  if (!PrfBackupBeforeReplace(c.target, bytes, c.oldKnown ? &old : nullptr, c.positionsOnly,
                              &what)) {
    PrfError(SEVERITY_ERROR, PMERR_INI_WRITE_FAIL, call, v.path + ": " + what);
    return FALSE;
  }
  if (!PrfReplaceFile(c.target, c.dirFd, bytes, &written, &what, &unflushed, &v.watch)) {
    v.watch.DropOwn();
    PrfBackupWriteFailed(c.target);
    PrfError(SEVERITY_ERROR, PMERR_INI_WRITE_FAIL, call, v.path + ": " + what);
    return FALSE;
  }
  PrfTraceReplaced(call, v.path,
                   size_t(std::count_if(c.ops->begin(), c.ops->end(),
                                        [](const PrfOp& op) { return op.kind != PrfOp::kExpect; })),
                   bytes.size());
  PrfBackupAfterReplace(c.target, c.positionsOnly);
  if (!c.inPlace) v.file = std::move(c.built);
  v.id = written;
  v.knownAt = PrfStampNow();
  v.wrote = true;
  v.hash = PrfHash(bytes);
  // The events of this write are no news. Another program's change after
  // it shows in the file's identity, or, within the same clock tick, in the
  // events of the new file, watched since before its rename.
  bool changedSince = v.watch.OwnWriteEnded();
  v.watch.Arm(v.path);
  struct stat st;
  if (changedSince || stat(v.path.c_str(), &st) != 0 ||
      !PrfSameIdentity(PrfIdentityOf(st), written))
    v.loaded = false;
  // Without a backup to put back, the completed rename counts: the value
  // is stored, but the folder entry may not survive a crash yet.
  if (unflushed)
    PrfError(SEVERITY_WARNING, PMERR_INI_WRITE_FAIL, call,
             v.path + ": stored, but the folder could not be flushed to disk");
  // Edits leave old values in the arena; start afresh from what was
  // written once the waste outweighs the profile.
  if (!c.asWritten && v.file.arena.size() > 2 * bytes.size() + 65536) {
    IniFile fresh;
    IniParseReport report;
    if (IniParse(std::move(serialized), &fresh, &report)) v.file = std::move(fresh);
  }
  return TRUE;
}

// Commits the operations of each profile as one step against other
// writers: every file prepared, then locked (the user's own lock once, the
// files in the order of their paths, so that two writers of the same
// profiles never wait for each other), then verified, and only when every
// one verified, written in the order given (the system profile's handles
// table before the user profile that refers to it), then unlocked. FALSE
// with the last error of the first failure: a profile that failed, and
// every one after it when the failure came before the writes, is unchanged
// on disk. *conflicts names the keys another program changed, when given.
BOOL PrfCommitViews(std::vector<PrfCommitting>& all, const char* call,
                    std::vector<std::string>* conflicts = nullptr) {
  std::vector<std::string> found;
  if (!conflicts) conflicts = &found;
  // Looking only: not even a folder or a lock is made.
  if (PrfLookingOnly(*all[0].v, call)) return FALSE;
  BOOL ok = TRUE;
  for (PrfCommitting& c : all)
    if (!PrfPrepare(c, call)) ok = FALSE;
  int own = -1;
  if (ok) {
    std::string why;
    if (PrfTakeOwnLock(PrfPrivateFolderOpen(), &own, &why) != PrfLockResult::kLocked) {
      PrfError(SEVERITY_ERROR, PMERR_INI_WRITE_FAIL, call, all[0].v->path + ": " + why);
      ok = FALSE;
    }
  }
  std::vector<PrfCommitting*> order;
  order.reserve(all.size());
  for (PrfCommitting& c : all) order.push_back(&c);
  std::sort(order.begin(), order.end(),
            [](const PrfCommitting* a, const PrfCommitting* b) { return a->target < b->target; });
  for (size_t i = 0; ok && i < order.size(); ++i) {
    if (PrfLockFile(*order[i], call, own >= 0)) continue;
    ok = FALSE;
    // Without a lock of the user's own, a reader of the file can hold the
    // write off: say why there was none.
    std::string why = own < 0 ? PrfPrivateFolderProblem() : std::string();
    PlatLastError e = PlatQueryLastError();
    if (!why.empty())
      PrfError(ERRORIDSEV(e.id), ERRORIDERROR(e.id), call,
               std::string(e.detail2) + "; no lock of your own could be had (" + why +
                   ": set XDG_RUNTIME_DIR)");
  }
  // Every file verified, even after a conflict, so that each view is the
  // file on disk and every conflicting key is named.
  BOOL verified = ok;
  PlatLastError first{};
  for (PrfCommitting& c : all) {
    if (ok && !PrfVerify(c, call, conflicts) && verified) {
      verified = FALSE;
      first = PlatQueryLastError();
    }
  }
  if (ok && !verified) {
    PlatSetLastError(ERRORIDSEV(first.id), ERRORIDERROR(first.id), first.detail1, first.detail2);
    ok = FALSE;
  }
  bool wrote = ok;
  for (PrfCommitting& c : all) {
    if (wrote && !PrfWrite(c, call)) {
      wrote = false;
      ok = FALSE;
    }
    // A change applied in place that was not written: read the file again
    // at the next use, so that the view stays what is on disk.
    if (c.inPlace && c.changed && !wrote) c.v->loaded = false;
  }
  for (PrfCommitting& c : all) {
    // Whatever happened above (a re-read, the change, a fresh parse), the
    // index may describe another model now.
    IniIndexReset(c.v->index);
    if (c.locked) PrfReleaseFileLock(c.lockFd, c.dirFd);
    if (c.dirFd >= 0) close(c.dirFd);
  }
  PrfReleaseOwnLock(own);
  return ok;
}

// One profile's operations, committed alone.
BOOL PrfCommit(PrfView& v, const char* call, const std::vector<PrfOp>& ops) {
  std::vector<PrfCommitting> one(1);
  one[0].v = &v;
  one[0].ops = &ops;
  return PrfCommitViews(one, call);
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

// Ends the outermost save: the profiles it changed get their changes in
// one step (PrfCommitViews), or, with commit false, none. A profile whose
// changes leave it as it is takes no part, expectations and all: nothing
// of it is written, so nothing of another program's can be lost.
BOOL PrfFinishSave(bool commit) {
  static const char kCall[] = "PrfEndSave";
  std::vector<PrfCommitting> all;
  BOOL ok = TRUE;
  if (commit) {
    for (PrfView* v : g_touched) {
      if (v->staged.empty() || PrfSaveChangesNothing(*v, kCall)) continue;
      PrfCommitting c;
      c.v = v;
      c.ops = &v->staged;
      all.push_back(std::move(c));
    }
    if (!all.empty()) ok = PrfCommitViews(all, kCall);
  }
  PlatLastError last = PlatQueryLastError();
  for (PrfView* v : g_touched) {
    v->staged.clear();
    v->stagedValid = false;
    v->stagedFile = IniFile{};
    IniIndexReset(v->stagedIndex);
    v->touched = false;
  }
  g_touched.clear();
  g_saveMarks.clear();
  g_closing.clear();
  if (!ok) PlatSetLastError(ERRORIDSEV(last.id), ERRORIDERROR(last.id), last.detail1, last.detail2);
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
  PrfStepsFailNext(failThis);
  BOOL ok = PrfCommit(v, call, ops);
  PrfStepsFailNext(false);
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
bool PrfLocate(HINI hini, PCSZ app, PCSZ key, const char* call, std::string_view* out,
               bool* isList) {
  PrfView* v = PrfLookup(hini, call);
  if (!v || !PrfRefresh(*v, call)) return false;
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
}

// True when this data query follows the size query of the same value, no
// store call between.
bool PrfFollowsItsSize(HINI hini, PCSZ app, PCSZ key) {
  if (!g_sized.valid) return false;
  g_sized.valid = false;
  if (g_sized.hini != hini || g_sized.appNull != !app || g_sized.keyNull != !key) return false;
  return (!app || g_sized.app == app) && (!key || g_sized.key == key);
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

bool PrfReadOnlyRequested() {
  const char* v = getenv("TALVERIN_READONLY");
  return v && *v && strcmp(v, "0") != 0;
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
  g_sized.found = found;
  g_sized.isList = isList;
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
  std::string_view found = g_sized.found;
  bool isList = g_sized.isList;
  if (!sameVersion && !PrfLocate(hini, pszApp, pszKey, kCall, &found, &isList)) return FALSE;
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

BOOL PrfVisitProfileContent(HINI hini, const std::function<BOOL(const IniFile&)>& fn) {
  static const char kCall[] = "PrfVisitProfileContent";
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  g_sized.valid = false;
  PrfView* v = PrfLookup(hini, kCall);
  if (!v || !PrfRefresh(*v, kCall)) return FALSE;
  IniIndex* index;
  return fn(PrfModel(*v, &index));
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
  op.content = std::make_shared<IniFile>(std::move(back));
  op.contentAsWritten = report.asWritten;
  return PrfChange(*v, kCall, std::move(op), false);
}

BOOL PrfReplaceProfileBytes(HINI hini, std::string bytes) {
  static const char kCall[] = "PrfReplaceProfileBytes";
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  g_sized.valid = false;
  PrfView* v = PrfLookup(hini, kCall);
  if (!v || !PrfNamedFileExists(*v, kCall)) return FALSE;
  auto content = std::make_shared<IniFile>();
  IniParseReport report;
  if (!IniParse(std::move(bytes), content.get(), &report) || !report.writable) {
    std::string reason = report.ok ? report.readOnlyReason : report.error;
    PrfError(SEVERITY_ERROR, PMERR_INVALID_PARAMETER, kCall,
             v->path + ": the new content cannot be stored as it is" +
                 (reason.empty() ? std::string() : ": " + reason));
    return FALSE;
  }
  PrfOp op;
  op.kind = PrfOp::kReplace;
  op.content = std::move(content);
  op.contentAsWritten = report.asWritten;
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

BOOL PrfBeginSnapshot(void) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  if (g_snapshotDepth++ == 0) ++g_snapshot;
  return TRUE;
}

BOOL PrfEndSnapshot(void) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  if (g_snapshotDepth == 0) {
    PrfError(SEVERITY_ERROR, PMERR_INVALID_PARAMETER, "PrfEndSnapshot",
             "no batch of reads is open");
    return FALSE;
  }
  --g_snapshotDepth;
  return TRUE;
}

BOOL PrfQueryProfileValue(HINI hini, PCSZ pszApp, PCSZ pszKey, std::string* out) {
  static const char kCall[] = "PrfQueryProfileValue";
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  g_sized.valid = false;
  std::string_view found;
  bool isList = false;
  if (!PrfLocate(hini, pszApp, pszKey, kCall, &found, &isList)) return FALSE;
  out->assign(found);
  return TRUE;
}

BOOL PrfExpectProfileData(HINI hini, PCSZ pszApp, PCSZ pszKey, const void* pData, ULONG cbData) {
  static const char kCall[] = "PrfExpectProfileData";
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  g_sized.valid = false;
  if (!pszApp || !pszKey || (!pData && cbData)) {
    PrfError(SEVERITY_ERROR, PMERR_INVALID_PARAMETER, kCall,
             !pszApp || !pszKey ? "no application or key name" : "a length without data");
    return FALSE;
  }
  PrfView* v = PrfLookup(hini, kCall);
  if (!v) return FALSE;
  PrfOp op;
  op.kind = PrfOp::kExpect;
  op.app = pszApp;
  op.key = pszKey;
  op.present = pData != nullptr;
  if (pData) op.value.assign(static_cast<const char*>(pData), cbData);
  if (g_saveDepth) {
    v->staged.push_back(std::move(op));
    if (!v->touched) {
      v->touched = true;
      g_touched.push_back(v);
    }
    return TRUE;
  }
  if (!PrfRefresh(*v, kCall)) return FALSE;
  if (PrfHoldsExpected(v->file, op)) return TRUE;
  PrfError(SEVERITY_ERROR, PMERR_INI_CONFLICT, kCall,
           v->path + ": another program changed \"" + op.app + "\" \"" + op.key +
               "\" since it was read");
  return FALSE;
}

void PrfTestReset() {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  g_sized.valid = false;
  g_saveDepth = 0;
  g_snapshotDepth = 0;
  g_touched.clear();
  g_saveMarks.clear();
  g_closing.clear();
  g_user.reset();
  g_system.reset();
  g_opened.clear();
  PrfStepsFailAt(0);
  g_failCall = 0;
  PrfStepsFailNext(false);
  PrfStepsOnEach(nullptr);
  PrfIgnoreChangeTime(false);
  PrfWatch::Enable(true);
  PrfBackupTestReset();
}

void PrfTestIgnoreChangeTime(BOOL on) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  PrfIgnoreChangeTime(on);
}

void PrfTestWatchFiles(BOOL on) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  PrfWatch::Enable(on);
}

void PrfTestFailStep(ULONG n) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  PrfStepsFailAt(n);
}

ULONG PrfTestStepCount() {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  return ULONG(PrfStepsTaken());
}

void PrfTestFailWriteCall(ULONG n) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  g_failCall = n;
}

void PrfTestOnStep(std::function<void(ULONG)> fn) {
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  if (fn)
    PrfStepsOnEach([fn = std::move(fn)](unsigned long n) { fn(ULONG(n)); });
  else
    PrfStepsOnEach(nullptr);
}

BOOL PrfQueryProfileWritable(HINI hini, BOOL* pfWritable) {
  static const char kCall[] = "PrfQueryProfileWritable";
  std::lock_guard<std::recursive_mutex> lock(g_mutex);
  g_sized.valid = false;
  PrfView* v = PrfLookup(hini, kCall);
  if (!v || !PrfRefresh(*v, kCall)) return FALSE;
  // What a write checks first, without its error: looking only, a file the
  // store cannot write back exactly, one without write permission.
  PlatLastError kept = PlatQueryLastError();
  *pfWritable = PrfCheckWritable(*v, kCall);
  PlatSetLastError(ERRORIDSEV(kept.id), ERRORIDERROR(kept.id), kept.detail1, kept.detail2);
  return TRUE;
}
