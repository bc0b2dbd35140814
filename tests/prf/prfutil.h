// Helpers of the profile store tests: the real fixtures and whole files.
#pragma once

#include <dirent.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace prftest {

// The fixtures of tests/data/ini that real systems wrote.
inline const std::vector<std::string>& RealFiles() {
  static const std::vector<std::string> names = {"CDDB.INI", "KR2.INI", "LANG.INI"};
  return names;
}

inline bool ReadFile(const std::string& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream ss;
  // For an empty file this insertion sets ss's failbit, which goes unchecked: the result is still
  // true with an empty string.
  ss << in.rdbuf();
  *out = ss.str();
  return true;
}

// A file that cannot be opened gives "", just as an empty one does.
inline std::string Slurp(const std::string& path) {
  std::string s;
  ReadFile(path, &s);
  return s;
}

inline bool WriteFile(const std::string& path, const std::string& bytes) {
  // Truncating keeps an existing file's inode; for a new inode, write beside it and rename.
  // Missing folders are not created.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  return bool(out);
}

inline std::vector<std::string> ListDir(const std::string& path) {
  std::vector<std::string> names;
  if (DIR* d = opendir(path.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      // Names stay in readdir's order, which is unsorted.
      if (n != "." && n != "..") names.push_back(n);
    }
    closedir(d);
  }
  return names;
}

}  // namespace prftest
