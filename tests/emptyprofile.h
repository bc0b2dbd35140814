// Empty profile files for test fixtures. Talverin never creates the files
// that USER_INI and SYSTEM_INI name, so a fixture that points them at a
// fresh folder puts profiles there first, as a user's system has them.
#pragma once

#include <fstream>
#include <string>

#include "platform/prf/inifile.h"

// Writes a profile without applications at path, unless a file is there.
inline bool MakeEmptyProfile(const std::string& path) {
  if (std::ifstream(path).good()) return true;
  std::string bytes;
  if (!IniSerialize(IniFile{}, &bytes)) return false;
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  return bool(out.flush());
}
