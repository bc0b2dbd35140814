#include "platform/prf/iniindex.h"

#include "platform/debug.h"

namespace {

void IniIndexBuild(IniIndex& index, const IniFile& file) {
  index.apps.clear();
  index.apps.reserve(file.apps.size());
  for (size_t i = 0; i < file.apps.size(); ++i)
    index.apps.emplace(IniText(file, file.apps[i].name), i);  // the first of a name stays
  // perApp is indexed by position in file.apps, so both must have the same length.
  index.perApp.assign(file.apps.size(), IniIndex::AppEntry{});
  index.built = true;
}

}  // namespace

void IniIndexReset(IniIndex& index) {
  index = IniIndex{};
}

// An index kept past a change of its model answers for another model: the
// answers are checked to name what was asked for.
long IniIndexFindApp(IniIndex& index, const IniFile& file, std::string_view app) {
  if (!index.built) IniIndexBuild(index, file);
  TV_ASSERT(index.perApp.size() == file.apps.size());
  auto it = index.apps.find(app);
  if (it == index.apps.end()) return -1;
  TV_ASSERT(it->second < file.apps.size() && IniText(file, file.apps[it->second].name) == app);
  return long(it->second);
}

long IniIndexFindKey(IniIndex& index, const IniFile& file, size_t app, std::string_view key) {
  if (!index.built) IniIndexBuild(index, file);
  TV_ASSERT(index.perApp.size() == file.apps.size() && app < file.apps.size());
  IniIndex::AppEntry& e = index.perApp[app];
  const IniApp& rec = file.apps[app];
  if (!e.keysBuilt) {
    e.keys.reserve(rec.keys.size());
    for (size_t i = 0; i < rec.keys.size(); ++i) e.keys.emplace(IniText(file, rec.keys[i].name), i);
    e.keysBuilt = true;
  }
  auto it = e.keys.find(key);
  if (it == e.keys.end()) return -1;
  TV_ASSERT(it->second < rec.keys.size() && IniText(file, rec.keys[it->second].name) == key);
  return long(it->second);
}

std::string_view IniIndexNameList(IniIndex& index, const IniFile& file, long app) {
  if (!index.built) IniIndexBuild(index, file);
  TV_ASSERT(index.perApp.size() == file.apps.size() && app < long(file.apps.size()));
  bool* built = app < 0 ? &index.listBuilt : &index.perApp[size_t(app)].listBuilt;
  std::string* list = app < 0 ? &index.list : &index.perApp[size_t(app)].list;
  if (!*built) {
    list->clear();
    // An empty name would read as the list's end and hide every name after
    // it: it is left out (and stays in the file).
    if (app < 0) {
      for (const IniApp& a : file.apps)
        if (a.name.len) list->append(IniText(file, a.name)).push_back('\0');
    } else {
      for (const IniKey& k : file.apps[size_t(app)].keys)
        if (k.name.len) list->append(IniText(file, k.name)).push_back('\0');
    }
    list->push_back('\0');
    *built = true;
  }
  return *list;
}
