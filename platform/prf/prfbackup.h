// The way back: before a process first replaces a profile, a private copy
// of the file as it was goes to the user's backups folder,
// $XDG_STATE_HOME/talverin/backups (XDG_STATE_HOME absolute), else
// ~/.local/state/talverin/backups. The last 20 per profile are kept;
// TALVERIN_BACKUPS=N keeps N, TALVERIN_BACKUPS=off (or 0) makes none.
//
// A backup is named LABEL.STAMP.HASH: the profile's file name (at most 64
// bytes; '/' and bytes outside printable ASCII as '_'), the UTC time it was
// made (YYYYMMDDTHHMMSS.ffffffZ, so that names sort by time), and 8 hex
// digits of a hash of the profile's full path, so that two OS2.INI files
// never mix. Copies are 0600 in a 0700 folder, written under a temporary
// name, flushed and only then given their name: a name of this form always
// holds a whole copy.
//
// The folders are trusted only when they are real folders owned by the
// user: a symbolic link or a folder of another user is refused; one that
// other users could enter (backups) or write (talverin) is closed to them
// and the user is told so on standard error.
#pragma once

#include <stdint.h>
#include <time.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/os2def.h"

// ---- the store's hook

// Called by the store under its lock, right before it replaces the file at
// target (absolute, links resolved) with newBytes. The first time in this
// process that target is replaced by other bytes than its own, copies the
// file as it is now (oldBytes, when the store holds them, else read) into
// the backups folder and flushes the copy (unless the newest backup of the
// profile already holds these bytes). A write
// that changes only the program's window positions (positionsOnly) needs
// none and counts for nothing, but for the very first backup of a profile
// (the original: the file before the program changed anything of it). True when the write may go
// on: a backup was made, one was made earlier in this process, or none is needed (no file yet, no
// change, backups off). False, with *problem saying why, when no backup could be made: the caller
// must then leave the file as it is.
bool PrfBackupBeforeReplace(const std::string& target, std::string_view newBytes,
                            const std::string_view* oldBytes, bool positionsOnly,
                            std::string* problem);

// Called by the store when the replacement that PrfBackupBeforeReplace was
// called for failed, the file being as it was: the backup made for it is
// removed, so that the newest backup is never a copy of what is there.
void PrfBackupWriteFailed(const std::string& target);

// Called by the store after it replaced target: the first time after this
// process made its backup of target, removes the profile's oldest backups
// beyond the number kept, but for the oldest of all (the file as it was
// before the program first changed it), which is always kept. A failure
// here is ignored: the write has succeeded, and a backup too many harms
// nothing.
void PrfBackupAfterReplace(const std::string& target, bool positionsOnly);

// Makes the next replacement of the profile at path back up the file as it
// is then, although this process backed it up before: a restore puts
// another version in its place, and what it replaces (a session's saves,
// say) must be kept as well.
void PrfBackupBeforeNextReplace(const std::string& path);

// The backups folder opened (made when missing): the user's own, closed to
// everyone else, so that a lock on it is one no other user can hold. When
// it cannot be had (no home folder, a read-only one), a folder of the same
// kind in $XDG_RUNTIME_DIR, else in /tmp; -1 when none is safely the
// user's.
int PrfPrivateFolderOpen();
// Why the last PrfPrivateFolderOpen found no folder safely the user's for
// the lock in the runtime folder or /tmp (another user's folder there);
// empty when it found one, or none was needed.
std::string PrfPrivateFolderProblem();

// ---- for talverin-prf

struct PrfBackup {
  std::string name;  // the file name in the backups folder
  std::string stamp;
  struct timespec time = {0, 0};  // when it was made, from the stamp
  uint64_t size = 0;
};

// When a backup was made, in local time as the lists show it:
// "2024-01-31 14:40:12", with the zone after it when asked ("+0100").
std::string PrfBackupTimeText(const struct timespec& when, bool withZone);

// The backups folder, as above; empty when there is no home folder.
std::string PrfBackupFolder();

// The full path by which backups know the profile at path (the file itself
// when path is a symbolic link, the real folder otherwise).
std::string PrfBackupProfilePath(const std::string& path);

// The backups of the profile at path, newest first; none when the folder
// does not exist. Only regular files of the user count. False, with
// *problem, when the folder cannot be used safely or read.
bool PrfBackupList(const std::string& path, std::vector<PrfBackup>* out, std::string* problem);

// Whether name is a backup's name at all, and whether it is one of the
// profile at path.
enum class PrfBackupOwner { kNotABackup, kOtherProfile, kThisProfile };
PrfBackupOwner PrfBackupOwnerOf(const std::string& name, const std::string& path);

// Reads the backup of that name whole: a regular file of the user in the
// backups folder, never through a link. False, with *problem, otherwise.
bool PrfBackupRead(const std::string& name, std::string* bytes, std::string* problem);

// The name of the backup this process made (or found already made) of the
// profile at path before it first replaced it; empty when none.
std::string PrfBackupMadeOf(const std::string& path);

// ---- test seams, compiled in always; the program never calls them

// Forgets which profiles this process has backed up (as a new process
// would) and switches fault injection off. PrfTestReset calls it.
void PrfBackupTestReset();

// Makes the nth low-level step of making backups from now on fail with err
// (create a folder, open it, read the profile, create, write, flush, close
// or name the copy, flush the folder), counted from 1; 0 switches it off.
void PrfBackupTestFailStep(ULONG n, int err);

// Steps taken since the last PrfBackupTestFailStep or reset.
ULONG PrfBackupTestStepCount();
