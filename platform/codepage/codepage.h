// The OS/2 code pages of the texts. Texts in the layer are bytes in the
// process's OS/2 code page; a renderer or a tool turns them into Unicode to
// show them and turns what a person types back into the same bytes. The
// conversions are glibc's iconv converters (IBMnnn, else CPnnn), one
// descriptor per direction and code page, opened on first use and kept: no
// table of our own. A code page is taken when its letters, digits and the
// characters of paths and filters are ASCII, and each character has one or
// two bytes. In a double-byte code page (932, 943, 949, 950) a lead byte
// starts a character of two bytes, whose trail byte may look like ASCII.
#pragma once

#include <string>
#include <string_view>

#include "platform/os2def.h"

#define CP_DEFAULT 850

// True when glibc converts the code page and it is taken (see above).
bool CpIsSupported(ULONG cp);

// The code page every text of the layer is in: CP_DEFAULT until one is set.
ULONG CpQueryProcessCp();

// Makes a supported code page the process's; FALSE, and nothing changes,
// for one that is not.
BOOL CpSetProcessCp(ULONG cp);

// Where the process's code page came from.
#define CPFROM_DEFAULT 0    // neither the setting nor CONFIG.SYS named one
#define CPFROM_SETTING 1    // TALVERIN_CODEPAGE
#define CPFROM_CONFIGSYS 2  // CODEPAGE= in the installation's CONFIG.SYS
ULONG CpQueryProcessCpOrigin();

// Chooses the process's code page at start-up: TALVERIN_CODEPAGE when it
// names a supported code page, else the first number of CODEPAGE= in the
// CONFIG.SYS at the host path configSys (the installation's C:\CONFIG.SYS;
// "" when there is none), else CP_DEFAULT. A setting or a CONFIG.SYS that
// names a code page that is not supported is passed over with a text
// saying so in *warning (else *warning is emptied). Returns the code page.
ULONG CpChooseProcessCp(const std::string& configSys, std::string* warning);

// The first number of the first CODEPAGE= statement of a CONFIG.SYS text
// (case ignored, blanks allowed around the "=", REM lines passed over), 0
// when there is none.
ULONG CpFromConfigSys(std::string_view text);

// Every byte becomes a character: a byte that stands for none, or a lead
// byte without its trail, becomes U+FFFD. An unsupported cp reads as
// CP_DEFAULT.
std::u16string CpToUnicode(ULONG cp, std::string_view bytes);

// The same as whole code points, for the terminal and the tools.
std::u32string CpToCodePoints(ULONG cp, std::string_view bytes);

// False when text holds a character the code page lacks (or NUL, which
// ends a text in the layer): *missing is then the first such character (a
// whole code point) and *bytes is untouched. Nothing is ever replaced by a
// look-alike: a character is taken only when its bytes read back as it.
bool CpFromUnicode(ULONG cp, std::u16string_view text, std::string* bytes, char32_t* missing);

// Every cut of a text to a length counted in bytes goes through here: the
// number of bytes of text that a cut to at most max bytes keeps. That is
// all of it when it fits, else max, or max - 1 where the byte at max - 1
// is a lead byte whose trail would not fit: a character is never split.
size_t CpCutLength(std::string_view text, size_t max, ULONG cp = CpQueryProcessCp());

// The bytes of the character that starts at text[at]: 2 for a lead byte
// with its trail, else 1 (so that a separator is never taken from the
// middle of a character).
size_t CpCharLength(std::string_view text, size_t at, ULONG cp = CpQueryProcessCp());

// The case rules of names: ASCII letters only, and never the trail byte of
// a double-byte character. CpUpperAscii upper-cases the text in place.
void CpUpperAscii(PSZ text, ULONG cp = CpQueryProcessCp());
bool CpSameIgnoringCase(std::string_view a, std::string_view b, ULONG cp = CpQueryProcessCp());

// UTF-8, for the terminal, the tools' output and JSON. CpPutUtf8 appends
// the code point. CpDecodeUtf8 appends the code points of s to *out and
// returns true for well-formed UTF-8 (no overlong forms, no surrogates);
// at the first byte that is not, it returns false with the bytes before it
// decoded, or, with a replacement character given, puts that character in
// place of each such byte, goes on to the end and returns false.
void CpPutUtf8Beyond(std::string* out, char32_t c);  // c from 0x80 on
inline void CpPutUtf8(std::string* out, char32_t c) {
  if (c < 0x80)
    out->push_back(char(c));  // most of every text, in line
  else
    CpPutUtf8Beyond(out, c);
}
bool CpDecodeUtf8(std::string_view s, std::u32string* out, char32_t replacement = 0);

// Text of the host (UTF-8: a file's path) in the code page, for the
// windows: a character the page lacks, and a byte that is not UTF-8, each
// become '?'.
std::string CpFromHostText(ULONG cp, std::string_view utf8);
