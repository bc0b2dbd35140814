// Calls of the profile store beyond PM's, for talverin-prf and tests: the
// whole content of a profile at once, read or replaced in one atomic write.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "os2def.h"
#include "prf/inifile.h"

// A copy of the profile as it is on disk now. *writable (when given) tells
// whether writes to it are allowed. FALSE with the last error set when the
// file cannot be read.
BOOL PrfQueryProfileContent(HINI hini, IniFile* out, BOOL* writable);

// The same content lent instead of copied: fn is called once with the
// profile as it is on disk now, under the store's lock (it must call no
// store function), so that a large profile is never held twice. FALSE with
// the last error set when the file cannot be read; else what fn returned.
BOOL PrfVisitProfileContent(HINI hini, const std::function<BOOL(const IniFile&)>& fn);

// Replaces everything in the profile with content, under the same lock and
// atomic write as PrfWriteProfileData. FALSE, with the file left as it was
// and the last error set, on any failure.
BOOL PrfReplaceProfileContent(HINI hini, const IniFile& content);

// The same with a whole profile's bytes, which the store takes over: they
// must parse and be writable. Laid out as the store writes (IniTextReader
// makes them so), they become the store's model and are written as they
// are, never copied.
BOOL PrfReplaceProfileBytes(HINI hini, std::string bytes);

// Sets a value (data given) or deletes a key (data null), or with no key
// and no data the whole application, under names of any bytes but NUL: the
// empty name among them, which real profiles hold and PrfWriteProfileData
// refuses. The same checks, save, lock and atomic write as
// PrfWriteProfileData.
BOOL PrfWriteProfileValue(HINI hini, std::string_view app, const std::string_view* key,
                          const std::string_view* data);

// Whether writes to the profile are allowed (*pfWritable), as the file on
// disk stands now. FALSE with the last error set when the file cannot be
// read.
BOOL PrfQueryProfileWritable(HINI hini, BOOL* pfWritable);
