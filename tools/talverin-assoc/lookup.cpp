// Finding what the user names: a type or filter by its NAME, a program by
// its title, its OS/2 path or its handle.
#include <cctype>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "editor/assocrules.h"
#include "platform/codepage/codepage.h"
#include "tools/talverin-assoc/assoc.h"
#include "wpdata/objects.h"

namespace assoc {

char Upper(char c) {
  return (c >= 'a' && c <= 'z') ? (char)(c - 'a' + 'A') : c;
}

// ASCII letters only, as the add dialog compares, and never the trail byte
// of a double-byte character (which may look like a letter).
bool SameIgnoringCase(std::string_view a, std::string_view b) {
  return CpSameIgnoringCase(a, b);
}

namespace {

// A type by its key exactly; a filter exactly, else without regard to case.
std::vector<AssocEntry*> Matches(Table& table, const std::string& name) {
  std::vector<AssocEntry*> exact, loose, alike;
  if (!table.t) return exact;
  // A character some code pages hold twice (943's row 13 and IBM's rows:
  // "Ⅰ" is 87 54 and FA 4A) reads the same in Unicode whichever bytes the
  // profile has: a name shown is a name found.
  const std::u32string shown = CpToCodePoints(CpQueryProcessCp(), name);
  for (ULONG i = 0; i < table.t->count; i++) {
    AssocEntry* e = &table.t->entries[i];
    if (!IsLive(*e)) continue;
    std::string key = EntryKey(*e);
    if (key == name) exact.push_back(e);
    if (SameIgnoringCase(key, name)) loose.push_back(e);
    if (key != name && CpToCodePoints(CpQueryProcessCp(), key) == shown) alike.push_back(e);
  }
  if (!exact.empty()) return exact;
  if (!alike.empty()) return alike;
  if (&table == &g_types) return exact;
  return loose;
}

}  // namespace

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

namespace {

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

}  // namespace

void CollectProgram(HOBJECT hobj, PCSZ pszTitle, PVOID pUser) {
  auto* list = static_cast<std::vector<std::pair<HOBJECT, std::string>>*>(pUser);
  list->emplace_back(hobj, pszTitle);
}

namespace {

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

}  // namespace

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

std::vector<std::string> PathNames(const std::string& path) {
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
  // A character at a time: the trail byte of a double-byte character may
  // look like a backslash.
  for (size_t i = 0; i < path.size();) {
    size_t n = CpCharLength(path, i);
    if (n == 1 && (path[i] == '/' || path[i] == '\\'))
      take();
    else
      name.append(path, i, n);
    i += n;
  }
  take();
  return names;
}

std::string NormalPath(const std::string& path) {
  std::vector<std::string> names = PathNames(path);
  std::string out;
  for (size_t i = 0; i < names.size(); i++) out += (i ? "\\" : "") + names[i];
  if (names.size() == 1) out += "\\";
  return out;
}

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
      const AssocObject& o = Resolve(h);
      return o.fs && o.exists && SameIgnoringCase(NormalPath(o.path), NormalPath(t.text));
    }
  }
  return false;
}

std::string TargetText(const Target& t) {
  return t.kind == Target::kHandle ? Hex(t.handle) : Shown(t.text);
}

int EntryArgument(const Options& opt, const std::string& arg, Found* f) {
  std::string name, why;
  if (!FromArgument(arg.c_str(), &name, &why)) return Refuse("NAME " + why);
  return FindEntry(opt, name, f);
}

}  // namespace assoc
