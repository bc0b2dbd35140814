/*
 * Builds the profile values that tests need byte by byte, and writes and reads whole profiles
 * through the Ini functions. Numbers in the binary records go through PutU16 and PutU32, while
 * association values hold handles as decimal text.
 */
#include "tests/dialogs/fixture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

// Low byte first: 0x1234 becomes 34 12, and higher bits are dropped.
void PutU16(std::string& s, unsigned v) {
  s.push_back((char)(v & 0xFF));
  s.push_back((char)((v >> 8) & 0xFF));
}

void PutU32(std::string& s, unsigned long v) {
  PutU16(s, v & 0xFFFF);
  PutU16(s, (v >> 16) & 0xFFFF);
}

}  // namespace

// {0x20010, 0x20011} gives "131088" and "131089", each with its NUL; an empty list gives a single
// NUL, not 0 bytes.
std::string AssocValue(const std::vector<HOBJECT>& handles) {
  std::string v;
  for (HOBJECT h : handles) {
    v += std::to_string((long)(LONG)h);
    v.push_back('\0');
  }
  if (v.empty()) v.push_back('\0');
  return v;
}

std::string AbstractRecord(PCSZ pszClass, PCSZ pszTitle) {
  std::string body;  // everything behind the end offset
  body += pszClass;
  body.push_back('\0');
  body.append(16, '\0');
  if (pszTitle != nullptr) {
    std::string items;
    PutU16(items, 1);  // item word
    PutU16(items, 1);  // tag: title
    // The length counts the NUL: 7 for "Editor".
    PutU16(items, (unsigned)strlen(pszTitle) + 1);
    items += pszTitle;
    items.push_back('\0');
    PutU16(body, 0);
    PutU16(body, (unsigned)items.size());
    body += "WPAbstract";
    body.push_back('\0');
    body += items;
  }
  std::string record;
  // The end offset includes its own 4 bytes: WPProgram with title "Editor" has a body of 54 bytes,
  // so 58.
  PutU32(record, 4 + body.size());
  return record + body;
}

std::string HandlesBlock(const std::vector<NodeSpec>& nodes) {
  std::string b;
  PutU32(b, 0);
  b += "DRIV";
  b.append(16, '\0');
  b += "C:";
  b.push_back('\0');
  for (const NodeSpec& n : nodes) {
    b += "NODE";
    PutU16(b, 0);
    PutU16(b, n.id);
    PutU16(b, n.parent);
    b.append(20, '\0');
    // Unlike the title's length above, this one leaves out the NUL: 2 for "C:".
    PutU16(b, (unsigned)n.name.size());
    b += n.name;
    b.push_back('\0');
  }
  return b;
}

bool Profile::Write(const std::string& path) const {
  std::string bytes;
  // Serialized before the file is opened, so a failure here does not truncate an existing profile.
  if (!IniSerialize(ini, &bytes)) return false;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), (std::streamsize)bytes.size());
  return (bool)out;
}

bool ReadProfile(const std::string& path, IniFile* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  IniParseReport report;
  return IniParse(std::move(bytes), out, &report);
}

// Leaves *value alone when the application or key is missing. The text is copied out because
// callers may pass a temporary IniFile, as UserValue does.
bool ProfileValue(const IniFile& ini, const std::string& app, const std::string& key,
                  std::string* value) {
  long a = IniFindApp(ini, app);
  if (a < 0) return false;
  long k = IniFindKey(ini, ini.apps[a], key);
  if (k < 0) return false;
  *value = std::string(IniText(ini, ini.apps[a].keys[k].value));
  return true;
}

// An absent application gives an empty list, like one without keys.
std::vector<std::string> ProfileKeys(const IniFile& ini, const std::string& app) {
  std::vector<std::string> keys;
  long a = IniFindApp(ini, app);
  if (a < 0) return keys;
  for (const IniKey& k : ini.apps[a].keys) keys.emplace_back(IniText(ini, k.name));
  return keys;
}
