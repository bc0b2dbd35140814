// talverin-assoc: the Workplace Shell's file associations from the command
// line. Lists, shows, finds the users of a program, checks what is broken
// and edits with the dialogs' own rules, through the routines the dialogs
// use: the association table, the display names, the object records, the
// Workplace Shell services and the profile store.

#include <signal.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "codepage.h"
#include "editor/assocrules.h"
#include "editor/assoctable.h"
#include "msg/globals.h"
#include "os2.h"
#include "platform/lasterror.h"
#include "prf/inifile.h"
#include "prf/prfpaths.h"
#include "win/driver.h"
#include "wpdata/names.h"
#include "wpdata/objects.h"
#include "wpdata/profile.h"
#include "wps/drives.h"
#include "wps/handles.h"

namespace {

enum Exit { kDone = 0, kRefused = 1, kFailed = 2 };

const char kProgram[] = "talverin-assoc";

// The dialog's buffer for a display name, and room for any OS/2 path.
const USHORT kNameBuffer = CCH_OBJECTNAME;
const USHORT kPathBuffer = 4096;
// What the add dialogs let a user type.
const size_t kMaxTypedName = ASSOC_NAME_MAX - 1;
const size_t kMaxPath = 255;

const char kHelp[] =
    "usage: talverin-assoc [OPTIONS] COMMAND [ARGUMENTS]\n"
    "\n"
    "The file associations of an OS/2 user profile: the types (PMWP_ASSOC_TYPE)\n"
    "and filters (PMWP_ASSOC_FILTER), each with its programs, the first being\n"
    "the default.\n"
    "\n"
    "commands:\n"
    "  types                   every type and its programs, one a line\n"
    "  filters                 every filter and its programs, one a line\n"
    "  show NAME               one type or filter, one program a line\n"
    "  uses PROGRAM            every type and filter that lists the program\n"
    "  check                   every problem of both tables, one a line\n"
    "  add-type NAME           adds a type without programs\n"
    "  add-filter NAME         adds a filter without programs (upper-cased)\n"
    "  remove NAME             removes a type or filter\n"
    "  link NAME PROGRAM       adds the program to the end of the list\n"
    "  unlink NAME PROGRAM     removes the program from the list\n"
    "  default NAME PROGRAM    makes the program the default: it swaps places\n"
    "                          with the old default\n"
    "  prune                   removes every program that check reports as no\n"
    "                          such object\n"
    "\n"
    "NAME is a type as stored (case counts) or a filter (case ignored).\n"
    "PROGRAM is the title of a program object, an OS/2 path (C:\\OS2\\E.EXE), or\n"
    "an object handle in hexadecimal (0x3004D) or decimal (196685).\n"
    "\n"
    "options:\n"
    "  --user FILE       the user profile (default: USER_INI, else OS2.INI in\n"
    "                    the data folder)\n"
    "  --system FILE     the system profile (default: SYSTEM_INI, else\n"
    "                    OS2SYS.INI in the data folder)\n"
    "  --handles         shows the object handles too\n"
    "  --json            JSON on standard output (types, filters, show, uses,\n"
    "                    check)\n"
    "  --type, --filter  NAME is a type, or a filter (when it is both)\n"
    "  --title           PROGRAM is a title, even one that looks like a path or\n"
    "                    a handle\n"
    "  --dry-run         shows what an edit would write and writes nothing\n"
    "  --missing-files   prune also removes programs whose file is missing on a\n"
    "                    mapped drive\n"
    "  --                ends the options (for a NAME starting with -)\n"
    "  --version         the program's version\n"
    "\n"
    "Every edit is one save: all of it is written, or nothing.\n"
    "\n"
    "exit status: 0 done (check: no problems); 1 refused, nothing written (check:\n"
    "problems found); 2 the profiles cannot be read or written, or bad usage.\n";

// ---- texts: profile bytes are in the OS/2 code page, the terminal UTF-8

ULONG g_cp = CP_DEFAULT;

void PutUtf8(std::string* out, char32_t c) {
  if (c < 0x80) {
    out->push_back((char)c);
  } else if (c < 0x800) {
    out->push_back((char)(0xC0 | (c >> 6)));
    out->push_back((char)(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out->push_back((char)(0xE0 | (c >> 12)));
    out->push_back((char)(0x80 | ((c >> 6) & 0x3F)));
    out->push_back((char)(0x80 | (c & 0x3F)));
  } else {
    out->push_back((char)(0xF0 | (c >> 18)));
    out->push_back((char)(0x80 | ((c >> 12) & 0x3F)));
    out->push_back((char)(0x80 | ((c >> 6) & 0x3F)));
    out->push_back((char)(0x80 | (c & 0x3F)));
  }
}

// Decodes well-formed UTF-8 (no overlong forms, no surrogates); false for
// anything else.
bool DecodeUtf8(std::string_view s, std::u32string* out) {
  for (size_t i = 0; i < s.size();) {
    unsigned char b = (unsigned char)s[i];
    int n = b < 0x80             ? 0
            : (b & 0xE0) == 0xC0 ? 1
            : (b & 0xF0) == 0xE0 ? 2
            : (b & 0xF8) == 0xF0 ? 3
                                 : -1;
    if (n < 0) return false;
    char32_t c = n == 0 ? b : n == 1 ? (b & 0x1F) : n == 2 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; k <= n; k++) {
      if (i + (size_t)k >= s.size()) return false;
      unsigned char t = (unsigned char)s[i + (size_t)k];
      if ((t & 0xC0) != 0x80) return false;
      c = (c << 6) | (t & 0x3F);
    }
    static const char32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
    if (c < kMin[n] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return false;
    out->push_back(c);
    i += (size_t)n + 1;
  }
  return true;
}

// A profile text for the terminal: UTF-8, each control character as '?',
// so that no byte of a profile acts as a terminal command.
std::string Shown(std::string_view bytes) {
  std::u16string text = CpToUnicode(g_cp, bytes);
  std::string out;
  out.reserve(text.size());
  for (char16_t c : text) PutUtf8(&out, c < 0x20 || c == 0x7F ? U'?' : c);
  return out;
}

// A text of the host (a file name, the store's words): UTF-8 when it is,
// else read in the code page; control characters as '?'.
std::string HostShown(std::string_view bytes) {
  std::u32string decoded;
  if (!DecodeUtf8(bytes, &decoded)) return Shown(bytes);
  std::string out;
  for (char32_t c : decoded)
    PutUtf8(&out, c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) ? U'?' : c);
  return out;
}

// A profile text as a JSON string, quotes included: every control
// character escaped, everything else UTF-8.
std::string Json(std::string_view bytes) {
  std::u16string text = CpToUnicode(g_cp, bytes);
  std::string out = "\"";
  for (char16_t c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char esc[8];
          snprintf(esc, sizeof esc, "\\u%04X", (unsigned)c);
          out += esc;
        } else {
          PutUtf8(&out, c);
        }
    }
  }
  return out + "\"";
}

// A command-line text (UTF-8) in the code page. False with *why set when it
// is not UTF-8 or holds a character the code page lacks.
bool FromArgument(const char* arg, std::string* bytes, std::string* why) {
  std::u32string decoded;
  if (!DecodeUtf8(arg, &decoded)) {
    *why = "is not valid UTF-8";
    return false;
  }
  std::u16string text;
  for (char32_t c : decoded) {
    if (c > 0xFFFF) {
      std::string ch;
      PutUtf8(&ch, c);
      *why = "holds " + ch + ", which code page " + std::to_string(g_cp) + " cannot hold";
      return false;
    }
    text.push_back((char16_t)c);
  }
  char32_t missing = 0;
  if (!CpFromUnicode(g_cp, text, bytes, &missing)) {
    std::string ch;
    PutUtf8(&ch, missing);
    *why = "holds " + ch + ", which code page " + std::to_string(g_cp) + " cannot hold";
    return false;
  }
  return true;
}

std::string Hex(HOBJECT h) {
  char text[16];
  snprintf(text, sizeof text, "0x%lX", (unsigned long)h);
  return text;
}

char Upper(char c) {
  return (c >= 'a' && c <= 'z') ? (char)(c - 'a' + 'A') : c;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++)
    if (Upper(a[i]) != Upper(b[i])) return false;
  return true;
}

// The order of the dialog's sorted lists: case ignored, then byte order.
bool SortsBefore(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; i++) {
    unsigned char ca = (unsigned char)Upper(a[i]), cb = (unsigned char)Upper(b[i]);
    if (ca != cb) return ca < cb;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

// ---- messages: the tool's own words, and what the data routines report

void Say(const std::string& text) {
  std::string line = std::string(kProgram) + ": " + text + "\n";
  fputs(line.c_str(), stderr);
}

// The layer has no window here: every message box of the data routines
// (DisplayMessage, ShowErrorBox) comes to this driver, which puts it on
// standard error at once, line by line, and answers OK. Without it a
// message box fails and DisplayMessage would take the terminal for its
// text-mode pop-up and wait for a key.
class ReportDriver : public WinDriver {
 public:
  bool Open() override { return true; }
  bool WaitForInput() override { return false; }
  ULONG MessageBox(HWND, PCSZ pszText, PCSZ pszCaption, ULONG, ULONG) override {
    reports++;
    std::string_view text = pszText;
    std::string head = HostShown(pszCaption);
    if (!context.empty()) head = context + ": " + head;
    bool first = true;
    while (!text.empty() || first) {
      size_t nl = text.find('\n');
      std::string_view line = text.substr(0, nl);
      if (first || !line.empty()) Say((first ? head + ": " : std::string("  ")) + HostShown(line));
      first = false;
      if (nl == std::string_view::npos) break;
      text.remove_prefix(nl + 1);
    }
    return MBID_OK;
  }
  ULONG reports = 0;
  std::string context;  // what the tool is doing, said before a report
};

ReportDriver g_driver;

// Sets what the reports of the data routines are about, for a scope.
class Context {
 public:
  explicit Context(const std::string& what) : saved_(g_driver.context) { g_driver.context = what; }
  ~Context() { g_driver.context = saved_; }

 private:
  std::string saved_;
};

// The store's words for its last failure.
std::string StoreDetail() {
  PlatLastError e = PlatQueryLastError();
  if (e.detail2[0]) return HostShown(e.detail2);
  if (e.detail1[0]) return HostShown(e.detail1);
  return "the profile call failed";
}

int Usage(const std::string& why) {
  Say(why + " (try talverin-assoc --help)");
  return kFailed;
}

int Refuse(const std::string& why) {
  Say(why);
  return kRefused;
}

// ---- the profiles and the two tables

struct Table {
  Table(const char* a, const char* w) : app(a), word(w) {}
  const char* app;
  const char* word;  // "type" / "filter"
  AssocTable* t = nullptr;
  ULONG loaded = 0;  // entries read from the profile
  // Each loaded entry's handles as read, for showing what an edit changes.
  std::vector<std::vector<HOBJECT>> before;
};

Table g_types("PMWP_ASSOC_TYPE", "type");
Table g_filters("PMWP_ASSOC_FILTER", "filter");

bool IsLive(const AssocEntry& e) {
  return e.count != ASSOC_DELETED;
}

std::string EntryKey(const AssocEntry& e) {
  return AssocEntryKey(&e);
}

// A profile the tool works on must be there and readable as a whole; a
// missing file is most likely a wrong name, and the store would take it
// for an empty profile.
int OpenProfile(HINI hini, const char* which, const char* option, const char* variable,
                const char* file) {
  std::string path = PrfProfilePath(hini);
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    int err = errno;
    Say("the " + std::string(which) + " profile " + HostShown(path) + ": " + strerror(err) +
        " (name it with " + option + " FILE or " + variable + "; Talverin creates a demo " + file +
        " in its data folder when it first starts)");
    return kFailed;
  }
  ULONG cb = 0;
  if (!PrfQueryProfileSize(hini, nullptr, nullptr, &cb)) {
    Say("the " + std::string(which) + " profile cannot be read: " + StoreDetail());
    return kFailed;
  }
  return kDone;
}

// Loads one table. A profile without the application has no table (t stays
// null); a key list that cannot be read is a failure.
int LoadTable(Table* table) {
  Context c(std::string("reading the ") + table->word + "s");
  ULONG before = g_driver.reports;
  table->t = LoadAssocTable(table->app);
  if (!table->t) return g_driver.reports != before ? kFailed : kDone;
  table->loaded = table->t->count;
  table->before.resize(table->loaded);
  for (ULONG i = 0; i < table->loaded; i++) {
    const AssocEntry& e = table->t->entries[i];
    table->before[i].assign(e.handles, e.handles + e.count);
  }
  return kDone;
}

int LoadTables() {
  if (LoadTable(&g_types) != kDone || LoadTable(&g_filters) != kDone) {
    Say("the user profile cannot be read: " + StoreDetail());
    return kFailed;
  }
  return kDone;
}

// ---- objects: what a handle names, as the dialogs resolve it

struct Object {
  bool fs = false;          // a file-system handle
  bool exists = false;      // an abstract object record, or a node path
  bool unreadable = false;  // the record is there but could not be read
  bool named = false;       // a display name was found
  bool program = false;     // a program object, or a path with a program ending
  std::string name;         // the display name, as GetObjectName gives it
  std::string path;         // a file-system object's whole path
  std::string cls;          // an abstract object's class
  std::string shown;        // ProgramText's words, once made
};

std::unordered_map<HOBJECT, Object> g_objects;

const Object& Resolve(HOBJECT h) {
  auto it = g_objects.find(h);
  if (it != g_objects.end()) return it->second;
  Object o;
  o.fs = IsFileSystemHandle(h);
  char name[kNameBuffer] = "";
  if (o.fs) {
    o.named = GetObjectName(h, name, sizeof name);
    std::vector<char> path(kPathBuffer, '\0');
    o.exists = GetPathFromHandle(HINI_SYSTEMPROFILE, h, path.data(), kPathBuffer);
    if (o.exists) o.path = path.data();
    o.program = o.exists && IsProgramPath(o.path.c_str());
  } else {
    // GetObjectName's two steps, the record kept for its class.
    ULONG before = g_driver.reports;
    ULONG cb = 0;
    PBYTE record = GetObjectRecord(h, &cb);
    o.exists = record != nullptr;
    o.unreadable = !record && g_driver.reports != before;
    if (record) {
      o.named = GetObjectTitle(record, cb, name, sizeof name) != 0;
      char cls[64];
      GetRecordClassName(record, cb, cls, sizeof cls);
      o.cls = cls;
      o.program = IsProgramRecord(record, cb);
      free(record);
    }
  }
  if (o.named) o.name = name;
  return g_objects.emplace(h, std::move(o)).first->second;
}

// The handles table may have changed: what was resolved may not hold.
void ForgetObjects() {
  g_objects.clear();
}

// How a program reads in a list: its display name, or what it is not.
std::string ProgramText(HOBJECT h, bool withHandle) {
  const Object& o = Resolve(h);
  if (o.shown.empty()) {
    std::string& text = const_cast<Object&>(o).shown;
    if (!o.named) {
      text = (o.exists ? "untitled object " : "unknown object ") + Hex(h);
    } else {
      // As the dialog lists it: a line feed as a blank.
      std::string name = o.name;
      std::replace(name.begin(), name.end(), '\n', ' ');
      text = Shown(name);
    }
  }
  return withHandle && o.named ? o.shown + " (" + Hex(h) + ")" : o.shown;
}

std::string ProgramJson(HOBJECT h, ULONG position) {
  const Object& o = Resolve(h);
  std::string j = "{\"position\":" + std::to_string(position) +
                  ",\"handle\":" + std::to_string((unsigned long)h) + ",\"hex\":\"" + Hex(h) +
                  "\",\"class\":" + std::to_string(HIUSHORT(h)) + ",\"kind\":\"" +
                  (o.fs ? "file" : "abstract") + "\",\"resolved\":" + (o.named ? "true" : "false") +
                  ",\"name\":" + (o.named ? Json(o.name) : "null");
  if (o.fs) j += ",\"path\":" + (o.exists ? Json(o.path) : std::string("null"));
  return j + "}";
}

std::string EntryJson(const Table& table, const AssocEntry& e) {
  std::string j = "{\"table\":\"" + std::string(table.word) + "\",\"name\":" + Json(EntryKey(e)) +
                  ",\"programs\":[";
  for (ULONG i = 0; i < e.count; i++) j += (i ? "," : "") + ProgramJson(e.handles[i], i + 1);
  return j + "]}";
}

std::string EntryLine(const AssocEntry& e, bool withHandles) {
  std::string line = Shown(EntryKey(e)) + ":";
  if (e.count == 0) return line + " (no programs)";
  for (ULONG i = 0; i < e.count; i++)
    line += (i ? ", " : " ") + ProgramText(e.handles[i], withHandles);
  return line;
}

std::string Quoted(const Table& table, const AssocEntry& e) {
  return std::string(table.word) + " \"" + Shown(EntryKey(e)) + "\"";
}

std::vector<AssocEntry*> SortedEntries(const Table& table) {
  std::vector<AssocEntry*> list;
  if (!table.t) return list;
  for (ULONG i = 0; i < table.t->count; i++)
    if (IsLive(table.t->entries[i])) list.push_back(&table.t->entries[i]);
  std::stable_sort(list.begin(), list.end(), [](const AssocEntry* a, const AssocEntry* b) {
    return SortsBefore(AssocEntryKey(a), AssocEntryKey(b));
  });
  return list;
}

bool WriteOut(const std::string& text) {
  return fwrite(text.data(), 1, text.size(), stdout) == text.size() && fflush(stdout) == 0;
}

int Output(const std::string& text) {
  if (WriteOut(text)) return kDone;
  Say(std::string("cannot write to standard output: ") + strerror(errno));
  return kFailed;
}

// ---- options

struct Options {
  std::string user, system;
  bool json = false, handles = false, dryRun = false, missingFiles = false, title = false;
  int which = 0;  // 0 both tables, 1 types, 2 filters
  std::vector<std::string> args;
};

// ---- finding what the user names

struct Found {
  Table* table = nullptr;
  AssocEntry* entry = nullptr;
};

// A type by its key exactly; a filter exactly, else without regard to case.
std::vector<AssocEntry*> Matches(Table& table, const std::string& name) {
  std::vector<AssocEntry*> exact, loose;
  if (!table.t) return exact;
  for (ULONG i = 0; i < table.t->count; i++) {
    AssocEntry* e = &table.t->entries[i];
    if (!IsLive(*e)) continue;
    std::string key = EntryKey(*e);
    if (key == name) exact.push_back(e);
    if (SameIgnoringCase(key, name)) loose.push_back(e);
  }
  if (!exact.empty() || &table == &g_types) return exact;
  return loose;
}

int FindEntry(const Options& opt, const std::string& name, Found* found) {
  std::vector<Found> hits;
  for (Table* table : {&g_types, &g_filters}) {
    if ((opt.which == 1 && table != &g_types) || (opt.which == 2 && table != &g_filters)) continue;
    std::vector<AssocEntry*> m = Matches(*table, name);
    if (m.size() > 1) {
      std::string names;
      for (AssocEntry* e : m) names += (names.empty() ? "" : ", ") + Shown(EntryKey(*e));
      return Refuse("\"" + Shown(name) + "\" names " + std::to_string(m.size()) + " " +
                    table->word + "s (" + names + "); give one exactly as it is written");
    }
    if (m.size() == 1) hits.push_back(Found{table, m[0]});
  }
  if (hits.size() > 1)
    return Refuse("\"" + Shown(name) +
                  "\" is both a type and a filter: say which with --type or --filter");
  if (hits.empty()) {
    std::string where = opt.which == 1 ? "type" : opt.which == 2 ? "filter" : "type or filter";
    std::string hint;
    if (opt.which != 2 && g_types.t) {
      for (ULONG i = 0; i < g_types.t->count; i++) {
        const AssocEntry& e = g_types.t->entries[i];
        if (IsLive(e) && SameIgnoringCase(EntryKey(e), name)) {
          hint = " (a type's case counts: there is \"" + Shown(EntryKey(e)) + "\")";
          break;
        }
      }
    }
    return Refuse("no " + where + " \"" + Shown(name) + "\"" + hint);
  }
  *found = hits[0];
  return kDone;
}

// What a PROGRAM argument names.
struct Target {
  enum Kind { kHandle, kPath, kTitle } kind = kTitle;
  HOBJECT handle = 0;
  std::string text;              // path or title, in the code page
  std::vector<HOBJECT> objects;  // the program objects of a title
};

bool ParseHandle(const std::string& s, HOBJECT* h) {
  unsigned long long v = 0;
  size_t i = 0;
  bool hex = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
  if (hex) i = 2;
  if (i >= s.size() || s.size() - i > (hex ? 8u : 10u)) return false;
  for (; i < s.size(); i++) {
    int d = hex && isxdigit((unsigned char)s[i])
                ? (isdigit((unsigned char)s[i]) ? s[i] - '0' : (Upper(s[i]) - 'A' + 10))
            : isdigit((unsigned char)s[i]) ? s[i] - '0'
                                           : -1;
    if (d < 0) return false;
    v = v * (hex ? 16 : 10) + (unsigned)d;
  }
  if (v > 0xFFFFFFFFull) return false;
  *h = (HOBJECT)v;
  return true;
}

void CollectProgram(HOBJECT hobj, PCSZ pszTitle, PVOID pUser) {
  auto* list = static_cast<std::vector<std::pair<HOBJECT, std::string>>*>(pUser);
  list->emplace_back(hobj, pszTitle);
}

// The program objects titled text: exactly, else without regard to case.
std::vector<HOBJECT> ProgramsTitled(const std::string& text) {
  Context c("reading the program objects");
  std::vector<std::pair<HOBJECT, std::string>> all;
  EnumProgramObjects(CollectProgram, &all);
  std::vector<HOBJECT> exact, loose;
  for (const auto& p : all) {
    if (p.second == text) exact.push_back(p.first);
    if (SameIgnoringCase(p.second, text)) loose.push_back(p.first);
  }
  return exact.empty() ? loose : exact;
}

int ParseTarget(const Options& opt, const std::string& arg, Target* t) {
  std::string why;
  if (!FromArgument(arg.c_str(), &t->text, &why)) return Refuse("PROGRAM " + why);
  if (t->text.empty()) return Refuse("PROGRAM cannot be empty");
  if (!opt.title && ParseHandle(t->text, &t->handle)) {
    if (t->handle == 0) return Refuse("0 is no object handle");
    t->kind = Target::kHandle;
  } else if (!opt.title && isalpha((unsigned char)t->text[0]) && t->text[1] == ':') {
    t->kind = Target::kPath;
    if (t->text.size() > kMaxPath) return Refuse("a program path holds at most 255 characters");
  } else {
    t->kind = Target::kTitle;
    t->objects = ProgramsTitled(t->text);
    if (t->objects.empty()) return Refuse("no program object is titled \"" + Shown(t->text) + "\"");
  }
  return kDone;
}

// An OS/2 path as the handles table spells it, for comparing: backslashes,
// no empty names and no ".", each ".." taking the name before it away (as
// the drive map reads a path), no trailing backslash but after the drive.
std::string NormalPath(const std::string& path) {
  std::vector<std::string> names;
  std::string name;
  auto take = [&] {
    if (name == "..") {
      if (names.size() > 1) names.pop_back();
    } else if (!name.empty() && name != ".") {
      names.push_back(name);
    }
    name.clear();
  };
  for (char c : path) {
    if (c == '/' || c == '\\')
      take();
    else
      name.push_back(c);
  }
  take();
  std::string out;
  for (size_t i = 0; i < names.size(); i++) out += (i ? "\\" : "") + names[i];
  if (names.size() == 1) out += "\\";
  return out;
}

// Abstract handles name the same record whatever their class.
bool SameObject(HOBJECT a, HOBJECT b) {
  if (a == b) return true;
  return !IsFileSystemHandle(a) && !IsFileSystemHandle(b) && LOUSHORT(a) == LOUSHORT(b);
}

bool Names(const Target& t, HOBJECT h) {
  switch (t.kind) {
    case Target::kHandle:
      return SameObject(t.handle, h);
    case Target::kTitle:
      for (HOBJECT o : t.objects)
        if (SameObject(o, h)) return true;
      return false;
    case Target::kPath: {
      const Object& o = Resolve(h);
      return o.fs && o.exists && SameIgnoringCase(NormalPath(o.path), NormalPath(t.text));
    }
  }
  return false;
}

std::string TargetText(const Target& t) {
  return t.kind == Target::kHandle ? Hex(t.handle) : Shown(t.text);
}

// ---- read-only commands

int ListTable(const Options& opt, const Table& table) {
  std::string out;
  std::vector<AssocEntry*> list = SortedEntries(table);
  if (!table.t) Say("the user profile has no " + std::string(table.word) + "s (" + table.app + ")");
  if (opt.json) {
    out = "{\"table\":\"" + std::string(table.word) + "\",\"application\":\"" + table.app +
          "\",\"entries\":[";
    for (size_t i = 0; i < list.size(); i++) out += (i ? ",\n" : "\n") + EntryJson(table, *list[i]);
    out += "\n]}\n";
  } else {
    for (AssocEntry* e : list) out += EntryLine(*e, opt.handles) + "\n";
  }
  return Output(out);
}

int Show(const Options& opt) {
  std::string name, why;
  if (!FromArgument(opt.args[1].c_str(), &name, &why)) return Refuse("NAME " + why);
  Found f;
  if (int rc = FindEntry(opt, name, &f)) return rc;
  if (opt.json) return Output(EntryJson(*f.table, *f.entry) + "\n");
  std::string out = Quoted(*f.table, *f.entry) + "\n";
  if (f.entry->count == 0) out += "  (no programs)\n";
  for (ULONG i = 0; i < f.entry->count; i++)
    out += "  " + std::to_string(i + 1) + " " + ProgramText(f.entry->handles[i], opt.handles) +
           (i == 0 ? ", the default" : "") + "\n";
  return Output(out);
}

int Uses(const Options& opt) {
  Target t;
  if (int rc = ParseTarget(opt, opt.args[1], &t)) return rc;
  std::string text, json;
  for (Table* table : {&g_types, &g_filters}) {
    for (AssocEntry* e : SortedEntries(*table)) {
      for (ULONG i = 0; i < e->count; i++) {
        if (!Names(t, e->handles[i])) continue;
        text += Quoted(*table, *e) +
                (i == 0 ? std::string(" (default)") : " (position " + std::to_string(i + 1) + ")");
        if (opt.handles) text += " " + Hex(e->handles[i]);
        text += "\n";
        json += std::string(json.empty() ? "\n" : ",\n") + "{\"table\":\"" + table->word +
                "\",\"name\":" + Json(EntryKey(*e)) + ",\"position\":" + std::to_string(i + 1) +
                ",\"program\":" + ProgramJson(e->handles[i], i + 1) + "}";
      }
    }
  }
  if (opt.json) return Output("{\"uses\":[" + json + "\n]}\n");
  return Output(text);
}

// ---- check

struct Problem {
  const Table* table = nullptr;  // none for a problem of the handles table
  const AssocEntry* entry = nullptr;
  ULONG position = 0;  // 1-based; 0 for the entry as a whole
  HOBJECT handle = 0;
  const char* kind;
  std::string text;  // for the terminal, UTF-8
};

enum { kTableOk, kTableMissing, kTableDamaged };

// Whether path lookups can be trusted: a system profile without a handles
// table, or with one that does not parse whole, leaves file-system handles
// unresolved that may well name files.
int HandlesTableState(std::string* detail) {
  Context c("reading the handles table");
  ULONG cb = 0;
  const BYTE* block = QueryHandlesBlock(HINI_SYSTEMPROFILE, &cb);
  char app[100];
  GetHandlesAppName(HINI_SYSTEMPROFILE, app, sizeof app);
  if (!block) {
    *detail = "the system profile has no handles table (BLOCK1 of " + Shown(app) + ")";
    return kTableMissing;
  }
  WpsHandlesTable parsed;
  std::string error;
  if (!WpsParseHandlesTable(std::string((const char*)block, cb), &parsed, &error)) {
    *detail = "the handles table (" + Shown(app) + ") is damaged: " + error;
    return kTableDamaged;
  }
  return kTableOk;
}

// What is wrong with an entry's value as the profile holds it: what the
// lenient reader drops or reads differently from what a save writes. Empty
// when the value is exactly the list a save would write.
std::string ValueProblem(const Table& table, const AssocEntry& e) {
  std::string key = EntryKey(e);
  ULONG cb = 0;
  PBYTE raw = GetProfileData(table.app, key.c_str(), HINI_USERPROFILE, &cb);
  if (!raw) return "its value cannot be read";
  ULONG count = ParseAssocValue(raw, cb, nullptr);
  std::vector<HOBJECT> handles(count ? count : 1);
  ParseAssocValue(raw, cb, handles.data());
  std::string canon(count * ASSOC_HANDLE_TEXT_MAX + 1, '\0');
  canon.resize(FormatAssocValue(handles.data(), count, (PBYTE)canon.data(), (ULONG)canon.size()));
  std::string value((const char*)raw, cb);
  free(raw);
  if (value == canon) return "";
  std::string what;
  if (count > 0 && value.size() > canon.size() && value.compare(0, canon.size(), canon) == 0) {
    what = std::to_string(value.size() - canon.size()) + " bytes after its " +
           std::to_string(count) + (count == 1 ? " handle" : " handles") + " are ignored";
  } else if (count == 0) {
    what = value.empty() ? "it is empty (no programs is a single NUL byte)"
                         : "no handle can be read from it";
  } else {
    what = "its handles are not all plain decimal numbers, each ended by a NUL byte";
  }
  return "the value does not parse as a handle list: " + what;
}

void CheckValue(const Table& table, const AssocEntry& e, std::vector<Problem>* out) {
  std::string what = ValueProblem(table, e);
  if (!what.empty()) out->push_back(Problem{&table, &e, 0, 0, "bad-value", what});
}

void CheckEntry(const Table& table, const AssocEntry& e, std::vector<Problem>* out) {
  // Made once per entry: the words are code-page conversions, and a large
  // table has tens of thousands of handles.
  Context c("reading " + Quoted(table, e));
  CheckValue(table, e, out);
  if (e.count == 0) out->push_back(Problem{&table, &e, 0, 0, "no-programs", "no programs"});
  for (ULONG i = 0; i < e.count; i++) {
    HOBJECT h = e.handles[i];
    auto add = [&](const char* kind, const std::string& text) {
      out->push_back(Problem{&table, &e, i + 1, h, kind, text});
    };
    for (ULONG j = 0; j < i; j++) {
      if (e.handles[j] == h) {
        add("duplicate", "listed twice (first at position " + std::to_string(j + 1) + ")");
        break;
      }
    }
    const Object& o = Resolve(h);
    if (o.unreadable) {
      add("unreadable", "its object record cannot be read");
    } else if (!o.exists) {
      char key[8];
      snprintf(key, sizeof key, "%X", (unsigned)LOUSHORT(h));
      add("no-object",
          o.fs ? "no such object (no path for node " + std::string(key) + " in the handles table)"
               : "no such object (no record " + std::string(key) + " in PM_Abstract:Objects)");
    } else if (!o.program) {
      if (o.fs)
        add("not-program", "not a program: " + Shown(o.path));
      else
        add("not-program", "not a program: a " + Shown(o.cls) + " object" +
                               (o.named ? " \"" + Shown(o.name) + "\"" : ""));
    }
    if (o.fs && o.exists) {
      bool drive = o.path.size() >= 2 && isalpha((unsigned char)o.path[0]) && o.path[1] == ':';
      if (!drive) continue;
      char letter = Upper(o.path[0]);
      std::string folder = WpsDriveFolder(letter);
      if (folder.empty()) {
        add("unmapped-drive", "drive " + std::string(1, letter) + ": is not mapped, so " +
                                  Shown(o.path) + " cannot be looked for (it may exist on OS/2)");
      } else {
        FILESTATUS3 st;
        if (DosQueryPathInfo(o.path.c_str(), FIL_STANDARD, &st, sizeof st) != NO_ERROR)
          add("missing-file", "file missing: " + Shown(o.path) + " (drive " +
                                  std::string(1, letter) + ": is " + HostShown(folder) + ")");
      }
    }
  }
}

std::vector<Problem> FindProblems(int* tableState, std::string* tableDetail) {
  ForgetObjects();
  std::vector<Problem> problems;
  bool anyFs = false;
  for (Table* table : {&g_types, &g_filters}) {
    for (AssocEntry* e : SortedEntries(*table)) {
      CheckEntry(*table, *e, &problems);
      for (ULONG i = 0; i < e->count; i++) anyFs |= IsFileSystemHandle(e->handles[i]) != 0;
    }
  }
  *tableState = HandlesTableState(tableDetail);
  if (*tableState == kTableDamaged || (*tableState == kTableMissing && anyFs))
    problems.insert(
        problems.begin(),
        Problem{nullptr, nullptr, 0, 0,
                *tableState == kTableMissing ? "no-handles-table" : "damaged-handles-table",
                *tableDetail + ": file-system programs cannot all be resolved"});
  return problems;
}

std::string ProblemLine(const Problem& p) {
  if (!p.table) return p.text;
  std::string line = Quoted(*p.table, *p.entry) + ": ";
  if (p.position) line += Hex(p.handle) + " at " + std::to_string(p.position) + ": ";
  return line + p.text;
}

int Check(const Options& opt) {
  // Nothing to check is no clean bill: most likely the wrong file.
  for (const Table* table : {&g_types, &g_filters})
    if (!table->t)
      Say("the user profile has no " + std::string(table->word) + "s (" + table->app +
          "): is it an OS/2 user profile?");
  int state;
  std::string detail;
  std::vector<Problem> problems = FindProblems(&state, &detail);
  std::string out;
  if (opt.json) {
    out = "{\"clean\":" + std::string(problems.empty() ? "true" : "false") + ",\"problems\":[";
    for (size_t i = 0; i < problems.size(); i++) {
      const Problem& p = problems[i];
      out += std::string(i ? ",\n" : "\n") + "{\"table\":" +
             (p.table ? "\"" + std::string(p.table->word) + "\"" : std::string("null")) +
             ",\"name\":" + (p.entry ? Json(EntryKey(*p.entry)) : std::string("null")) +
             ",\"position\":" + (p.position ? std::to_string(p.position) : std::string("null")) +
             ",\"handle\":" +
             (p.position ? std::to_string((unsigned long)p.handle) : std::string("null")) +
             ",\"hex\":" + (p.position ? "\"" + Hex(p.handle) + "\"" : std::string("null")) +
             ",\"problem\":\"" + p.kind + "\",\"text\":" + Json(ProblemLine(p)) + "}";
    }
    out += "\n]}\n";
  } else {
    for (const Problem& p : problems) out += ProblemLine(p) + "\n";
  }
  int rc = Output(out);
  if (rc != kDone) return rc;
  return problems.empty() ? kDone : kRefused;
}

// ---- edits

// Everything an edit writes, the handle a new program file gets included,
// is one save of the store: begun before the tables are read and ended
// once, with TRUE only when the whole command succeeded. An early return
// drops what was staged.
class CommandSave {
 public:
  CommandSave() : open_(PrfBeginSave() != FALSE) {}
  ~CommandSave() {
    if (open_) PrfEndSave(FALSE);
  }
  bool begun() const { return open_; }
  BOOL End(BOOL fCommit) {
    open_ = false;
    return PrfEndSave(fCommit);
  }

 private:
  bool open_;
};

// What an edit did beyond the tables (a new handle), for the summary.
std::vector<std::string> g_notes;
// Whether the edit gave a new file a handle, which writes the system profile.
bool g_systemChanged = false;

// A profile that is a symbolic link is written where the link leads. An
// edit goes there only when the link and the file both belong to the user
// who runs the tool: a link another user placed, or one to another user's
// file, could make an edit land in a file the user never named.
int CheckLinkedProfile(HINI hini, const char* which, const char* option) {
  std::string path = PrfProfilePath(hini);
  struct stat link, target;
  if (lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return kDone;
  std::string head =
      "the " + std::string(which) + " profile " + HostShown(path) + " is a symbolic link";
  if (stat(path.c_str(), &target) != 0) {
    Say(head + " that leads nowhere: " + strerror(errno));
    return kFailed;
  }
  uid_t me = geteuid();
  std::vector<char> real(PATH_MAX + 1, '\0');
  std::string to = realpath(path.c_str(), real.data()) ? HostShown(real.data()) : "its target";
  if (link.st_uid != me) {
    Say(head + " of another user (uid " + std::to_string(link.st_uid) +
        "), so nothing is written: to edit the file it leads to, " + to + ", name it with " +
        option);
    return kFailed;
  }
  if (target.st_uid != me) {
    Say(head + " to " + to + ", which belongs to another user (uid " +
        std::to_string(target.st_uid) + "), so nothing is written: to edit that file, name it " +
        "with " + option);
    return kFailed;
  }
  return kDone;
}

std::string Capital(const char* word) {
  std::string w = word;
  w[0] = Upper(w[0]);
  return w;
}

int EntryArgument(const Options& opt, const std::string& arg, Found* f) {
  std::string name, why;
  if (!FromArgument(arg.c_str(), &name, &why)) return Refuse("NAME " + why);
  return FindEntry(opt, name, f);
}

int AddEntry(const Options& opt, Table& table) {
  if (!table.t)
    return Refuse("the user profile has no " + std::string(table.word) + "s (" + table.app +
                  "): is it an OS/2 user profile?");
  std::string name, why;
  if (!FromArgument(opt.args[1].c_str(), &name, &why)) return Refuse("NAME " + why);
  if (name.empty()) return Refuse("a " + std::string(table.word) + " name cannot be empty");
  if (name.size() > kMaxTypedName)
    return Refuse("a " + std::string(table.word) + " name holds at most " +
                  std::to_string(kMaxTypedName) + " characters");
  for (char c : name)
    if ((unsigned char)c < 0x20 || c == 0x7F)
      return Refuse("a " + std::string(table.word) + " name cannot hold control characters");
  char candidate[ASSOC_NAME_MAX] = "";
  memcpy(candidate, name.data(), name.size());
  if (CheckNewAssocName(table.t, candidate) == NEWNAME_EXISTS) {
    std::string existing;
    for (ULONG i = 0; i < table.t->count; i++) {
      const AssocEntry& e = table.t->entries[i];
      if (IsLive(e) && SameIgnoringCase(e.name, candidate)) existing = EntryKey(e);
    }
    std::string as = existing != candidate ? " (as \"" + Shown(existing) + "\")" : "";
    return Refuse(Capital(table.word) + " \"" + Shown(candidate) + "\" already exists" + as);
  }
  Context c("adding the " + std::string(table.word));
  if (!AddAssocEntry(table.t, candidate)) return kFailed;  // reported
  return kDone;
}

int RemoveEntry(const Options& opt) {
  Found f;
  if (int rc = EntryArgument(opt, opt.args[1], &f)) return rc;
  DeleteAssocEntry(f.table->t, f.entry);
  return kDone;
}

// The handle of a program file through the dialog's checks, as the shell
// gives it (recording the file in its handles table when it is new).
int HandleOfPath(const std::string& path, HOBJECT* h) {
  ULONG before = 0;
  if (!QueryHandlesBlock(HINI_SYSTEMPROFILE, &before)) before = 0;
  ULONG rc;
  {
    Context c("asking the Workplace Shell for " + Shown(path));
    rc = QueryProgramHandle(path.c_str(), h);
  }
  char letter = Upper(path[0]);
  std::string drive = std::string(1, letter) + ":";
  switch (rc) {
    case PROGPATH_OK:
      break;
    case PROGPATH_NOT_FOUND: {
      std::string folder = WpsDriveFolder(letter);
      if (folder.empty())
        return Refuse("drive " + drive + " is not mapped, so " + Shown(path) +
                      " cannot be found (map it in drives.map or TALVERIN_DRIVES)");
      return Refuse(Shown(path) + " not found (drive " + drive + " is " + HostShown(folder) + ")");
    }
    case PROGPATH_NOT_PROGRAM:
      return Refuse(Shown(path) + " is not a program (one ends in .EXE, .COM, .CMD or .BAT)");
    default: {
      PlatLastError e = PlatQueryLastError();
      std::string why =
          "the Workplace Shell gives no handle for " + Shown(path) + ": " + StoreDetail();
      Say(why);
      USHORT code = ERRORIDERROR(e.id);
      return code == PMERR_INI_FILE_CORRUPT || code == PMERR_INVALID_INI_FILE ||
                     code == PMERR_INI_WRITE_FAIL || code == PMERR_INI_READ_ONLY
                 ? kFailed
                 : kRefused;
    }
  }
  ULONG after = 0;
  if (!QueryHandlesBlock(HINI_SYSTEMPROFILE, &after)) after = 0;
  g_objects.erase(*h);
  g_systemChanged |= after != before;
  if (after != before)
    g_notes.push_back("the system profile's handles table gets " + Shown(Resolve(*h).path) +
                      " as " + Hex(*h));
  return kDone;
}

// The handle a link adds: a program object's, or a program file's through
// the checks of a typed path.
int HandleToLink(const Target& t, HOBJECT* h) {
  if (t.kind == Target::kPath) return HandleOfPath(t.text, h);
  if (t.kind == Target::kTitle) {
    if (t.objects.size() > 1) {
      std::string list;
      for (HOBJECT o : t.objects) list += (list.empty() ? "" : ", ") + Hex(o);
      return Refuse(std::to_string(t.objects.size()) + " program objects are titled \"" +
                    Shown(t.text) + "\" (" + list + "): give the handle of one");
    }
    *h = t.objects[0];
    return kDone;
  }
  if (IsFileSystemHandle(t.handle)) {
    const Object& o = Resolve(t.handle);
    if (!o.exists) return Refuse(Hex(t.handle) + " names no file in the handles table");
    std::string path = o.path;
    if (int rc = HandleOfPath(path, h)) return rc;
    if (*h != t.handle)
      return Refuse("the Workplace Shell's handle for " + Shown(path) + " is " + Hex(*h) +
                    ", not " + Hex(t.handle));
    return kDone;
  }
  // The add dialog offers the program objects with a title, under the
  // handles the running system gives them.
  std::vector<std::pair<HOBJECT, std::string>> all;
  {
    Context c("reading the program objects");
    EnumProgramObjects(CollectProgram, &all);
  }
  for (const auto& p : all) {
    if (p.first == t.handle) {
      *h = t.handle;
      return kDone;
    }
  }
  for (const auto& p : all)
    if (LOUSHORT(p.first) == LOUSHORT(t.handle))
      return Refuse(Hex(t.handle) + " is not the handle of \"" + Shown(p.second) +
                    "\" on this system: that is " + Hex(p.first));
  return Refuse(Hex(t.handle) + " is not the handle of a program object with a title");
}

int Link(const Options& opt) {
  Found f;
  if (int rc = EntryArgument(opt, opt.args[1], &f)) return rc;
  Target t;
  if (int rc = ParseTarget(opt, opt.args[2], &t)) return rc;
  HOBJECT h = 0;
  if (int rc = HandleToLink(t, &h)) return rc;
  switch (AppendAssocHandle(f.table->t, f.entry, h)) {
    case APPEND_OK: {
      // A profile value holds at most 64 KB: refused here, the list as it
      // was, instead of a failed write.
      const AssocEntry& e = *f.entry;
      std::string value(e.count * ASSOC_HANDLE_TEXT_MAX + 1, '\0');
      ULONG cb = FormatAssocValue(e.handles, e.count, (PBYTE)value.data(), (ULONG)value.size());
      if (cb > kIniMaxValue)
        return Refuse(Quoted(*f.table, e) + " has no room for another program: its value would " +
                      "be " + std::to_string(cb) + " bytes, and a profile value holds at most " +
                      std::to_string(kIniMaxValue));
      return kDone;
    }
    case APPEND_PRESENT:
      return Refuse(ProgramText(h, true) + " is already a program of " +
                    Quoted(*f.table, *f.entry));
    default:
      return Refuse(Quoted(*f.table, *f.entry) + " has no room for another program");
  }
}

// The positions of the entry's handles that the target names; refused when
// they are of more than one of a title's objects.
int Positions(const Found& f, const Target& t, std::vector<ULONG>* out) {
  std::vector<HOBJECT> distinct;
  for (ULONG i = 0; i < f.entry->count; i++) {
    HOBJECT h = f.entry->handles[i];
    if (!Names(t, h)) continue;
    out->push_back(i);
    bool seen = false;
    for (HOBJECT d : distinct) seen |= SameObject(d, h);
    if (!seen) distinct.push_back(h);
  }
  if (out->empty())
    return Refuse(TargetText(t) + " is not a program of " + Quoted(*f.table, *f.entry));
  if (t.kind == Target::kTitle && distinct.size() > 1) {
    std::string list;
    for (HOBJECT d : distinct) list += (list.empty() ? "" : ", ") + Hex(d);
    return Refuse(Quoted(*f.table, *f.entry) + " has " + std::to_string(distinct.size()) +
                  " programs titled \"" + Shown(t.text) + "\" (" + list +
                  "): give the handle of one");
  }
  return kDone;
}

// The entry named by the first argument and the positions in it of the
// program named by the second, as unlink and default take them.
int EntryAndPositions(const Options& opt, Found* f, std::vector<ULONG>* at) {
  if (int rc = EntryArgument(opt, opt.args[1], f)) return rc;
  Target t;
  if (int rc = ParseTarget(opt, opt.args[2], &t)) return rc;
  return Positions(*f, t, at);
}

int Unlink(const Options& opt) {
  Found f;
  std::vector<ULONG> at;
  if (int rc = EntryAndPositions(opt, &f, &at)) return rc;
  for (size_t k = at.size(); k-- > 0;) RemoveAssocHandle(f.table->t, f.entry, at[k]);
  return kDone;
}

int MakeDefault(const Options& opt) {
  Found f;
  std::vector<ULONG> at;
  if (int rc = EntryAndPositions(opt, &f, &at)) return rc;
  // As the dialog's "Make default": the two swap places.
  if (at[0] > 0) MakeDefaultHandle(f.table->t, f.entry, at[0]);
  return kDone;
}

int Prune(const Options& opt) {
  int state;
  std::string detail;
  std::vector<Problem> problems = FindProblems(&state, &detail);
  // An entry whose value is not a plain handle list is left as it is:
  // writing its list back would drop bytes beside the dead handles.
  std::vector<const AssocEntry*> badValue;
  std::vector<const Problem*> dead, skipped;
  bool fsDead = false;
  for (const Problem& p : problems) {
    if (strcmp(p.kind, "bad-value") == 0) badValue.push_back(p.entry);
    if (strcmp(p.kind, "no-object") != 0 &&
        !(opt.missingFiles && strcmp(p.kind, "missing-file") == 0))
      continue;
    if (std::find(badValue.begin(), badValue.end(), p.entry) != badValue.end()) {
      skipped.push_back(&p);
      continue;
    }
    dead.push_back(&p);
    fsDead |= IsFileSystemHandle(p.handle) != 0;
  }
  if (fsDead && state != kTableOk)
    return Refuse(detail + ", so a file-system program that resolves to nothing need not be gone");
  const AssocEntry* noted = nullptr;
  for (const Problem* p : skipped) {
    if (p->entry == noted) continue;
    noted = p->entry;
    Say(Quoted(*p->table, *p->entry) + " is left as it is: its value is not a plain handle " +
        "list (see check); unlink its dead programs one by one, which writes the list plain");
  }
  // Within an entry from the last position down, so that each position
  // still names its handle when it is removed.
  std::sort(dead.begin(), dead.end(), [](const Problem* a, const Problem* b) {
    return a->entry != b->entry ? a->entry < b->entry : a->position > b->position;
  });
  const Problem* last = nullptr;
  for (const Problem* p : dead) {
    if (last && last->entry == p->entry && last->position == p->position) continue;
    RemoveAssocHandle(p->table->t, const_cast<AssocEntry*>(p->entry), p->position - 1);
    last = p;
  }
  return kDone;
}

std::string HandleList(const HOBJECT* handles, ULONG count) {
  if (count == 0) return "(no programs)";
  std::string text;
  for (ULONG i = 0; i < count; i++) text += (i ? ", " : "") + ProgramText(handles[i], true);
  return text;
}

// Per key: the handles before and after, with their display names.
std::string Changes() {
  std::string out;
  for (Table* table : {&g_types, &g_filters}) {
    if (!table->t) continue;
    for (ULONG i = 0; i < table->t->count; i++) {
      const AssocEntry& e = table->t->entries[i];
      if (!e.changed || (e.added && !IsLive(e))) continue;
      out +=
          Quoted(*table, e) + "\n  old: " +
          (i < table->loaded ? HandleList(table->before[i].data(), (ULONG)table->before[i].size())
                             : std::string("(no key)")) +
          "\n  new: " + (IsLive(e) ? HandleList(e.handles, e.count) : "(key removed)") + "\n";
    }
  }
  return out;
}

int FinishEdit(const Options& opt, CommandSave& save) {
  std::string text = Changes();
  if (text.empty()) {
    save.End(FALSE);
    return Output("nothing to change\n");
  }
  for (const std::string& n : g_notes) text += n + "\n";
  if (int rc = CheckLinkedProfile(HINI_USERPROFILE, "user", "--user")) return rc;
  if (g_systemChanged)
    if (int rc = CheckLinkedProfile(HINI_SYSTEMPROFILE, "system", "--system")) return rc;
  bool saved = true;
  for (Table* table : {&g_types, &g_filters}) {
    if (!table->t || !table->t->changed) continue;
    Context c(std::string("writing the ") + table->word + "s");
    if (!SaveAssocTable(table->t)) saved = false;
  }
  if (!saved) {
    save.End(FALSE);
    Say("nothing written");
    return kFailed;
  }
  if (opt.dryRun) {
    save.End(FALSE);
    return Output(text + "dry run: nothing written\n");
  }
  if (!save.End(TRUE)) {
    Say("cannot write the profiles: " + StoreDetail());
    return kFailed;
  }
  // The edit is on disk: a summary that cannot be shown (a closed pipe, a
  // full disk) must not make the exit status say otherwise.
  signal(SIGPIPE, SIG_IGN);
  if (!WriteOut(text))
    Say(std::string("the edit is written, but its summary cannot be shown: standard output: ") +
        strerror(errno));
  return kDone;
}

int Edit(const Options& opt) {
  CommandSave save;
  if (!save.begun()) {
    Say("cannot begin a save: " + StoreDetail());
    return kFailed;
  }
  if (int rc = LoadTables()) return rc;
  const std::string& name = opt.args[0];
  int rc = name == "add-type"     ? AddEntry(opt, g_types)
           : name == "add-filter" ? AddEntry(opt, g_filters)
           : name == "remove"     ? RemoveEntry(opt)
           : name == "link"       ? Link(opt)
           : name == "unlink"     ? Unlink(opt)
           : name == "default"    ? MakeDefault(opt)
                                  : Prune(opt);
  if (rc != kDone) return rc;
  return FinishEdit(opt, save);
}

}  // namespace

int main(int argc, char** argv) {
  std::string warning;
  g_cp = CpFromEnvironment(&warning);
  if (!warning.empty()) Say(warning);

  Options opt;
  bool endOfOptions = false;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    if (endOfOptions || a.size() < 2 || a[0] != '-') {
      opt.args.push_back(a);
      continue;
    }
    std::string value;
    bool hasValue = false;
    size_t eq = a.find('=');
    if (a.starts_with("--") && eq != std::string::npos) {
      value = a.substr(eq + 1);
      a = a.substr(0, eq);
      hasValue = true;
    }
    if (a == "--") {
      endOfOptions = true;
    } else if (a == "--help" || a == "-h") {
      fputs(kHelp, stdout);
      return kDone;
    } else if (a == "--version") {
      printf("talverin-assoc %s\n", TALVERIN_VERSION);
      return kDone;
    } else if (a == "--user" || a == "--system") {
      if (!hasValue) {
        if (i + 1 >= argc) return Usage(a + " needs a FILE");
        value = argv[++i];
        // "--user --dry-run remove X" must not edit for real a file named
        // --dry-run: such a name is given as ./--dry-run or with =.
        if (value.size() > 1 && value[0] == '-')
          return Usage(a + " needs a FILE, not " + HostShown(value) +
                       " (a file of that name is ./" + HostShown(value) + ")");
      }
      if (value.empty()) return Usage(a + " needs a FILE");
      (a == "--user" ? opt.user : opt.system) = value;
    } else if (hasValue) {
      return Usage(a + " takes no value");
    } else if (a == "--json") {
      opt.json = true;
    } else if (a == "--handles") {
      opt.handles = true;
    } else if (a == "--dry-run") {
      opt.dryRun = true;
    } else if (a == "--missing-files") {
      opt.missingFiles = true;
    } else if (a == "--title") {
      opt.title = true;
    } else if (a == "--type" || a == "--filter") {
      int which = a == "--type" ? 1 : 2;
      if (opt.which && opt.which != which) return Usage("--type and --filter exclude each other");
      opt.which = which;
    } else {
      return Usage("unknown option " + HostShown(a));
    }
  }
  if (opt.args.empty()) return Usage("a COMMAND is needed");

  struct Command {
    const char* name;
    size_t args;
    bool json, handles, which, title, dryRun;
  };
  static const Command kCommands[] = {
      {"types", 0, true, true, false, false, false},
      {"filters", 0, true, true, false, false, false},
      {"show", 1, true, true, true, false, false},
      {"uses", 1, true, true, false, true, false},
      {"check", 0, true, false, false, false, false},
      {"add-type", 1, false, false, false, false, true},
      {"add-filter", 1, false, false, false, false, true},
      {"remove", 1, false, false, true, false, true},
      {"link", 2, false, false, true, true, true},
      {"unlink", 2, false, false, true, true, true},
      {"default", 2, false, false, true, true, true},
      {"prune", 0, false, false, false, false, true},
  };
  const std::string& name = opt.args[0];
  const Command* cmd = nullptr;
  for (const Command& c : kCommands)
    if (name == c.name) cmd = &c;
  if (!cmd) return Usage("unknown command " + HostShown(name));
  if (opt.args.size() != cmd->args + 1)
    return Usage(name + " takes " +
                 (cmd->args == 0   ? std::string("no arguments")
                  : cmd->args == 1 ? std::string("one argument")
                                   : std::to_string(cmd->args) + " arguments"));
  if ((opt.json && !cmd->json) || (opt.handles && !cmd->handles) || (opt.which && !cmd->which) ||
      (opt.title && !cmd->title) || (opt.dryRun && !cmd->dryRun) ||
      (opt.missingFiles && name != "prune"))
    return Usage("an option that " + name + " does not take");

  if (!opt.user.empty()) setenv("USER_INI", opt.user.c_str(), 1);
  if (!opt.system.empty()) setenv("SYSTEM_INI", opt.system.c_str(), 1);

  WinSetDriver(&g_driver);
  hab = WinInitialize(0);

  if (int rc = OpenProfile(HINI_USERPROFILE, "user", "--user", "USER_INI", "OS2.INI")) return rc;
  if (int rc = OpenProfile(HINI_SYSTEMPROFILE, "system", "--system", "SYSTEM_INI", "OS2SYS.INI"))
    return rc;
  // OS/2 keeps the two apart; one file for both is a slip, and an edit
  // would write a handles table into the user profile.
  struct stat userSt, systemSt;
  if (stat(PrfProfilePath(HINI_USERPROFILE).c_str(), &userSt) == 0 &&
      stat(PrfProfilePath(HINI_SYSTEMPROFILE).c_str(), &systemSt) == 0 &&
      userSt.st_dev == systemSt.st_dev && userSt.st_ino == systemSt.st_ino) {
    Say("the user and the system profile are the same file, " +
        HostShown(PrfProfilePath(HINI_USERPROFILE)) +
        ": name OS2.INI with --user and OS2SYS.INI with --system");
    return kFailed;
  }
  if (cmd->dryRun) return Edit(opt);
  if (int rc = LoadTables()) return rc;

  if (name == "types") return ListTable(opt, g_types);
  if (name == "filters") return ListTable(opt, g_filters);
  if (name == "show") return Show(opt);
  if (name == "uses") return Uses(opt);
  return Check(opt);
}
