// Two profiles in the dump text, split at the first line "---": the
// difference must be empty exactly when both give the same bytes, its counts
// must add up to the two files' sizes, and its text (association values
// decoded) must be made without a crash.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "editor/prfdiff.h"
#include "platform/prf/inidiff.h"
#include "platform/prf/inifile.h"
#include "platform/prf/initext.h"

namespace {

size_t KeyCount(const IniFile& f) {
  size_t n = 0;
  for (const IniApp& app : f.apps) n += app.keys.size();
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  size_t cut = text.find("\n---\n");
  if (cut == std::string::npos) return 0;
  IniFile a, b;
  std::string why, bytesA, bytesB;
  // Each half a dump, closed by its end line.
  std::string second = text.substr(cut + 5);
  if (!second.empty() && second.back() != '\n') second.push_back('\n');
  if (!IniParseText(text.substr(0, cut + 1) + "end\n", &a, &why) ||
      !IniParseText(second + "end\n", &b, &why))
    return 0;
  if (!IniSerialize(a, &bytesA) || !IniSerialize(b, &bytesB)) abort();
  if (!IniDiff(a, a).empty()) abort();
  std::vector<IniDiffItem> items = IniDiff(a, b);
  if (items.empty() != (bytesA == bytesB)) abort();
  IniDiffCounts c = IniDiffCount(items);
  if (a.apps.size() + c.appsAdded - c.appsRemoved != b.apps.size()) abort();
  if (KeyCount(a) + c.keysAdded - c.keysRemoved != KeyCount(b)) abort();
  PrfDiffText(items, nullptr);
  PrfDiffText(items, [](HOBJECT h) { return h & 1 ? std::string("C:\\X") : std::string(); });
  return 0;
}
