// Test seams of the profile store, compiled in always. They touch only the
// store's own state; the program never calls them.
#pragma once

#include <functional>

#include "platform/os2def.h"

// Closes every open profile and switches fault injection off; the next use
// of HINI_USERPROFILE / HINI_SYSTEMPROFILE reads USER_INI / SYSTEM_INI (or
// the data folder) again.
void PrfTestReset();

// Makes the nth low-level step of the writes from now on fail (create the
// temporary file, write it, flush it, rename it, flush the folder...),
// counted from 1 over all later writes; 0 switches it off.
void PrfTestFailStep(ULONG n);

// Low-level write steps taken since the last PrfTestFailStep or reset, so
// that a test can fail each of them in turn.
ULONG PrfTestStepCount();

// Makes the nth PrfWriteProfileData call from now fail at its first file
// step (FALSE, last error set, file untouched); 0 switches it off.
void PrfTestFailWriteCall(ULONG n);

// Calls fn before each low-level write step (with the step's number, as
// PrfTestFailStep counts them), so that a test can look at the folder at
// every moment of a write; an empty fn switches it off.
void PrfTestOnStep(std::function<void(ULONG)> fn);

// Compares files without their change time, as if a change had come within
// the same tick of the clock as the last one the store saw, so that only
// the comparison of the bytes can show it.
void PrfTestIgnoreChangeTime(BOOL on);

// Off: the store examines a profile at every query, as where inotify is
// missing, instead of only after its watch saw something (on by default).
void PrfTestWatchFiles(BOOL on);
