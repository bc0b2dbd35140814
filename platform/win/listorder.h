// The order of a sorted list box (LIT_SORTASCENDING), for code that must
// list things as a dialog's list box does.
#pragma once

#include <string_view>

// Below 0 when a sorts before b, 0 when they are the same bytes, above 0
// when a sorts after b: ASCII letters compared without regard to case,
// then, between texts equal but for case, byte order (upper case first).
// A sorted insertion puts an item after every item that does not sort
// after it, so a list filled by sorted insertions is a stable sort of the
// items in the order they came.
int WinCompareListItemTexts(std::string_view a, std::string_view b);
