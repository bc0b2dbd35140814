// Any text: the dump-text reader must not crash or hang, what it accepts
// must dump to text that reads back to the same profile bytes, and read in
// pieces it must give the same bytes or the same refusal.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/prf/inifile.h"
#include "platform/prf/initext.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  IniFile f;
  std::string why;
  if (!IniParseText(text, &f, &why)) {
    if (why.empty()) abort();
    IniTextReader reader;
    size_t step = size ? 1 + data[0] % 61 : 1;
    bool fed = true;
    for (size_t at = 0; fed && at < text.size(); at += step)
      fed = reader.Feed(std::string_view(text).substr(at, step));
    std::string bytes;
    if ((fed && reader.Finish(&bytes)) || reader.why() != why) abort();
    return 0;
  }
  std::string bytes;
  if (!IniSerialize(f, &bytes)) abort();
  IniFile g;
  if (!IniParseText(IniDumpText(f), &g, &why)) abort();
  std::string again;
  if (!IniSerialize(g, &again) || again != bytes) abort();
  IniFile h;
  IniParseReport r;
  if (!IniParse(bytes, &h, &r) || !r.writable || !r.asWritten) abort();
  // Fed in pieces, as talverin-prf load reads it, the reader gives the
  // same bytes, or the same refusal.
  IniTextReader reader;
  size_t step = size ? 1 + data[0] % 61 : 1;
  bool fed = true;
  for (size_t at = 0; fed && at < text.size(); at += step)
    fed = reader.Feed(std::string_view(text).substr(at, step));
  std::string pieces;
  if (!fed || !reader.Finish(&pieces) || pieces != bytes) abort();
  return 0;
}
