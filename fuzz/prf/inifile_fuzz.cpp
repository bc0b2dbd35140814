// Any bytes: the parser must not crash or hang, and what it accepts must
// save to a file that reads back to the same content and saves again to the
// same bytes, exactly the input when the parser says it is as written; a writable file's text form
// (dump) must load back to exactly the bytes it saves to.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/prf/inifile.h"
#include "platform/prf/initext.h"

namespace {
bool SameContent(const IniFile& a, const IniFile& b) {
  if (a.apps.size() != b.apps.size()) return false;
  for (size_t i = 0; i < a.apps.size(); ++i) {
    const IniApp& x = a.apps[i];
    const IniApp& y = b.apps[i];
    if (IniText(a, x.name) != IniText(b, y.name) || x.keys.size() != y.keys.size()) return false;
    for (size_t j = 0; j < x.keys.size(); ++j)
      if (IniText(a, x.keys[j].name) != IniText(b, y.keys[j].name) ||
          IniText(a, x.keys[j].value) != IniText(b, y.keys[j].value))
        return false;
  }
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  IniFile f;
  IniParseReport r;
  if (!IniParse(input, &f, &r)) {
    if (r.error.empty() || r.writable) abort();
    return 0;
  }
  std::string saved;
  if (!IniSerialize(f, &saved)) abort();
  // Saving drops free space and shares nothing: a writable file cannot grow.
  if (r.writable && saved.size() > input.size()) abort();
  // Bytes said to be as written are written as they are; of a writable
  // file, only those. (A name holding a NUL saves to the same bytes, but
  // makes the file read-only.)
  if (r.asWritten != (r.writable && saved == input)) abort();
  IniFile g;
  IniParseReport r2;
  if (!IniParse(saved, &g, &r2)) abort();
  if (!SameContent(f, g)) abort();
  // A writable file loses nothing by saving; in order it comes back exactly.
  if (r.writable && !r2.writable) abort();
  std::string again;
  if (!IniSerialize(g, &again) || again != saved) abort();
  if (r.writable) {
    IniFile t;
    std::string why, loaded;
    if (!IniParseText(IniDumpText(f), &t, &why)) abort();
    if (!IniSerialize(t, &loaded) || loaded != saved) abort();
  }
  return 0;
}
