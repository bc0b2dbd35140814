// talverin-prf: lists, reads and writes OS/2 profile files from the command
// line, through the same profile store as the program, lists and restores
// their backups, and compares two of them. Names and values are raw bytes.

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "editor/prfdiff.h"
#include "platform/lasterror.h"
#include "platform/os2.h"
#include "platform/prf/inidiff.h"
#include "platform/prf/inifile.h"
#include "platform/prf/initext.h"
#include "platform/prf/prfbackup.h"
#include "platform/prf/prfpaths.h"
#include "platform/prf/prfstore.h"
#include "platform/stdfiles.h"
#include "wpdata/names.h"

namespace {

enum Exit { kOk = 0, kNotThere = 1, kFailed = 2 };

const char kHelp[] =
    "usage: talverin-prf FILE COMMAND [ARGUMENTS]\n"
    "       talverin-prf diff [--system SYSFILE] FILE1 FILE2\n"
    "       talverin-prf --help | --version\n"
    "\n"
    "Reads and writes an OS/2 binary profile (INI) file. Every write is atomic:\n"
    "the file is the old one or the new one, never a torn one.\n"
    "\n"
    "commands:\n"
    "  list              the application names, one a line, in file order\n"
    "  list APP          the key names of application APP\n"
    "  get APP KEY       writes the value's bytes to standard output\n"
    "  set APP KEY       stores standard input (at most 65535 bytes) as the value\n"
    "  delete APP KEY    removes the key; an application goes with its last key\n"
    "  dump              prints every application, key and value as text\n"
    "  load              replaces the whole content with that text, read from\n"
    "                    standard input (dump | load gives the same bytes, but\n"
    "                    without the free space OS/2 leaves in a file it\n"
    "                    updated in place)\n"
    "  backups           lists the backups of FILE, newest first: number, time,\n"
    "                    size, what the next newer version changed, name\n"
    "  restore [BACKUP]  puts a backup back as FILE, after backing up FILE as it is:\n"
    "                    the newest that differs from FILE, or the one of that\n"
    "                    number or name in the list, 'original' (the oldest: FILE\n"
    "                    as it was before it was first changed), or the profile file\n"
    "                    at a path holding a '/'\n"
    "  diff              what differs from FILE1 to FILE2: applications and keys\n"
    "                    added (+), removed (-), changed (~), in another order (@);\n"
    "                    association values decoded, their objects named through\n"
    "                    the system profile SYSFILE when it is given\n"
    "\n"
    "Before a process first replaces a profile, the file as it was is kept in\n"
    "$XDG_STATE_HOME/talverin/backups (else ~/.local/state/talverin/backups);\n"
    "the last 20 per profile stay, and the oldest, marked (original), always.\n"
    "TALVERIN_BACKUPS=N keeps N, =off makes none. A write that only moves the\n"
    "program's windows (application TALVERIN) makes none.\n"
    "\n"
    "dump text: one line 'app \"NAME\"' per application, then one line\n"
    "'key \"NAME\" \"VALUE\"' per key, and last the line 'end'; bytes outside\n"
    "printable ASCII, '\"' and '\\' are written \\xHH, \\\" and \\\\. Empty lines and\n"
    "lines starting with # are ignored by load, which refuses text that does not\n"
    "end with the line 'end' (a dump that failed or was cut short).\n"
    "\n"
    "An empty argument ('') names an application or key whose name is empty;\n"
    "list shows such a name as an empty line.\n"
    "\n"
    "A missing FILE is an empty profile for set and load, which create it; delete\n"
    "finds nothing there to remove.\n"
    "\n"
    "exit status: 0 success; 1 the application or key is not there, there are no\n"
    "backups, restore changes nothing, or (diff) the files differ; 2 a file\n"
    "cannot be read or written, or bad usage.\n";

int Usage(const char* why) {
  fprintf(stderr, "talverin-prf: %s (try talverin-prf --help)\n", why);
  return kFailed;
}

// The store's last error as a sentence.
std::string StoreProblem() {
  PlatLastError e = PlatQueryLastError();
  return e.detail2[0] ? e.detail2 : "the profile call failed";
}

// Reports the store's last error in one line; 1 for a plain "not there".
int StoreFailure() {
  fprintf(stderr, "talverin-prf: %s\n", StoreProblem().c_str());
  return ERRORIDERROR(PlatQueryLastError().id) == PMERR_NOT_IN_IDX ? kNotThere : kFailed;
}

bool WriteOut(std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(1, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

// Standard input whole, or false past limit bytes or on a read error.
bool ReadIn(std::string* out, size_t limit) {
  char buf[65536];
  for (;;) {
    ssize_t n = read(0, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out->append(buf, size_t(n));
    if (out->size() > limit) return false;
  }
}

// Reads a value or a name list through the PM calls; false with the last
// error set when it is not there or cannot be read.
bool Query(HINI h, PCSZ app, PCSZ key, std::string* out) {
  ULONG size = 0;
  if (!PrfQueryProfileSize(h, app, key, &size)) return false;
  std::vector<char> buf(size_t(size) + 1);
  ULONG len = size;
  if (!PrfQueryProfileData(h, app, key, buf.data(), &len)) return false;
  out->assign(buf.data(), len);
  return true;
}

// Every name, the empty one too (which PM's name lists leave out, since it
// would end them), from the store's own copy of the content.
int List(HINI h, PCSZ app) {
  ULONG size = 0;
  std::string text;
  if (app && !PrfQueryProfileSize(h, app, nullptr, &size)) return StoreFailure();
  BOOL read = PrfVisitProfileContent(h, [&](const IniFile& f) {
    for (const IniApp& a : f.apps) {
      if (!app) {
        text.append(IniText(f, a.name)).push_back('\n');
      } else if (IniText(f, a.name) == app) {
        for (const IniKey& k : a.keys) text.append(IniText(f, k.name)).push_back('\n');
        break;
      }
    }
    return TRUE;
  });
  if (!read) return StoreFailure();
  return WriteOut(text) ? kOk : Usage("cannot write to standard output");
}

// Reads a whole profile through the store; false with one line on
// standard error when it is not there or cannot be read.
bool ReadProfile(const char* file, IniFile* out) {
  struct stat st;
  if (stat(file, &st) != 0) {
    fprintf(stderr, "talverin-prf: %s: %s\n", file, strerror(errno));
    return false;
  }
  HINI h = PrfOpenProfile(0, file);
  bool ok = h && PrfQueryProfileContent(h, out, nullptr);
  if (!ok) StoreFailure();
  if (h) PrfCloseProfile(h);
  return ok;
}

// The objects' display names, as the associations dialog shows them.
std::string ObjectName(HOBJECT h) {
  CHAR name[200] = {0};
  if (!GetObjectName(h, name, sizeof name)) return "";
  return std::string(name, strnlen(name, sizeof name));
}

int Diff(const std::vector<const char*>& args) {
  const char* system = nullptr;
  std::vector<const char*> files;
  for (size_t i = 0; i < args.size(); ++i) {
    if (strcmp(args[i], "--system") == 0 && !system && i + 1 < args.size())
      system = args[++i];
    else if (strncmp(args[i], "--", 2) == 0 && strcmp(args[i], "--system") != 0)
      return Usage((std::string("unknown option ") + args[i]).c_str());
    else
      files.push_back(args[i]);
  }
  if (files.size() != 2) return Usage("diff needs two files (and --system SYSFILE at most once)");
  IniFile a, b, sys;
  if (!ReadProfile(files[0], &a) || !ReadProfile(files[1], &b)) return kFailed;
  PrfDiffNamer namer;
  if (system) {
    if (!ReadProfile(system, &sys)) return kFailed;
    // The names come from the profiles as the program reads them: file
    // paths from the system profile, titles of abstract objects from the
    // second file. A message of the readers goes to standard error.
    setenv("SYSTEM_INI", system, 1);
    setenv("USER_INI", files[1], 1);
    setenv("TALVERIN_POPUP_STDERR", "1", 1);
    namer = ObjectName;
  }
  std::vector<IniDiffItem> items = IniDiff(a, b);
  if (items.empty()) return kOk;
  std::string text = std::string("--- ") + files[0] + "\n+++ " + files[1] + "\n";
  text += PrfDiffText(items, namer);
  return WriteOut(text) ? kNotThere : Usage("cannot write to standard output");
}

int Backups(const char* file) {
  std::vector<PrfBackupVersion> list;
  std::string problem;
  if (!PrfBackupHistory(file, &list, &problem)) {
    fprintf(stderr, "talverin-prf: %s\n", problem.c_str());
    return kFailed;
  }
  std::string profile = PrfBackupProfilePath(file);
  if (list.empty()) {
    fprintf(stderr, "talverin-prf: no backups of %s in %s\n", profile.c_str(),
            PrfBackupFolder().c_str());
    return kNotThere;
  }
  std::string text = "backups of " + profile + " in " + PrfBackupFolder() +
                     ", newest first; changes: what the next newer version (for 1, the file "
                     "now) changed\n";
  char line[256];
  snprintf(line, sizeof line, "%3s  %-25s  %10s  %-32s  %s\n", "#", "made", "bytes", "changes",
           "backup");
  text += line;
  for (size_t i = 0; i < list.size(); ++i) {
    const PrfBackupVersion& v = list[i];
    std::string changes = v.compared ? PrfDiffCountsText(v.changes) : v.problem;
    snprintf(line, sizeof line, "%3zu  %-25s  %10llu  ", i + 1,
             PrfBackupTimeText(v.backup.time, true).c_str(), (unsigned long long)v.backup.size);
    text += line;
    snprintf(line, sizeof line, "%-32s", changes.c_str());
    text += std::string(line) + "  " + v.backup.name +
            (i + 1 == list.size() ? "  (original)" : "") + "\n";
  }
  return WriteOut(text) ? kOk : Usage("cannot write to standard output");
}

int Restore(const char* file, const char* which) {
  HINI h = PrfOpenProfile(0, file);
  if (!h) {
    fprintf(stderr,
            "talverin-prf: %s; nothing restored (to restore in the place of a file that cannot "
            "be read, move that file away first)\n",
            StoreProblem().c_str());
    return kFailed;
  }
  PrfRestoreReport report;
  PrfRestoreResult result = PrfRestore(h, which, &report);
  PrfCloseProfile(h);
  if (result != PrfRestoreResult::kRestored) {
    fprintf(stderr, "talverin-prf: %s; nothing restored\n", report.problem.c_str());
    return result == PrfRestoreResult::kNothing ? kNotThere : kFailed;
  }
  printf("restored %s from %s%s\n", file, report.source.c_str(),
         !report.keptAs.empty()   ? ("; the file it replaced is kept as " + report.keptAs).c_str()
         : report.replacedNothing ? ""
                                  : "; backups are off: the file it replaced was not kept");
  return kOk;
}

// The text read as it comes, straight into the profile's bytes, which the
// store takes over: neither the text nor a second copy is ever whole in
// memory.
int Load(HINI h) {
  IniTextReader reader;
  char buf[65536];
  for (;;) {
    ssize_t n = read(0, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Usage("standard input cannot be read");
    if (n == 0) break;
    if (!reader.Feed(std::string_view(buf, size_t(n)))) return Usage(reader.why().c_str());
  }
  std::string bytes;
  if (!reader.Finish(&bytes)) return Usage(reader.why().c_str());
  if (PrfReplaceProfileBytes(h, std::move(bytes))) return kOk;
  int rc = StoreFailure();
  return rc == kNotThere ? kFailed : rc;
}

// Streamed from the store's own copy of the profile: the text is never
// whole in memory.
int Dump(HINI h) {
  bool written = true;
  BOOL read = PrfVisitProfileContent(h, [&](const IniFile& f) {
    written = IniDumpTextTo(f, [](std::string_view piece) { return WriteOut(piece); });
    return TRUE;
  });
  if (!read) return StoreFailure();
  return written ? kOk : Usage("cannot write to standard output");
}

}  // namespace

int main(int argc, char** argv) {
  PlatOpenStandardFiles();
  // Only in the place of FILE or COMMAND: names may be anything.
  for (int i = 1; i < argc && i < 3; ++i) {
    if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0) {
      fputs(kHelp, stdout);
      return kOk;
    }
    if (strcmp(argv[i], "--version") == 0) {
      printf("talverin-prf %s\n", TALVERIN_VERSION);
      return kOk;
    }
  }
  // No command starts with -, and a FILE that does is written ./-FILE.
  if (argc >= 2 && argv[1][0] == '-' && argv[1][1])
    return Usage((std::string("unknown option ") + argv[1]).c_str());
  if (argc >= 2 && strcmp(argv[1], "diff") == 0)
    return Diff(std::vector<const char*>(argv + 2, argv + argc));
  if (argc < 3) return Usage("a FILE and a COMMAND are needed");
  const char* file = argv[1];
  std::string cmd = argv[2];
  std::vector<const char*> args(argv + 3, argv + argc);
  auto want = [&](size_t n) { return args.size() == n; };

  if (cmd == "restore" && !args.empty() && !*args[0]) return Usage("a BACKUP cannot be empty");
  if ((cmd == "set" || cmd == "delete" || cmd == "load" || cmd == "restore") &&
      PrfReadOnlyRequested())
    return Usage(
        ("the profiles are opened read-only (TALVERIN_READONLY), so " + cmd + " writes nothing")
            .c_str());
  if (cmd == "backups") return want(0) ? Backups(file) : Usage("backups takes no arguments");
  if (cmd == "restore")
    return args.size() <= 1 ? Restore(file, args.empty() ? nullptr : args[0])
                            : Usage("restore takes one BACKUP at most");
  bool writes = cmd == "set" || cmd == "delete" || cmd == "load";
  bool reads = cmd == "list" || cmd == "get" || cmd == "dump";
  if (!writes && !reads) return Usage(("unknown command " + cmd).c_str());
  if ((cmd == "list" && args.size() > 1) ||
      ((cmd == "get" || cmd == "set" || cmd == "delete") && !want(2)) ||
      ((cmd == "dump" || cmd == "load") && !want(0)))
    return Usage(("wrong arguments for " + cmd).c_str());

  // Reading a file that is not there is most likely a wrong name.
  struct stat st;
  if (reads && stat(file, &st) != 0) {
    fprintf(stderr, "talverin-prf: %s: %s\n", file, strerror(errno));
    return kFailed;
  }
  HINI h = PrfOpenProfile(0, file);
  if (!h) {
    StoreFailure();
    return kFailed;
  }

  int rc = kOk;
  if (cmd == "list") {
    rc = List(h, args.empty() ? nullptr : args[0]);
  } else if (cmd == "get") {
    std::string value;
    if (!Query(h, args[0], args[1], &value))
      rc = StoreFailure();
    else if (!WriteOut(value))
      rc = Usage("cannot write to standard output");
  } else if (cmd == "set") {
    std::string value;
    if (!ReadIn(&value, kIniMaxValue)) {
      rc = Usage("standard input cannot be read or holds more than 65535 bytes");
    } else {
      std::string_view key = args[1], data = value;
      if (!PrfWriteProfileValue(h, args[0], &key, &data)) rc = StoreFailure();
    }
  } else if (cmd == "delete") {
    // Deleting what is not there changes nothing and succeeds in the store;
    // the tool still says so.
    ULONG size = 0;
    std::string_view key = args[1];
    if (!PrfQueryProfileSize(h, args[0], args[1], &size) ||
        !PrfWriteProfileValue(h, args[0], &key, nullptr))
      rc = StoreFailure();
  } else if (cmd == "dump") {
    rc = Dump(h);
  } else if (cmd == "load") {
    rc = Load(h);
  }
  PrfCloseProfile(h);
  return rc;
}
