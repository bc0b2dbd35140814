// Calls of the profile store beyond PM's, for talverin-prf and tests: the
// whole content of a profile at once, read or replaced in one atomic write.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os2def.h"
#include "platform/prf/inidiff.h"
#include "platform/prf/inifile.h"
#include "platform/prf/prfbackup.h"

// A value (or with no key an application's key-name list, with no
// application the list of applications) in one call, from one version of
// the file. FALSE with the last error set (PMERR_NOT_IN_IDX for a missing
// application or key) otherwise. The size and data queries of PM are this
// read in two calls: a data query right after the size query of the same
// value, no store call between, answers from the version the size came
// from.
BOOL PrfQueryProfileValue(HINI hini, PCSZ pszApp, PCSZ pszKey, std::string* out);

// A copy of the profile as it is on disk now. *writable (when given) tells
// whether writes to it are allowed. FALSE with the last error set when the
// file cannot be read.
BOOL PrfQueryProfileContent(HINI hini, IniFile* out, BOOL* writable);

// The same content lent instead of copied: fn is called once with the
// profile as it is on disk now, under the store's lock (it must call no
// store function), so that a large profile is never held twice. FALSE with
// the last error set when the file cannot be read; else what fn returned.
BOOL PrfVisitProfileContent(HINI hini, const std::function<BOOL(const IniFile&)>& fn);

// Replaces everything in the profile with content, under the same lock and
// atomic write as PrfWriteProfileData. FALSE, with the file left as it was
// and the last error set, on any failure.
BOOL PrfReplaceProfileContent(HINI hini, const IniFile& content);

// The same with a whole profile's bytes, which the store takes over: they
// must parse and be writable. Laid out as the store writes (IniTextReader
// makes them so), they become the store's model and are written as they
// are, never copied.
BOOL PrfReplaceProfileBytes(HINI hini, std::string bytes);

// Sets a value (data given) or deletes a key (data null), or with no key
// and no data the whole application, under names of any bytes but NUL: the
// empty name among them, which real profiles hold and PrfWriteProfileData
// refuses. The same checks, save, lock and atomic write as
// PrfWriteProfileData.
BOOL PrfWriteProfileValue(HINI hini, std::string_view app, const std::string_view* key,
                          const std::string_view* data);

// Puts a backup of the profile back: which names it by its number in the
// backup list (1 the newest), its name, "original" (the oldest, the file as
// it was before the program first changed it) or a path holding a '/' (any
// profile file); null takes the newest backup that differs from the file
// now (in what it holds: free space OS/2 left in either counts for
// nothing). What goes back must parse and be a profile the store writes,
// free space dropped as by every write; the file it replaces is backed up
// first, as by every write.
enum class PrfRestoreResult {
  kRestored,
  kNothing,  // nothing to put back, or the file holds it already: unchanged
  kFailed,   // refused or failed: unchanged
};
struct PrfRestoreReport {
  std::string source;            // the backup's name or the path
  std::string problem;           // why not, unless restored
  std::string keptAs;            // the backup of the file it replaced, when one was made
  bool replacedNothing = false;  // there was no file
};
PrfRestoreResult PrfRestore(HINI hini, const char* which, PrfRestoreReport* report);

// Whether writes to the profile are allowed (*pfWritable), as the file on
// disk stands now. FALSE with the last error set when the file cannot be
// read.
BOOL PrfQueryProfileWritable(HINI hini, BOOL* pfWritable);

// The backup of that name read and parsed. False, with *problem, when it
// cannot be read (PrfBackupRead) or does not parse.
bool PrfBackupParse(const std::string& name, IniFile* out, std::string* problem);

// A backup with what the next newer version (for the newest backup, the
// file now) changed after it, as talverin-prf backups lists them and the
// Restore dialog shows them.
struct PrfBackupVersion {
  PrfBackup backup;
  bool compared = false;  // changes holds the difference
  IniDiffCounts changes;
  std::string problem;  // unless compared: this backup, or the version after it, cannot be read
};

// The backups of the profile at path, newest first (the last one is the
// original), each with its changes. None when there are none. False, with
// *problem, when the backups folder cannot be used safely or read.
bool PrfBackupHistory(const std::string& path, std::vector<PrfBackupVersion>* out,
                      std::string* problem);
