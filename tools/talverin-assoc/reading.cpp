// The commands that read: types, filters, show, uses, for and objects.
#include <string>
#include <vector>

#include "editor/assocorder.h"
#include "platform/codepage/codepage.h"
#include "tools/talverin-assoc/assoc.h"

namespace assoc {

// Answers the commands that read, from tables that main has already loaded. Each command gathers
// its whole result in one string and hands it to Output once, so a refusal on the way leaves
// standard output empty. For is the exception: it writes its result first and may then still
// refuse, because its exit code tells whether a filter matched.
int ListTable(const Options& opt, const Table& table) {
  std::string out;
  std::vector<AssocEntry*> list = SortedEntries(table);
  // A missing table is no failure: the note goes to standard error, and the list, or a complete
  // JSON object, comes out empty.
  if (!table.t) Say("the user profile has no " + std::string(table.word) + "s (" + table.app + ")");
  if (opt.json) {
    out = "{" + JsonCodePage() + "\"table\":\"" + std::string(table.word) +
          "\",\"application\":\"" + table.app + "\",\"entries\":[";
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
  // EntryJson returns an object of its own; substr(1) drops its opening brace so that the code
  // page and the entry's fields share one object.
  if (opt.json)
    return Output("{" + JsonCodePage() + EntryJson(*f.table, *f.entry).substr(1) + "\n");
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
      // The loop goes on after a match, so a program listed twice in one entry is shown at both
      // positions.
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
  if (opt.json) return Output("{" + JsonCodePage() + "\"uses\":[" + json + "\n]}\n");
  return Output(text);
}

int For(const Options& opt) {
  // ParseWords sets which to 1 for --type and 2 for --filter. A second argument makes sense only
  // as the TYPE, so it is refused without --type.
  if (opt.args.size() == 3 && opt.which != 1)
    return Usage("for takes FILENAME, or FILENAME --type TYPE");
  if (opt.which == 2) return Usage("for takes --type TYPE, not --filter");
  std::string name, why;
  if (!FromArgument(opt.args[1].c_str(), &name, &why)) return Refuse("FILENAME " + why);
  // A path names its last name: the filters are matched against it. Cut
  // after a separator of its own, never a trail byte that looks like one.
  size_t last = 0;
  for (size_t i = 0; i < name.size(); i += CpCharLength(name, i))
    if (name[i] == '\\' || name[i] == '/') last = i + 1;
  // "C:\DOCS\A.TXT" leaves "A.TXT", while "C:\DOCS\" leaves nothing and is refused below.
  name.erase(0, last);
  if (name.empty()) return Refuse("FILENAME names no file");
  std::vector<Found> matches;
  for (AssocEntry* e : FiltersForFile(g_filters.t, name)) matches.push_back(Found{&g_filters, e});
  // Taken before the type is added, or a type given with --type would count as a match in the exit
  // code.
  const bool filterMatches = !matches.empty();
  if (opt.which == 1) {
    Found type;
    if (opt.args.size() != 3) return Usage("--type needs a TYPE after FILENAME");
    if (int rc = EntryArgument(opt, opt.args[2], &type)) return rc;
    // The type goes behind the filters, which keep the order FiltersForFile gave them.
    matches.push_back(type);
  }
  std::string out;
  if (opt.json) {
    out = "{" + JsonCodePage() + "\"file\":" + Json(name) + ",\"matches\":[";
    for (size_t i = 0; i < matches.size(); i++)
      out += (i ? ",\n" : "\n") + EntryJson(*matches[i].table, *matches[i].entry);
    out += "\n]}\n";
  } else {
    for (const Found& m : matches)
      out += Quoted(*m.table, *m.entry) + ":" + ProgramsText(*m.entry, opt.handles) + "\n";
  }
  // The result is written before the refusal, so a JSON reader gets an object with an empty list
  // even when nothing matches. A failed write takes precedence over the refusal.
  if (int rc = Output(out)) return rc;
  // The exit says whether a filter matches, the type's programs shown or not.
  if (!filterMatches) return Refuse("no filter matches " + Shown(name));
  return kDone;
}

int Objects(const Options& opt) {
  std::vector<ProgramObject> list;
  {
    // The inner block ends the context once the list is read, so a failure to write the output is
    // not put down to reading objects.
    Context c("reading the program objects");
    list = ListProgramObjects();
  }
  std::string out;
  if (opt.json) {
    out = "{" + JsonCodePage() + "\"objects\":[";
    for (size_t i = 0; i < list.size(); i++)
      out += std::string(i ? ",\n" : "\n") +
             "{\"handle\":" + std::to_string((unsigned long)list[i].handle) + ",\"hex\":\"" +
             Hex(list[i].handle) + "\",\"title\":" + Json(list[i].title) + "}";
    out += "\n]}\n";
  } else {
    for (const ProgramObject& o : list) out += Shown(o.title) + " (" + Hex(o.handle) + ")\n";
  }
  return Output(out);
}

}  // namespace assoc
