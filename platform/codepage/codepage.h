// The OS/2 code pages the renderers show texts in. Texts in the layer are
// bytes in the OS/2 code page; a renderer turns them into Unicode to show
// them and turns what a person types back into the same bytes. Plain
// tables, no toolkit: both renderers use the same rule. Bytes below 0x80
// are ASCII in both pages.
#pragma once

#include <string>
#include <string_view>

#include "os2def.h"

#define CP_DEFAULT 850

// True for the code pages with a table here: 850 and 437.
bool CpIsSupported(ULONG cp);

// The code page set by TALVERIN_CODEPAGE ("850" or "437"), CP_DEFAULT when
// unset. An unknown value gives CP_DEFAULT and a warning text in *warning.
ULONG CpFromEnvironment(std::string* warning);

// Every byte has a character, so this cannot fail. An unsupported cp reads
// as CP_DEFAULT.
std::u16string CpToUnicode(ULONG cp, std::string_view bytes);

// False when text holds a character the code page lacks: *missing is then
// the first such character (a whole code point) and *bytes is untouched.
// Nothing is ever replaced by a look-alike.
bool CpFromUnicode(ULONG cp, std::u16string_view text, std::string* bytes, char32_t* missing);

// Text of the host (UTF-8: a file's path) in the code page, for the
// windows: a character the page lacks, and a byte that is not UTF-8, each
// become '?'.
std::string CpFromHostText(ULONG cp, std::string_view utf8);
