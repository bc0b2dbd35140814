// talverin-prf: lists, reads and writes OS/2 profile files from the command
// line, through the same profile store as the program. Names and values are
// raw bytes.

#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "os2.h"
#include "platform/lasterror.h"
#include "prf/inifile.h"
#include "prf/initext.h"
#include "prf/prfstore.h"

namespace {

enum Exit { kOk = 0, kNotThere = 1, kFailed = 2 };

const char kHelp[] =
    "usage: talverin-prf FILE COMMAND [ARGUMENTS]\n"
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
    "\n"
    "dump text: one line 'app \"NAME\"' per application, then one line\n"
    "'key \"NAME\" \"VALUE\"' per key; bytes outside printable ASCII, '\"' and '\\'\n"
    "are written \\xHH, \\\" and \\\\. Empty lines and lines starting with # are\n"
    "ignored by load.\n"
    "\n"
    "A missing FILE is an empty profile for set, delete and load, which create it.\n"
    "\n"
    "exit status: 0 success; 1 the application or key is not there; 2 the file\n"
    "cannot be read or written, or bad usage.\n";

int Usage(const char* why) {
  fprintf(stderr, "talverin-prf: %s (try talverin-prf --help)\n", why);
  return kFailed;
}

// Reports the store's last error in one line; 1 for a plain "not there".
int StoreFailure() {
  PlatLastError e = PlatQueryLastError();
  fprintf(stderr, "talverin-prf: %s\n", e.detail2[0] ? e.detail2 : "the profile call failed");
  return ERRORIDERROR(e.id) == PMERR_NOT_IN_IDX ? kNotThere : kFailed;
}

bool WriteOut(const std::string& bytes) {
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

int List(HINI h, PCSZ app) {
  std::string list;
  if (!Query(h, app, nullptr, &list)) return StoreFailure();
  std::string text;
  for (size_t at = 0; at < list.size() && list[at];) {
    size_t end = list.find('\0', at);
    if (end == std::string::npos) end = list.size();
    text.append(list, at, end - at);
    text.push_back('\n');
    at = end + 1;
  }
  return WriteOut(text) ? kOk : Usage("cannot write to standard output");
}

int Dump(HINI h) {
  IniFile f;
  if (!PrfQueryProfileContent(h, &f, nullptr)) return StoreFailure();
  return WriteOut(IniDumpText(f)) ? kOk : Usage("cannot write to standard output");
}

}  // namespace

int main(int argc, char** argv) {
  // Only in the place of FILE or COMMAND: names may be anything.
  for (int i = 1; i < argc && i < 3; ++i) {
    if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0) {
      fputs(kHelp, stdout);
      return kOk;
    }
  }
  if (argc < 3) return Usage("a FILE and a COMMAND are needed");
  const char* file = argv[1];
  std::string cmd = argv[2];
  std::vector<const char*> args(argv + 3, argv + argc);
  auto want = [&](size_t n) { return args.size() == n; };

  bool writes = cmd == "set" || cmd == "delete" || cmd == "load";
  bool reads = cmd == "list" || cmd == "get" || cmd == "dump";
  if (!writes && !reads) return Usage(("unknown command " + cmd).c_str());
  if ((cmd == "list" && args.size() > 1) ||
      ((cmd == "get" || cmd == "set" || cmd == "delete") && !want(2)) ||
      ((cmd == "dump" || cmd == "load") && !want(0)))
    return Usage(("wrong arguments for " + cmd).c_str());
  for (const char* a : args)
    if (!*a) return Usage("names cannot be empty");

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
    } else if (!PrfWriteProfileData(h, args[0], args[1], value.data(), ULONG(value.size()))) {
      rc = StoreFailure();
    }
  } else if (cmd == "delete") {
    if (!PrfWriteProfileData(h, args[0], args[1], nullptr, 0)) rc = StoreFailure();
  } else if (cmd == "dump") {
    rc = Dump(h);
  } else if (cmd == "load") {
    std::string text, why;
    IniFile f;
    if (!ReadIn(&text, size_t(1) << 32)) {
      rc = Usage("standard input cannot be read");
    } else if (!IniParseText(text, &f, &why)) {
      rc = Usage(why.c_str());
    } else if (!PrfReplaceProfileContent(h, f)) {
      rc = StoreFailure();
      if (rc == kNotThere) rc = kFailed;
    }
  }
  PrfCloseProfile(h);
  return rc;
}
