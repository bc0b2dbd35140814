// A batch file and an export are outside text split as a shell splits
// command lines: any text must split without a read past it, and words
// that split must come back the same after ShellQuote, as an export
// writes them and apply reads them.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/talverin-assoc/assoc.h"
#include "tools/talverin-assoc/text.h"

// The tool's reporting, which only ReadCommands (not fuzzed) uses.
namespace assoc {
void Say(const std::string&) {}
int Usage(const std::string&) {
  return kFailed;
}
std::string HostShown(std::string_view bytes) {
  return std::string(bytes);
}
}  // namespace assoc

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  std::string text((const char*)data, size);
  std::vector<assoc::WordLine> lines;
  std::string error;
  if (!assoc::SplitCommands(text, &lines, &error)) {
    if (error.compare(0, 5, "line ") != 0) abort();
    return 0;
  }
  std::string quoted;
  for (const assoc::WordLine& l : lines) {
    if (l.words.empty() || l.line < 1) abort();
    for (size_t i = 0; i < l.words.size(); i++)
      quoted += (i ? " " : "") + assoc::ShellQuote(l.words[i]);
    quoted += '\n';
  }
  std::vector<assoc::WordLine> again;
  if (!assoc::SplitCommands(quoted, &again, &error) || again.size() != lines.size()) abort();
  for (size_t i = 0; i < lines.size(); i++)
    if (again[i].words != lines[i].words) abort();
  return 0;
}
