// A temporary folder with its own profile pair and data folder, so that a
// test never touches the user's real files.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "os2.h"
#include "prf/prftest.h"
#include "tests/emptyprofile.h"

class TempProfiles {
 public:
  TempProfiles() {
    char tmpl[] = "/tmp/talverin-test-XXXXXX";
    dir_ = mkdtemp(tmpl);
    setenv("XDG_DATA_HOME", (dir_ + "/data").c_str(), 1);
    setenv("XDG_STATE_HOME", (dir_ + "/state").c_str(), 1);
    UseProfiles(dir_ + "/OS2.INI", dir_ + "/OS2SYS.INI");
  }
  ~TempProfiles() {
    PrfTestReset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  void UseProfiles(const std::string& user, const std::string& system) {
    setenv("USER_INI", user.c_str(), 1);
    setenv("SYSTEM_INI", system.c_str(), 1);
    MakeEmptyProfile(user);
    MakeEmptyProfile(system);
    PrfTestReset();
  }
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
};

inline bool PutValue(HINI hini, const char* app, const char* key, const std::string& bytes) {
  return PrfWriteProfileData(hini, app, key, bytes.data(), (ULONG)bytes.size());
}

inline std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void U16(std::string* b, unsigned v) {
  b->push_back((char)(v & 0xFF));
  b->push_back((char)((v >> 8) & 0xFF));
}

// Records of a handles table, as the shell writes them.
inline std::string Driv(const std::string& text) {
  return "DRIV" + std::string(16, '\0') + text + std::string(1, '\0');
}

inline std::string Node(unsigned id, unsigned parent, const std::string& name,
                        const char* sig = "NODE") {
  std::string r = sig;
  U16(&r, 0);
  U16(&r, id);
  U16(&r, parent);
  r.append(20, '\0');
  U16(&r, (unsigned)name.size());
  return r + name + std::string(1, '\0');
}

inline std::string Header() {
  return std::string(4, '\0');
}
