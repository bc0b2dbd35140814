// The profile the store's benchmarks work on: about 3 MB per unit of scale,
// the way a busy OS2.INI looks (120 applications of 100 keys, names of 4 to
// 30 bytes, values of 40 to 380 bytes of any value), the same every run.
#pragma once

#include <string>

#include "prf/inifile.h"

inline std::string GenerateProfile(int scale = 1) {
  IniFile f;
  unsigned state = 12345;
  auto next = [&] { return state = state * 1103515245u + 12345u, (state >> 16) & 0x7FFF; };
  for (int a = 0; a < 120 * scale; ++a) {
    std::string app = "Application_" + std::to_string(a) + std::string(next() % 12, 'x');
    for (int k = 0; k < 100; ++k) {
      std::string key = "Key" + std::to_string(k) + std::string(next() % 20, 'k');
      std::string value(40 + next() % 340, '\0');
      for (char& c : value) c = char(next());
      IniSetValue(f, app, key, value);
    }
  }
  std::string bytes;
  IniSerialize(f, &bytes);
  return bytes;
}
