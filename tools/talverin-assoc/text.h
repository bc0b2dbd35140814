// The texts of talverin-assoc: profile bytes are in the OS/2 code page, the
// terminal and the command line UTF-8.
#pragma once

#include <string>
#include <string_view>

#include "platform/os2.h"

namespace assoc {

// The code page of the profiles' texts, read once at start.
extern ULONG g_cp;

// Chooses the code page (TALVERIN_CODEPAGE, else CODEPAGE= of C:\CONFIG.SYS
// on the drive map, else 850), with the profiles and the drive map known;
// *warning says what is wrong with a setting passed over, empty when
// nothing is.
void SetUpCodePage(std::string* warning);

// The code page of the profiles' texts, as a JSON member that every --json
// object begins with.
std::string JsonCodePage();

// A profile text for the terminal: UTF-8, each control character as '?',
// so that no byte of a profile acts as a terminal command.
std::string Shown(std::string_view bytes);

// A profile text as UTF-8, every character kept (control characters
// too): for files that carry texts from one system to another.
std::string Utf8(std::string_view bytes);

// A text of the host (a file name, the store's words): UTF-8 when it is,
// else read in the code page; control characters as '?'.
std::string HostShown(std::string_view bytes);

// A profile text as a JSON string, quotes included: every control
// character escaped, everything else UTF-8.
std::string Json(std::string_view bytes);

// A text already in UTF-8 (one worded from profile and host texts) as a
// JSON string, quotes included, control characters escaped.
std::string JsonUtf8(std::string_view utf8);

// A command-line text (UTF-8) in the code page. False with *why set when it
// is not UTF-8 or holds a character the code page lacks.
bool FromArgument(const char* arg, std::string* bytes, std::string* why);

}  // namespace assoc
