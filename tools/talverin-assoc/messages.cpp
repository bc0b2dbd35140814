// The tool's words on standard error and standard output, and the reports
// of the data routines.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/lasterror.h"
#include "tools/talverin-assoc/assoc.h"

namespace assoc {

// Builds the messages on standard error, writes results to standard output and pairs each outcome
// with an exit code. Usage, Refuse, Output and Report speak through Say, which adds the program's
// name and the current prefix. Report also counts in g_driver, and loaders compare that count
// before and after a call to tell a failure from something merely absent.
const char kProgram[] = "talverin-assoc";

namespace {

std::string g_prefix;

}  // namespace

void Say(const std::string& text) {
  std::string line = std::string(kProgram) + ": " + g_prefix + text + "\n";
  fputs(line.c_str(), stderr);
}

// The old prefix is kept whole and put back on destruction, so nested objects must end in reverse
// order, as scoped locals do.
SayPrefix::SayPrefix(const std::string& prefix) : saved_(g_prefix) {
  g_prefix += prefix;
}

SayPrefix::~SayPrefix() {
  g_prefix = saved_;
}

void Report(PCSZ pszCaption, PCSZ pszText) {
  g_driver.reports++;
  std::string_view text = pszText;
  std::string head = HostShown(pszCaption);
  if (!g_driver.context.empty()) head = g_driver.context + ": " + head;
  bool first = true;
  // Testing first lets an empty text still give its caption line. "a\n\nb" gives "caption: a" and
  // an indented "b"; the blank line is dropped.
  while (!text.empty() || first) {
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (first || !line.empty()) Say((first ? head + ": " : std::string("  ")) + HostShown(line));
    first = false;
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
}

Reports g_driver;

std::string StoreDetail() {
  PlatLastError e = PlatQueryLastError();
  if (e.detail2[0]) return HostShown(e.detail2);
  if (e.detail1[0]) return HostShown(e.detail1);
  return "the profile call failed";
}

int Usage(const std::string& why) {
  Say(why + " (try talverin-assoc --help)");
  return kFailed;
}

int Refuse(const std::string& why) {
  Say(why);
  return kRefused;
}

bool WriteOut(const std::string& text) {
  // Standard output is buffered, so a full disk may show only at the flush.
  return fwrite(text.data(), 1, text.size(), stdout) == text.size() && fflush(stdout) == 0;
}

int Output(const std::string& text) {
  if (WriteOut(text)) return kDone;
  Say(std::string("cannot write to standard output: ") + strerror(errno));
  return kFailed;
}

}  // namespace assoc
