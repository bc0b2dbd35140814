// What differs between the contents of two profiles: applications and keys
// added, removed and changed, and the same ones in another order. Names
// are matched exactly (case matters); a name given twice in a file is
// matched by its occurrence.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/prf/inifile.h"

enum class IniDiffKind {
  kAppsReordered,  // the applications both hold come in another order
  kAppAdded,       // only in the second; its keys follow as kKeyAdded
  kAppRemoved,     // only in the first; its keys follow as kKeyRemoved
  kKeyAdded,
  kKeyRemoved,
  kKeyChanged,
  kKeysReordered,  // the keys both hold of the application come in another order
};

struct IniDiffItem {
  IniDiffKind kind;
  std::string app;
  std::string key;          // empty for the application items
  std::string oldValue;     // of kKeyRemoved and kKeyChanged
  std::string newValue;     // of kKeyAdded and kKeyChanged
  bool ofWholeApp = false;  // a key of an application added or removed
};

// True when item starts the items of an application both profiles hold
// (the one before it, prev, is none or not of that application's keys).
bool IniDiffStartsApp(const IniDiffItem* prev, const IniDiffItem& item);

struct IniDiffCounts {
  size_t appsAdded = 0, appsRemoved = 0, appsChanged = 0;
  size_t keysAdded = 0, keysRemoved = 0, keysChanged = 0;
};

// The differences from a to b. The applications come in the files' order
// (those of b, with each one only in a where it stood in a), each with the
// items of its keys right after it, in the same order; kAppsReordered comes
// first. Empty when both hold the same applications, keys and values in
// the same order.
std::vector<IniDiffItem> IniDiff(const IniFile& a, const IniFile& b);

// The counts of a difference: the keys of applications added or removed
// count as keys added or removed; an application both hold counts as
// changed when any of its keys differs or their order does.
IniDiffCounts IniDiffCount(const std::vector<IniDiffItem>& items);
