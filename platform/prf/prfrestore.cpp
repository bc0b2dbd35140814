// Putting a backup back: what a restore chooses, and the write itself,
// through the store's calls (so that the file it replaces gets its backup
// too), for talverin-prf and the program's Restore window.

#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/lasterror.h"
#include "platform/os2.h"
#include "platform/prf/inidiff.h"
#include "platform/prf/inifile.h"
#include "platform/prf/prfbackup.h"
#include "platform/prf/prfpaths.h"
#include "platform/prf/prfstore.h"

namespace {

// The file at a path the user gave, read whole as a profile is.
bool RestoreReadPath(const std::string& path, std::string* bytes, std::string* problem) {
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0)
    *problem = path + ": " + strerror(errno);
  else if (!S_ISREG(st.st_mode))
    *problem = path + ": not a regular file";
  else if (uint64_t(st.st_size) > 0xFFFFFFFFu)
    *problem = path + ": larger than a profile can be (4 GB)";
  if (!problem->empty()) {
    if (fd >= 0) close(fd);
    return false;
  }
  bytes->clear();
  char buf[65536];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
    if (n > 0) bytes->append(buf, size_t(n));
  int err = errno;
  close(fd);
  if (n < 0) {
    *problem = path + ": " + strerror(err);
    return false;
  }
  return true;
}

}  // namespace

bool PrfBackupParse(const std::string& name, IniFile* out, std::string* problem) {
  std::string bytes;
  IniParseReport report;
  if (!PrfBackupRead(name, &bytes, problem)) return false;
  if (!IniParse(std::move(bytes), out, &report)) {
    *problem = "does not parse: " + report.error;
    return false;
  }
  return true;
}

bool PrfBackupHistory(const std::string& path, std::vector<PrfBackupVersion>* out,
                      std::string* problem) {
  out->clear();
  std::vector<PrfBackup> list;
  if (!PrfBackupList(path, &list, problem)) return false;
  if (list.empty()) return true;
  // Each version against the next newer one; the newest against the file.
  IniFile newer;
  std::string newerProblem;
  struct stat st;
  HINI h = stat(path.c_str(), &st) == 0 ? PrfOpenProfile(0, path.c_str()) : 0;
  if (!h || !PrfQueryProfileContent(h, &newer, nullptr))
    newerProblem = h ? "the file now cannot be read" : "there is no file now";
  if (h) PrfCloseProfile(h);
  for (const PrfBackup& b : list) {
    PrfBackupVersion v;
    v.backup = b;
    IniFile version;
    bool parsed = PrfBackupParse(b.name, &version, &v.problem);
    if (parsed && newerProblem.empty()) {
      v.changes = IniDiffCount(IniDiff(version, newer));
      v.compared = true;
    } else if (parsed) {
      v.problem = newerProblem;
    }
    if (parsed) {
      newer = std::move(version);
      newerProblem.clear();
    } else {
      newerProblem = "the next newer backup " + v.problem;
    }
    out->push_back(std::move(v));
  }
  return true;
}

PrfRestoreResult PrfRestore(HINI hini, const char* which, PrfRestoreReport* report) {
  *report = PrfRestoreReport{};
  const std::string path = PrfProfilePath(hini);
  auto refuse = [&](PrfRestoreResult r, const std::string& why) {
    report->problem = why;
    return r;
  };

  // The file as it is now: a restore that would put back what it holds
  // changes nothing, and says so. What it holds counts, not its layout: a
  // profile that OS/2 updated in place holds free space that a write drops.
  IniFile now;
  struct stat st;
  bool exists = stat(path.c_str(), &st) == 0;
  if (!PrfQueryProfileContent(hini, &now, nullptr)) {
    PlatLastError e = PlatQueryLastError();
    return refuse(PrfRestoreResult::kFailed,
                  std::string(e.detail2[0] ? e.detail2 : "the profile cannot be read") +
                      " (to restore in the place of a file that cannot be read, move that "
                      "file away first)");
  }

  std::string bytes, problem;
  std::string arg = which ? which : "";
  bool number = !arg.empty() && arg.find_first_not_of("0123456789") == std::string::npos;
  if (arg.find('/') != std::string::npos) {
    // A path is the user's explicit choice: any profile file may go back.
    if (!RestoreReadPath(arg, &bytes, &problem)) return refuse(PrfRestoreResult::kFailed, problem);
    report->source = arg;
  } else {
    std::vector<PrfBackup> list;
    if (!PrfBackupList(path, &list, &problem)) return refuse(PrfRestoreResult::kFailed, problem);
    if ((!which || number || arg == "original") && list.empty())
      return refuse(PrfRestoreResult::kFailed,
                    "no backups of " + PrfBackupProfilePath(path) + " in " + PrfBackupFolder());
    if (!which) {
      // The newest that differs from the file: a backup that a process
      // killed before its write made holds the file as it is.
      for (const PrfBackup& b : list) {
        std::string got;
        if (!PrfBackupRead(b.name, &got, &problem))
          return refuse(PrfRestoreResult::kFailed, problem);
        IniFile held;
        IniParseReport parsed;
        if (!exists || !IniParse(got, &held, &parsed) || !IniSameContent(held, now)) {
          arg = b.name;
          bytes = std::move(got);
          break;
        }
      }
      if (arg.empty())
        return refuse(PrfRestoreResult::kNothing,
                      "every backup of " + path + " holds what the file holds now");
    } else if (number || arg == "original") {
      size_t n = arg == "original" ? list.size() : size_t(strtoull(which, nullptr, 10));
      if (n < 1 || n > list.size())
        return refuse(PrfRestoreResult::kFailed, "there is no backup number " + arg +
                                                     " (talverin-prf FILE backups lists " +
                                                     std::to_string(list.size()) + ")");
      arg = list[n - 1].name;
    } else if (PrfBackupOwnerOf(arg, path) == PrfBackupOwner::kNotABackup) {
      return refuse(PrfRestoreResult::kFailed,
                    arg +
                        " is no backup's name, no number from the list, not \"original\" and "
                        "no path (a path holds a '/')");
    }
    if (bytes.empty() && !PrfBackupRead(arg, &bytes, &problem))
      return refuse(PrfRestoreResult::kFailed, problem);
    if (PrfBackupOwnerOf(arg, path) == PrfBackupOwner::kOtherProfile)
      return refuse(PrfRestoreResult::kFailed,
                    arg + " is a backup of another profile; to put it in " + path +
                        " all the same, give its path: " + PrfBackupFolder() + "/" + arg);
    report->source = arg;
  }

  // Only what goes back whole: a backup that does not parse, or one that
  // the store would not write (as it writes to no such file), stays where
  // it is. Free space that OS/2 left in it is dropped, as by every write.
  IniFile content;
  IniParseReport parsed;
  if (!IniParse(bytes, &content, &parsed))
    return refuse(PrfRestoreResult::kFailed,
                  report->source + ": not a valid profile: " + parsed.error);
  if (!parsed.writable)
    return refuse(PrfRestoreResult::kFailed,
                  report->source + ": cannot be written back exactly: " + parsed.readOnlyReason);
  if (exists && IniSameContent(content, now))
    return refuse(PrfRestoreResult::kNothing, path + " already holds " + report->source);
  // The file it replaces is kept even when this process kept an older
  // version of it before (the program restores after its own saves).
  PrfBackupBeforeNextReplace(path);
  if (!PrfReplaceProfileContent(hini, content)) {
    PlatLastError e = PlatQueryLastError();
    return refuse(PrfRestoreResult::kFailed, e.detail2[0] ? e.detail2 : "the write failed");
  }
  report->keptAs = PrfBackupMadeOf(path);
  report->replacedNothing = !exists;
  return PrfRestoreResult::kRestored;
}
