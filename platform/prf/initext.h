// The text form of a profile that talverin-prf dumps and loads: one line
// 'app "NAME"' per application, then one line 'key "NAME" "VALUE"' per key,
// and last the line 'end', so that text cut short (or the empty output of a
// dump that failed) is never taken for a whole profile. Inside quotes,
// printable ASCII stands for itself, \" and \\ for a quote and a backslash,
// \xHH for any other byte. Text read back gives the same bytes.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "prf/inifile.h"

std::string IniDumpText(const IniFile& file);
// The same text in pieces, each passed to sink (valid only during the
// call), so that it need never be whole in memory; false as soon as sink
// returns false.
bool IniDumpTextTo(const IniFile& file, const std::function<bool(std::string_view)>& sink);

// One name or value quoted as the text form writes it.
std::string IniQuoteText(std::string_view bytes);

// Reads the text form; empty lines and lines starting with # are skipped.
// False (out untouched) with *why naming the line and the fault: no 'end' as
// the last line, bad quoting or escapes, a key before any application, a
// name given twice or holding a NUL, a name or value longer than the format
// allows. Empty names are names like any other.
bool IniParseText(const std::string& text, IniFile* out, std::string* why);
