// Small profiles for the dialog tests, built with the store's own model:
// association values, abstract object records and handles blocks as the
// Workplace Shell lays them out.
#pragma once

#include <string>
#include <vector>

#include "platform/os2.h"
#include "platform/prf/inifile.h"

// The value of an association key: each handle as decimal text and a NUL.
std::string AssocValue(const std::vector<HOBJECT>& handles);

// An abstract object record of the class, with a "WPAbstract" block whose
// tag 1 item holds the title (no such block when title is null).
std::string AbstractRecord(PCSZ pszClass, PCSZ pszTitle);

struct NodeSpec {
  USHORT id;
  USHORT parent;  // 0 at the top
  std::string name;
};
// A handles block: header, one DRIV record, then the NODE records in order.
std::string HandlesBlock(const std::vector<NodeSpec>& nodes);

// A profile file under construction.
struct Profile {
  IniFile ini;
  void Set(const std::string& app, const std::string& key, const std::string& value) {
    IniSetValue(ini, app, key, value);
  }
  bool Write(const std::string& path) const;
};

// Reads a profile file back; false when it cannot be read or parsed.
bool ReadProfile(const std::string& path, IniFile* out);
// The value of app/key in a parsed profile, or false when absent.
bool ProfileValue(const IniFile& ini, const std::string& app, const std::string& key,
                  std::string* value);
// The key names of app in file order (empty when absent).
std::vector<std::string> ProfileKeys(const IniFile& ini, const std::string& app);
