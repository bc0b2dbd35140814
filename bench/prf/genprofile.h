// The profiles the store's benchmarks work on, the same every run, in two
// shapes:
// - GenerateProfile: about 3 MB per unit of scale, the way a busy OS2.INI
//   looks (120 applications of 100 keys, names of 4 to 30 bytes, values of
//   40 to 380 bytes of any value);
// - GenerateSmallKeysProfile: many small keys, about 38 MB (300
//   applications of 1,000 keys, values of 0 to 200 bytes).
#pragma once

#include <string>

#include "platform/prf/inifile.h"

namespace genprofile {

// Names are unique by their numbers, so keys are added without a lookup.
inline std::string Generate(int apps, int keys, int minValue, int valueSpread, int appPad,
                            int keyPad) {
  IniFile f;
  unsigned state = 12345;
  auto next = [&] { return state = state * 1103515245u + 12345u, (state >> 16) & 0x7FFF; };
  for (int a = 0; a < apps; ++a) {
    std::string app = "Application_" + std::to_string(a) + std::string(next() % appPad, 'x');
    size_t at = IniAddApp(f, app);
    for (int k = 0; k < keys; ++k) {
      std::string key = "Key" + std::to_string(k) + std::string(next() % keyPad, 'k');
      std::string value(minValue + next() % valueSpread, '\0');
      for (char& c : value) c = char(next());
      IniKey rec;
      rec.name = IniStore(f, key);
      rec.value = IniStore(f, value);
      f.apps[at].keys.push_back(rec);
    }
  }
  std::string bytes;
  IniSerialize(f, &bytes);
  return bytes;
}

}  // namespace genprofile

inline std::string GenerateProfile(int scale = 1) {
  return genprofile::Generate(120 * scale, 100, 40, 340, 12, 20);
}

inline std::string GenerateSmallKeysProfile() {
  return genprofile::Generate(300, 1000, 0, 201, 1, 1);
}
