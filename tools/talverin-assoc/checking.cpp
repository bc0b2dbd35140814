// check: every problem of both tables, as the dialogs' routines see them.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "assoc.h"
#include "editor/assocrules.h"
#include "wpdata/objects.h"
#include "wpdata/profile.h"
#include "wps/drives.h"
#include "wps/handles.h"

namespace assoc {

namespace {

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

}  // namespace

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

namespace {

std::string ProblemLine(const Problem& p) {
  if (!p.table) return p.text;
  std::string line = Quoted(*p.table, *p.entry) + ": ";
  if (p.position) line += Hex(p.handle) + " at " + std::to_string(p.position) + ": ";
  return line + p.text;
}

}  // namespace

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

}  // namespace assoc
