// Values and handles-table records for the profiles of a test's sandbox,
// and the bytes of a profile file.
#pragma once

#include <fstream>
#include <iterator>
#include <string>

#include "platform/os2.h"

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
