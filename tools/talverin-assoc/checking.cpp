// check: what is wrong in both tables, as editor/assoccheck.h finds it, in
// the tool's words.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/talverin-assoc/assoc.h"

namespace assoc {

namespace {

// Says what the profile readers' reports are about: the entry being
// checked, or the handles table.
void OnEntry(const AssocTable* table, const AssocEntry* entry, PVOID) {
  // Made once per entry: the words are code-page conversions, and a large
  // table has tens of thousands of handles.
  g_driver.context = entry ? "reading " + Quoted(TableOf(table), *entry)
                           : std::string("reading the handles table");
}

std::string Plural(ULONG n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The words of a finding about an entry or a handle, after the entry and
// the handle are named.
std::string FindingText(const AssocFinding& f) {
  char key[8];
  snprintf(key, sizeof key, "%X", (unsigned)LOUSHORT(f.handle));
  std::string drive = std::string(1, f.drive) + ":";
  std::string value = "the value does not parse as a handle list: ";
  switch (f.kind) {
    case ASSOCFIND_BAD_VALUE:
      switch (f.reason) {
        case ASSOCWHY_VALUE_UNREAD:
          return "its value cannot be read";
        case ASSOCWHY_TRAILING:
          return value + std::to_string(f.ignored) + " bytes after its " +
                 Plural(f.handles, "handle", "handles") + " are ignored";
        case ASSOCWHY_EMPTY:
          return value + "it is empty (no programs is a single NUL byte)";
        case ASSOCWHY_NO_HANDLE:
          return value + "no handle can be read from it";
        case ASSOCWHY_NEGATIVE:
          return value + "the handle at position " + std::to_string(f.first) + " is " + f.text +
                 ", and no object has a negative handle";
        default:
          return value + "its handles are not all plain decimal numbers, each ended by a NUL byte";
      }
    case ASSOCFIND_NO_PROGRAMS:
      return "no programs";
    case ASSOCFIND_DUPLICATE:
      return "listed twice (first at position " + std::to_string(f.first) + ")";
    case ASSOCFIND_UNREADABLE:
      if (f.reason == ASSOCWHY_CUT_SHORT)
        return "its object record is cut short (" + Plural(f.recordLength, "byte", "bytes") +
               ", without a whole class name)";
      return "its object record cannot be read";
    case ASSOCFIND_NO_OBJECT:
      return f.reason == ASSOCWHY_FILE
                 ? "no such object (no path for node " + std::string(key) + " in the handles table)"
                 : "no such object (no record " + std::string(key) + " in PM_Abstract:Objects)";
    case ASSOCFIND_NOT_PROGRAM:
      if (f.reason == ASSOCWHY_FILE) return "not a program: " + Shown(f.path);
      return "not a program: a " + Shown(f.text) + " object" +
             (f.title.empty() ? "" : " \"" + Shown(f.title) + "\"");
    case ASSOCFIND_UNMAPPED_DRIVE:
      return "drive " + drive + " is not mapped, so " + Shown(f.path) +
             " cannot be looked for (it may exist on OS/2)";
    case ASSOCFIND_MISSING_FILE:
      return "file missing: " + Shown(f.path) + " (drive " + drive + " is " + HostShown(f.folder) +
             ")";
  }
  return AssocFindingName(f.kind);
}

std::string FindingLine(const AssocFinding& f) {
  if (!f.table) return HandlesTableWords(f) + ": file-system programs cannot all be resolved";
  std::string line = Quoted(TableOf(f.table), *f.entry) + ": ";
  if (f.position) line += Hex(f.handle) + " at " + std::to_string(f.position) + ": ";
  return line + FindingText(f);
}

std::string FindingJson(const AssocFinding& f) {
  bool at = f.position != 0;
  return "{\"table\":" +
         (f.table ? "\"" + std::string(TableOf(f.table).word) + "\"" : std::string("null")) +
         ",\"name\":" + (f.entry ? Json(EntryKey(*f.entry)) : std::string("null")) +
         ",\"position\":" + (at ? std::to_string(f.position) : std::string("null")) +
         ",\"handle\":" + (at ? std::to_string((unsigned long)f.handle) : std::string("null")) +
         ",\"hex\":" + (at ? "\"" + Hex(f.handle) + "\"" : std::string("null")) + ",\"kind\":\"" +
         (f.problem ? "problem" : "note") + "\",\"problem\":\"" + AssocFindingName(f.kind) +
         "\",\"text\":" + Json(FindingLine(f)) + "}";
}

}  // namespace

std::string HandlesTableWords(const AssocFinding& f) {
  if (f.kind == ASSOCFIND_NO_HANDLES_TABLE)
    return "the system profile has no handles table (BLOCK1 of " + Shown(f.text) + ")";
  return "the handles table (" + Shown(f.text) + ") is damaged: " + f.error;
}

std::vector<AssocFinding> FindAll(bool strict) {
  ForgetObjects();
  std::vector<AssocFinding> found;
  std::string saved = g_driver.context;
  FindAssocProblems(g_types.t, g_filters.t, strict, ObjectCache(), &found, OnEntry, nullptr);
  g_driver.context = saved;
  return found;
}

int Check(const Options& opt) {
  // Nothing to check is no clean bill: most likely the wrong file.
  for (const Table* table : {&g_types, &g_filters})
    if (!table->t)
      Say("the user profile has no " + std::string(table->word) + "s (" + table->app +
          "): is it an OS/2 user profile?");
  std::vector<AssocFinding> found = FindAll(opt.strict);
  bool clean = true;
  for (const AssocFinding& f : found) clean &= !f.problem;
  std::string out;
  if (opt.json) {
    out = "{" + JsonCodePage() + "\"clean\":" + std::string(clean ? "true" : "false") +
          ",\"problems\":[";
    for (size_t i = 0; i < found.size(); i++)
      out += std::string(i ? ",\n" : "\n") + FindingJson(found[i]);
    out += "\n]}\n";
  } else {
    for (const AssocFinding& f : found) out += (f.problem ? "" : "note: ") + FindingLine(f) + "\n";
  }
  int rc = Output(out);
  if (rc != kDone) return rc;
  return clean ? kDone : kRefused;
}

}  // namespace assoc
