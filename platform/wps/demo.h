// The demo profile pair that the first start of Talverin writes, so that
// every feature can be tried at once.
#pragma once

#include <string>

// Called by the program before start-up. Writes the demo into the data
// folder when USER_INI and SYSTEM_INI are both unset (or empty) and the
// folder holds no profile (no *.INI file); otherwise does nothing. Returns
// false with *error set when the demo could not be written.
bool WpsEnsureDemoProfiles(std::string* error);

// Writes the demo into folder (created when missing): OS2.INI, OS2SYS.INI,
// the folder drive_c standing in for drive C: with the program files the
// profiles name, and drives.map mapping C: to it. Never writes over an
// existing file: a profile already there makes it fail; program files and a
// drives.map already there are kept. Each profile is written whole to a
// temporary file and then put in place. Returns false with *error set on
// failure.
bool WpsWriteDemoProfiles(const std::string& folder, std::string* error);

// The handles of some demo objects, for tests.
#define DEMO_HOBJ_SYSTEM_EDITOR 0x202A1u  // "System Editor"
#define DEMO_HOBJ_WEB_BROWSER 0x202A4u    // title "Web\nBrowser"
#define DEMO_HOBJ_NO_TITLE 0x202A5u       // a program object without a title item
#define DEMO_HOBJ_E_EXE 0x30003u          // C:\OS2\E.EXE, its NODE in BLOCK1
#define DEMO_HOBJ_VIEWER_EXE 0x30008u     // C:\TOOLS\VIEWER.EXE, its NODE in BLOCK2
#define DEMO_HOBJ_UNRESOLVED 0x3004Du     // names no node
