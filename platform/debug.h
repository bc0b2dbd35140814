// What the developer has to see the system's insides with: checked internal
// contracts and trace channels. Any file of the tree may include it; it
// includes nothing of the tree.
#pragma once

#include <atomic>

// TV_ASSERT(cond) states a contract between the system's own routines, one
// that only a programmer's error breaks (never a user's input or a file's
// bytes, which are handled). Checked in debug builds and in the sanitizer
// and fuzzing builds (TALVERIN_ASSERTS), where a broken contract names
// itself and its place on standard error and aborts; in release builds the
// condition is compiled but never evaluated.
#ifndef TALVERIN_ASSERTS
#ifdef NDEBUG
#define TALVERIN_ASSERTS 0
#else
#define TALVERIN_ASSERTS 1
#endif
#endif

[[noreturn]] void PlatAssertFailed(const char* cond, const char* file, int line, const char* func);

#if TALVERIN_ASSERTS
#define TV_ASSERT(cond) \
  (static_cast<bool>(cond) ? (void)0 : PlatAssertFailed(#cond, __FILE__, __LINE__, __func__))
#else
#define TV_ASSERT(cond) ((void)sizeof(static_cast<bool>(cond)))
#endif

// Trace channels, as Wine's debug channels: TALVERIN_TRACE names the ones to
// log, separated by commas ("msg,prf"; "all" for every one), and each
// TV_TRACE of those writes one line "trace:CHANNEL: text" to standard
// error. A channel that is off costs one test.
#define TV_TRACE_CHANNELS(X)                                 \
  X(msg) /* messages sent, posted and dispatched, by name */ \
  X(prf) /* each write of the profile store to a file */

enum PLATTRACE {
#define TV_TRACE_ENUM(name) PLATTRACE_##name,
  TV_TRACE_CHANNELS(TV_TRACE_ENUM)
#undef TV_TRACE_ENUM
};

// The channels on, a bit each; -1 until TALVERIN_TRACE is read.
extern std::atomic<int> g_platTraceChannels;
// Reads TALVERIN_TRACE into g_platTraceChannels and returns it; a name that
// is no channel is reported once on standard error.
int PlatTraceRead();

// True when the channel is on; the setting is read at the first call.
inline bool PlatTraceOn(PLATTRACE channel) {
  int on = g_platTraceChannels.load(std::memory_order_relaxed);
  if (on < 0) on = PlatTraceRead();
  return (unsigned(on) >> channel) & 1;
}
// Writes one line on the channel (whether it is on or not): printf's
// format, without the line feed.
void PlatTrace(PLATTRACE channel, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Reads TALVERIN_TRACE again (a test seam).
void PlatTraceReset();

#define TV_TRACE(channel, ...) \
  (PlatTraceOn(PLATTRACE_##channel) ? PlatTrace(PLATTRACE_##channel, __VA_ARGS__) : (void)0)
