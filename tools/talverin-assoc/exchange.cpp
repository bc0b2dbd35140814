// export and apply: the associations as text that names each program by
// what outlives a system (a program object by its title, a file by its OS/2
// path), and a profile pair made to hold what such a text says.
//
// The text is one line each, in the words of a batch line:
//   type NAME       a type; the program lines after it are its programs
//   filter NAME     a filter, likewise
//   program TITLE   a program object (any titled abstract object on export)
//   file PATH       a file-system object
//   end             the last line: a text without it was cut short
// the default first. What cannot be named is left out, said in a comment.
#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "editor/assocorder.h"
#include "editor/assocrules.h"
#include "platform/codepage/codepage.h"
#include "platform/prf/inifile.h"
#include "platform/wps/handles.h"
#include "tools/talverin-assoc/assoc.h"

namespace assoc {

namespace {

// ASCII letters in upper case, never a trail byte: names compared without
// regard to case as CpSameIgnoringCase compares them.
std::string Folded(std::string text) {
  CpUpperAscii(text.data());
  return text;
}

// A title as the add dialog shows it and as an export names the object.
std::string TitleOf(const AssocObject& o) {
  std::string t = o.name;
  std::replace(t.begin(), t.end(), '\n', ' ');
  return t;
}

// ---- export

std::string ExportEntry(const Table& table, const AssocEntry& e, ULONG* left) {
  std::string out = std::string(table.word) + " " + ShellQuote(Utf8(EntryKey(e))) + "\n";
  for (ULONG i = 0; i < e.count; i++) {
    HOBJECT h = e.handles[i];
    const AssocObject& o = Resolve(h);
    if (o.fs && o.exists) {
      out += "  file " + ShellQuote(Utf8(o.path)) + "\n";
    } else if (!o.fs && o.named) {
      out += "  program " + ShellQuote(Utf8(TitleOf(o))) + "\n";
    } else {
      out += "  # not carried: " + ProgramText(h, false) + "\n";
      ++*left;
    }
  }
  return out;
}

// ---- apply: the file read

struct Line {
  int line;
  bool file;         // a path, else a title
  std::string text;  // in the code page
};

struct Entry {
  int line;
  Table* table;
  std::string name;  // in the code page
  std::vector<Line> programs;
};

// The entries of the file, each name once (a second line of the same name
// adds to the first). The exit status of bad usage otherwise.
int ReadEntries(const std::vector<WordLine>& lines, std::vector<Entry>* out) {
  std::map<std::pair<Table*, std::string>, size_t> seen;
  Entry* current = nullptr;
  bool ended = false;
  for (const WordLine& l : lines) {
    SayPrefix p("line " + std::to_string(l.line) + ": ");
    const std::string& what = l.words[0];
    if (ended) return Usage("a line after the line \"end\"");
    if (what == "end" && l.words.size() == 1) {
      ended = true;
      continue;
    }
    bool entry = what == "type" || what == "filter";
    if (!entry && what != "program" && what != "file")
      return Usage("apply takes type, filter, program and file lines, not " + HostShown(what));
    if (l.words.size() != 2) return Usage(what + " takes one word (quote a name with blanks)");
    std::string text, why;
    // NOLINTNEXTLINE(performance-inefficient-string-concatenation): said once, on the way out
    if (!FromArgument(l.words[1].c_str(), &text, &why)) return Usage(what + " " + why);
    if (entry) {
      Table* table = what == "type" ? &g_types : &g_filters;
      // Names alike but for case are told apart here: which entry each
      // names depends on what the target holds (ApplyFile).
      auto it = seen.find({table, text});
      if (it == seen.end()) {
        it = seen.emplace(std::make_pair(table, text), out->size()).first;
        out->push_back(Entry{l.line, table, text, {}});
      }
      current = &(*out)[it->second];
    } else {
      if (!current) return Usage(what + " before any type or filter");
      if (text.empty()) return Usage(what + " cannot be empty");
      current->programs.push_back(Line{l.line, what == "file", text});
    }
  }
  // A text cut short (an export that failed, a pipe broken) would make
  // --replace remove everything after the cut: only a whole one is taken.
  if (!ended)
    return Usage(
        "the text does not end with its line \"end\" (an export cut short?); nothing "
        "applied");
  return kDone;
}

// ---- apply: resolved on this system

std::vector<Entry> g_entries;  // the file, read once before the first run

struct Resolved {
  std::vector<HOBJECT> handles;     // in the file's order
  std::vector<std::string> missed;  // what could not be resolved, worded
};

// The live entries of both tables by name, to find the one a file's name
// means: exactly, else the one written alike but for case (the add dialog
// would not add another).
struct Names {
  std::map<std::pair<const Table*, std::string>, AssocEntry*> exact;
  std::map<std::pair<const Table*, std::string>, std::vector<AssocEntry*>> loose;
  Names() {
    for (Table* table : {&g_types, &g_filters}) {
      if (!table->t) continue;
      for (ULONG i = 0; i < table->t->count; i++) {
        AssocEntry* e = &table->t->entries[i];
        if (!IsLive(*e)) continue;
        exact.emplace(std::make_pair(table, EntryKey(*e)), e);
        loose[{table, Folded(EntryKey(*e))}].push_back(e);
      }
    }
  }
  AssocEntry* Find(const Table* table, const std::string& name) const {
    auto it = exact.find({table, name});
    if (it != exact.end()) return it->second;
    auto l = loose.find({table, Folded(name)});
    return l != loose.end() && l->second.size() == 1 ? l->second[0] : nullptr;
  }
};

// The program objects of this system by title, each in the add dialog's
// order; titles found without regard to case when none matches exactly.
struct Titles {
  std::map<std::string, std::vector<HOBJECT>> exact, loose;
  explicit Titles(const std::vector<ProgramObject>& all) {
    for (const ProgramObject& o : all) {
      exact[o.title].push_back(o.handle);
      loose[Folded(o.title)].push_back(o.handle);
    }
  }
  std::vector<HOBJECT> Find(const std::string& title) const {
    auto it = exact.find(title);
    if (it != exact.end()) return it->second;
    it = loose.find(Folded(title));
    return it != loose.end() ? it->second : std::vector<HOBJECT>();
  }
};

// Resolves each program line of the entry: one the entry already lists
// (each listed handle taken once), else an object or a file of this
// system, as link would link it.
Resolved ResolveEntry(const Entry& in, const AssocEntry* have, const Titles& titles,
                      const WpsHandlesTable* table, int* failed) {
  Resolved r;
  std::vector<bool> taken(have ? have->count : 0, false);
  auto listed = [&](HOBJECT h) {
    for (HOBJECT x : r.handles)
      if (x == h) return true;
    for (ULONG i = 0; have && i < have->count; i++)
      if (have->handles[i] == h) return true;
    return false;
  };
  std::string where = std::string(in.table->word) + " \"" + Shown(in.name) + "\"";
  for (const Line& p : in.programs) {
    std::string said = "line " + std::to_string(p.line) + ": " + (p.file ? "file " : "program \"") +
                       Shown(p.text) + (p.file ? "" : "\"") + " of " + where + ": ";
    // Listed already: the first position not taken that names it.
    bool found = false;
    for (ULONG i = 0; have && !found && i < have->count; i++) {
      if (taken[i]) continue;
      const AssocObject& o = Resolve(have->handles[i]);
      bool names =
          p.file ? o.fs && o.exists && SameIgnoringCase(NormalPath(o.path), NormalPath(p.text))
                 : !o.fs && o.named && TitleOf(o) == p.text;
      if (names) {
        taken[i] = found = true;
        r.handles.push_back(have->handles[i]);
      }
    }
    if (found) continue;
    if (!p.file) {
      std::vector<HOBJECT> objects = titles.Find(p.text);
      if (objects.empty()) {
        r.missed.push_back(said + "no program object has this title here");
        continue;
      }
      // A title that several objects share: the first the add dialog lists
      // that is not listed yet.
      HOBJECT pick = 0;
      for (HOBJECT h : objects)
        if (!pick && !listed(h)) pick = h;
      if (!pick) {
        // Every one of them is listed already (the title alike but for
        // case, or a line twice): present, the first the entry lists that
        // no line took keeping its place.
        for (ULONG i = 0; have && i < have->count; i++) {
          if (taken[i] ||
              std::find(objects.begin(), objects.end(), have->handles[i]) == objects.end())
            continue;
          taken[i] = true;
          r.handles.push_back(have->handles[i]);
          break;
        }
        continue;
      }
      if (objects.size() > 1)
        NoteInSummary(where + ": \"" + Shown(p.text) + "\" is the title of " +
                      std::to_string(objects.size()) + " program objects: " + Hex(pick) +
                      ", the first the add dialog lists");
      r.handles.push_back(pick);
      continue;
    }
    // A path the handles table knows keeps its handle, whether or not the
    // file can be seen from here; any other goes through link's checks.
    HOBJECT h = 0;
    if (table && isalpha((unsigned char)p.text[0]) && p.text[1] == ':') {
      std::vector<std::string> names = PathNames(p.text);
      USHORT id = 0;
      if (WpsMatchPath(*table, names, &id) == names.size() && id) h = MAKEULONG(id, 3);
    }
    if (!h) {
      std::string why;
      int rc = ProgramFileHandle(p.text, &h, &why);
      if (rc == kFailed) *failed = rc;
      if (rc != kDone) {
        r.missed.push_back(said + why);
        continue;
      }
    }
    if (!listed(h)) r.handles.push_back(h);
  }
  return r;
}

// Makes the entry list exactly these handles, in order (a handle twice is
// linked once, as the add dialog allows no duplicate).
void Replace(AssocTable* t, AssocEntry* e, const std::vector<HOBJECT>& handles) {
  if (std::equal(handles.begin(), handles.end(), e->handles, e->handles + e->count)) return;
  while (e->count > 0) RemoveAssocHandle(t, e, e->count - 1);
  for (HOBJECT h : handles) AppendAssocHandle(t, e, h);
}

// The size of the value an entry gets when a step makes its list (none
// appended twice, as AppendAssocHandle takes them): the list it has and what
// it lacks of the resolved handles, or with --replace those alone.
ULONG ValueSizeAfter(const AssocEntry* have, const std::vector<HOBJECT>& resolved, bool replace) {
  std::vector<HOBJECT> list;
  if (have && !replace) list.assign(have->handles, have->handles + have->count);
  std::set<HOBJECT> in(list.begin(), list.end());
  for (HOBJECT h : resolved)
    if (in.insert(h).second) list.push_back(h);
  std::string value(list.size() * ASSOC_HANDLE_TEXT_MAX + 1, '\0');
  return FormatAssocValue(list.data(), (ULONG)list.size(), (PBYTE)value.data(),
                          (ULONG)value.size());
}

int ApplyFile(const Options& opt) {
  std::vector<ProgramObject> objects;
  {
    Context c("reading the program objects");
    objects = ListProgramObjects();
  }
  Titles titles(objects);
  // The handles table as WinQueryObject reads it, when it parses whole.
  WpsHandlesTable parsed;
  const WpsHandlesTable* handles = nullptr;
  ULONG cb = 0;
  if (const BYTE* block = QueryHandlesBlock(HINI_SYSTEMPROFILE, &cb)) {
    std::string error;
    if (WpsParseHandlesTable(std::string((const char*)block, cb), &parsed, &error))
      handles = &parsed;
  }

  std::vector<std::string> missed;
  int failed = kDone;
  struct Step {
    Table* table;
    AssocEntry* entry;
    Resolved resolved;
  };
  std::vector<Step> plan;
  std::set<const AssocEntry*> named;
  Names names;
  // The file's entries by the entry each names here: entries written alike
  // but for case that name the same one (the one this system holds, or the
  // one the first of them adds) are one, their programs in the file's order.
  std::vector<std::pair<Entry, AssocEntry*>> wanted;
  std::map<const AssocEntry*, size_t> byEntry;
  std::map<std::pair<const Table*, std::string>, size_t> byNewName;
  for (const Entry& in : g_entries) {
    AssocEntry* have = names.Find(in.table, in.name);
    size_t next = wanted.size();
    size_t at =
        have ? byEntry.emplace(have, next).first->second
             : byNewName.emplace(std::make_pair(in.table, Folded(in.name)), next).first->second;
    if (at == next) {
      wanted.emplace_back(in, have);
    } else {
      std::vector<Line>& programs = wanted[at].first.programs;
      programs.insert(programs.end(), in.programs.begin(), in.programs.end());
    }
  }
  for (auto& [in, have] : wanted) {
    if (have) named.insert(have);
    Resolved r = ResolveEntry(in, have, titles, handles, &failed);
    missed.insert(missed.end(), r.missed.begin(), r.missed.end());
    // Refused here, as link refuses it, rather than as a failed write.
    if (ULONG size = ValueSizeAfter(have, r.handles, opt.replace); size > kIniMaxValue) {
      missed.push_back("line " + std::to_string(in.line) + ": " + std::string(in.table->word) +
                       " \"" + Shown(in.name) +
                       "\" has no room for its programs: its value would be " +
                       std::to_string(size) + " bytes, and a profile value holds at most " +
                       std::to_string(kIniMaxValue));
      continue;
    }
    if (!have) {
      std::string why;
      int rc = NewEntry(*in.table, in.name, (ULONG)r.handles.size() + ASSOC_SPARE, &have, &why);
      if (rc == kFailed) return rc;
      if (rc != kDone) {
        missed.push_back("line " + std::to_string(in.line) + ": " + std::string(in.table->word) +
                         " \"" + Shown(in.name) + "\" cannot be added: " + why);
        continue;
      }
      named.insert(have);
    }
    plan.push_back(Step{in.table, have, std::move(r)});
  }
  if (failed != kDone) {
    for (const std::string& m : missed) Say(m);
    return failed;
  }
  if (!missed.empty() && !opt.partial) {
    for (const std::string& m : missed) Say(m);
    return Refuse(std::to_string(missed.size()) + (missed.size() == 1 ? " name" : " names") +
                  " cannot be resolved here, so nothing is written (--partial writes the rest)");
  }
  for (const std::string& m : missed) SayAtEnd("left out: " + m);

  for (const Step& step : plan) {
    if (opt.replace) {
      Replace(step.table->t, step.entry, step.resolved.handles);
    } else {
      for (HOBJECT h : step.resolved.handles) AppendAssocHandle(step.table->t, step.entry, h);
    }
  }
  if (opt.replace) {
    for (Table* table : {&g_types, &g_filters}) {
      if (!table->t) continue;
      for (ULONG i = 0; i < table->t->count; i++) {
        AssocEntry* e = &table->t->entries[i];
        if (IsLive(*e) && !named.count(e)) DeleteAssocEntry(table->t, e);
      }
    }
  }
  return kDone;
}

}  // namespace

int Export(const Options&) {
  std::string out =
      "# talverin-assoc export: each type and filter with its programs, the default first;\n"
      "# a program object by its title, a file by its OS/2 path.\n";
  ULONG left = 0;
  for (const Table* table : {&g_types, &g_filters}) {
    if (!table->t)
      Say("the user profile has no " + std::string(table->word) + "s (" + table->app + ")");
    for (const AssocEntry* e : SortedEntries(*table)) out += ExportEntry(*table, *e, &left);
  }
  out += "end\n";
  if (int rc = Output(out)) return rc;
  if (left)
    Say(std::to_string(left) + (left == 1 ? " program names" : " programs name") +
        " no object with a title or a path, and " + (left == 1 ? "is" : "are") +
        " left out (see \"# not carried\")");
  return kDone;
}

int Apply(const Options& opt) {
  std::vector<WordLine> lines;
  if (int rc = ReadCommands(opt.args[1], &lines)) return rc;
  g_entries.clear();
  if (int rc = ReadEntries(lines, &g_entries)) return rc;
  Options whole = opt;
  size_t most = 0;
  for (const Entry& e : g_entries) most = std::max(most, e.programs.size());
  whole.spareEntries = (ULONG)g_entries.size() + ASSOC_SPARE;
  whole.spareHandles = (ULONG)most + ASSOC_SPARE;
  return RunEdit(whole, ApplyFile);
}

}  // namespace assoc
