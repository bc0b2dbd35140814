// The commands that read: types, filters, show, uses.
#include <string>
#include <vector>

#include "assoc.h"

namespace assoc {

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

}  // namespace assoc
