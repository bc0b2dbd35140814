// The help library reader on any bytes: it must refuse or accept without
// reading past the input, and what it accepts must hold together.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/help/helplib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  HELPLIBRARY lib;
  std::string error;
  if (!HelpLibParse((const char*)data, size, &lib, &error)) {
    if (error.empty() || !lib.panels.empty()) abort();
    return 0;
  }
  if (lib.panels.empty()) abort();
  for (const HELPPANEL& panel : lib.panels) {
    if (panel.title.empty() || HelpLibFindPanel(&lib, panel.id) != &panel) abort();
    for (const HELPBLOCK& block : panel.blocks)
      for (const HELPSPAN& span : block.spans)
        if (span.idLink && !HelpLibFindPanel(&lib, span.idLink)) abort();
  }
  for (const HELPINDEXENTRY& entry : lib.index)
    if (entry.term.empty() || !HelpLibFindPanel(&lib, entry.idPanel)) abort();
  return 0;
}
