// check: what is wrong in both tables, as editor/assoccheck.h finds and
// words it.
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

std::string FindingLine(const AssocFinding& f) {
  return AssocFindingLine(f, kTerminalWording);
}

// JSON keeps a profile text's control characters (escaped), as Utf8 does.
const AssocWording kJsonWording = {Utf8, HostShown};

std::string FindingJson(const AssocFinding& f) {
  bool at = f.position != 0;
  return "{\"table\":" +
         (f.table ? "\"" + std::string(TableOf(f.table).word) + "\"" : std::string("null")) +
         ",\"name\":" + (f.entry ? Json(EntryKey(*f.entry)) : std::string("null")) +
         ",\"position\":" + (at ? std::to_string(f.position) : std::string("null")) +
         ",\"handle\":" + (at ? std::to_string((unsigned long)f.handle) : std::string("null")) +
         ",\"hex\":" + (at ? "\"" + Hex(f.handle) + "\"" : std::string("null")) + ",\"kind\":\"" +
         (f.problem ? "problem" : "note") + "\",\"problem\":\"" + AssocFindingName(f.kind) +
         "\",\"text\":" + JsonUtf8(AssocFindingLine(f, kJsonWording)) + "}";
}

}  // namespace

const AssocWording kTerminalWording = {Shown, HostShown};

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
