// The text form of a profile that talverin-prf dumps and loads: one line
// 'app "NAME"' per application, then one line 'key "NAME" "VALUE"' per key,
// and last the line 'end', so that text cut short (or the empty output of a
// dump that failed) is never taken for a whole profile. Inside quotes,
// printable ASCII stands for itself, \" and \\ for a quote and a backslash,
// \xHH for any other byte. Text read back gives the same bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/prf/inifile.h"

std::string IniDumpText(const IniFile& file);
// The same text in pieces, each passed to sink (valid only during the
// call), so that it need never be whole in memory; false as soon as sink
// returns false.
bool IniDumpTextTo(const IniFile& file, const std::function<bool(std::string_view)>& sink);

// One name or value quoted as the text form writes it.
std::string IniQuoteText(std::string_view bytes);

// Reads the text form; empty lines and lines starting with # are skipped.
// False (out untouched) with *why naming the line and the fault: no 'end' as
// the last line, bad quoting or escapes, a key before any application, a
// name given twice or holding a NUL, a name or value longer than the format
// allows, a profile larger than 4 GB. Empty names are names like any other.
bool IniParseText(std::string_view text, IniFile* out, std::string* why);

// The same, fed the text in pieces as it arrives (split anywhere), made
// straight into the profile's bytes in IniSerialize's layout: neither the
// text nor a model of it is ever whole in memory, and the bytes are held
// once. Feed and Finish return false at the first fault, with why() as
// IniParseText gives it.
class IniTextReader {
 public:
  IniTextReader();
  ~IniTextReader();
  IniTextReader(const IniTextReader&) = delete;
  IniTextReader& operator=(const IniTextReader&) = delete;

  bool Feed(std::string_view piece);
  bool Finish(std::string* bytes);
  const std::string& why() const { return why_; }

 private:
  static constexpr size_t kBlock = size_t(1) << 20;
  // key "NAME" "VALUE" of the longest name and value, each byte as \xHH.
  static constexpr size_t kLongestLine = 4 + 2 + 4 * kIniMaxName + 1 + 2 + 4 * kIniMaxValue;
  bool Line(std::string_view line);
  bool TooLong();
  bool Fail(const std::string& why);
  void Put(const char* p, size_t n);
  void Patch32(uint64_t off, uint32_t v);
  uint64_t Size() const;

  std::vector<std::unique_ptr<char[]>> blocks_;
  size_t used_ = 0;                   // of the last block
  uint64_t appRec_ = 0, keyRec_ = 0;  // the last records, 0 when none
  size_t lineNo_ = 0;
  bool ended_ = false, failed_ = false, comment_ = false;
  std::string line_, name_, value_, why_;
  // Names seen so far, so that a long text is not searched once per line.
  // Keys only ever go to the latest application, as one is never reopened.
  std::unordered_set<std::string> appNames_, keyNames_;
};
