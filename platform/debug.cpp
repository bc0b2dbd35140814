/*
 * Reports broken internal contracts and writes trace lines, both to standard error. PlatTraceRead
 * parses TALVERIN_TRACE into a bit mask kept in g_platTraceChannels; PlatTrace writes its line
 * without looking at that mask.
 */
#include "platform/debug.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Made from the same list as PLATTRACE, so a channel's enum value is its index here and its bit in
// the mask.
constexpr const char* kChannels[] = {
#define TV_TRACE_NAME(name) #name,
    TV_TRACE_CHANNELS(TV_TRACE_NAME)
#undef TV_TRACE_NAME
};
// With the two channels of the list this is (1 << 2) - 1 = 3.
constexpr unsigned kAllChannels = (1u << (sizeof kChannels / sizeof kChannels[0])) - 1;

// The channels TALVERIN_TRACE turns on, one bit each.
unsigned ParseChannels(const char* list) {
  unsigned on = 0;
  std::string unknown;
  for (const char* p = list ? list : ""; *p;) {
    size_t n = strcspn(p, ",");
    std::string name(p, n);
    p += n + (p[n] == ',');
    if (name.empty()) continue;
    if (name == "all") {
      on |= kAllChannels;
      continue;
    }
    bool found = false;
    for (unsigned i = 0; i < sizeof kChannels / sizeof kChannels[0]; i++)
      if (name == kChannels[i]) on |= 1u << i, found = true;
    if (!found) unknown += (unknown.empty() ? "\"" : ", \"") + name + "\"";
  }
  if (!unknown.empty()) {
    std::string known;
    for (const char* c : kChannels) known += (known.empty() ? "" : ", ") + std::string(c);
    fprintf(stderr, "TALVERIN_TRACE: no channel %s (the channels: %s, all)\n", unknown.c_str(),
            known.c_str());
  }
  return on;
}

}  // namespace

std::atomic<int> g_platTraceChannels{-1};

void PlatAssertFailed(const char* cond, const char* file, int line, const char* func) {
  fprintf(stderr, "talverin: internal error at %s:%d (%s): TV_ASSERT(%s) failed\n", file, line,
          func, cond);
  abort();
}

int PlatTraceRead() {
  int on = int(ParseChannels(getenv("TALVERIN_TRACE")));
  g_platTraceChannels = on;
  return on;
}

void PlatTrace(PLATTRACE channel, const char* format, ...) {
  // The line is made first and written at once, so that it comes out whole
  // beside other output to standard error.
  char line[1024];
  int n = snprintf(line, sizeof line, "trace:%s: ", kChannels[channel]);
  va_list ap;
  va_start(ap, format);
  // The size given is one byte less than what is left, which keeps room for the line feed even
  // when a long text is cut short.
  vsnprintf(line + n, sizeof line - size_t(n) - 1, format, ap);
  va_end(ap);
  strcat(line, "\n");
  fputs(line, stderr);
}

void PlatTraceReset() {
  g_platTraceChannels = -1;
}
