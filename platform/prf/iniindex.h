// A lookup index over one profile model, for callers that query the same
// model many times (the store answers every query from one).
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/prf/inifile.h"

// Built lazily: the application table on the first lookup, each
// application's key table and name lists on the first lookup in it. It holds views into the model's
// arena and positions in its lists, so it is only valid for the model as it
// was when it was built: whoever changes the model (an edit, a parse into
// it, a direct change of apps or keys) must IniIndexReset it before the next
// lookup. Answers are those of IniFindApp and IniFindKey: the first of a
// name, compared as bytes.
struct IniIndex {
  struct AppEntry {
    bool keysBuilt = false;
    std::unordered_map<std::string_view, size_t> keys;
    bool listBuilt = false;
    std::string list;
  };
  bool built = false;
  std::unordered_map<std::string_view, size_t> apps;
  std::vector<AppEntry> perApp;  // parallel to IniFile::apps
  bool listBuilt = false;
  std::string list;
};

void IniIndexReset(IniIndex& index);
long IniIndexFindApp(IniIndex& index, const IniFile& file, std::string_view app);
long IniIndexFindKey(IniIndex& index, const IniFile& file, size_t app, std::string_view key);
// The name list PM gives for a null key (the application's key names) or,
// with app -1, for a null application (the application names): each name
// with its NUL, then one more NUL. Empty names are left out, since a caller
// would take one for the list's end. Valid until the index is reset.
std::string_view IniIndexNameList(IniIndex& index, const IniFile& file, long app);
