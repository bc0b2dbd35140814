// The text of a difference between two profiles, for talverin-prf's diff
// and the Restore dialog's "Show changes": every item in the dump's text
// form, and the association values of the two association applications
// decoded into their objects.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/os2.h"
#include "platform/prf/inidiff.h"

// The display name of an object for the text, or empty when there is none
// to give.
using PrfDiffNamer = std::function<std::string(HOBJECT)>;

// The lines of the difference (see docs/talverin-prf.md): an application
// header for each one both hold and that changed, '+', '-' and '~' lines for
// what was added, removed and changed, '@' lines for another order. Objects
// are shown by their handle, with namer's name after it when namer is given.
std::string PrfDiffText(const std::vector<IniDiffItem>& items, const PrfDiffNamer& namer);

// What changed in one association value, decoded: the new default, the
// objects added and removed, and the ones that moved, one line each
// ("new default H, was H", "added H", "removed H", "moved H from P to Q",
// positions counted from 1).
std::vector<std::string> PrfDiffAssocLines(const std::string& oldValue, const std::string& newValue,
                                           const PrfDiffNamer& namer);

// "apps +A -R ~C, keys +A -R ~C"
std::string PrfDiffCountsText(const IniDiffCounts& counts);
