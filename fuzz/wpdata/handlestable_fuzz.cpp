// WinQueryObject's reading of the handles table: the strict parser ends on
// every input, and a path it finds is the path the display-name walk
// reads for the same id.
#include <strings.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/wps/handles.h"
#include "wpdata/names.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes((const char*)data, size);
  WpsHandlesTable table;
  std::string error;
  if (!WpsParseHandlesTable(bytes, &table, &error)) {
    if (error.empty()) abort();
    return 0;
  }
  static const std::vector<std::string> kNames = {"C:", "OS2", "E.EXE"};
  for (size_t depth = 1; depth <= kNames.size(); depth++) {
    std::vector<std::string> names(kNames.begin(), kNames.begin() + depth);
    USHORT id = 0;
    if (WpsMatchPath(table, names, &id) != depth) continue;
    std::string expected = names[0];
    for (size_t i = 1; i < depth; i++) expected += "\\" + names[i];
    char buf[300];
    if (!FindNodePath((const BYTE*)bytes.data(), (ULONG)bytes.size(), id, buf, sizeof buf)) abort();
    if (strcasecmp(buf, expected.c_str()) != 0) abort();
  }
  return 0;
}
