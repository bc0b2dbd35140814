// Any text: the dump-text reader must not crash or hang, and what it accepts
// must dump to text that reads back to the same profile bytes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "prf/inifile.h"
#include "prf/initext.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  IniFile f;
  std::string why;
  if (!IniParseText(text, &f, &why)) {
    if (why.empty()) abort();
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
  if (!IniParse(bytes, &h, &r) || !r.writable) abort();
  return 0;
}
