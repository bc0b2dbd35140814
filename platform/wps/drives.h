// The drive map: how an OS/2 path reaches the host file system.
#pragma once

#include <string>

// Maps an OS/2 path ("C:\TOOLS\RUN.EXE", "c:/tools/run.exe") to the host
// file or directory it names. Each drive letter names a host folder (see
// docs/drives.md); every name is matched without regard to case, an exact
// match first. Returns false when the drive is not mapped, a name is not
// found, ".." climbs above the drive's root, or the object found lies
// outside the drive's folder (a symbolic link out of it). On success
// *hostPath is the host path and, when given, *os2Path the path with the
// drive in upper case and the names as the host spells them, joined by
// backslashes ("C:\TOOLS\Run.exe"; the root alone is "C:\").
bool WpsMapPath(const char* path, std::string* hostPath, std::string* os2Path);

// Why WpsMapPath fails for the path, in one line for a person: the path has
// no drive, the drive is not mapped or its folder is missing, a folder or
// the last name is not there (naming where the drive is on the host), ".."
// climbs above the root, a link leads out of the drive, or what is found is
// neither a file nor a folder. Empty when the path passes. In the code
// page, as the windows show it, the host's folder too. *cannotTell, when
// given, is set when the walk stopped at a folder that cannot be listed or
// a name that cannot be read: whether the path exists is not known.
std::string WpsWhyNotFound(const char* path, bool* cannotTell = nullptr);

// The host folder that a drive letter is mapped to, "" when none.
std::string WpsDriveFolder(char letter);

// Takes dir as the root of drive C: of a mounted OS/2 installation, for a
// program's --root: the user and the system profile are its OS2\OS2.INI and
// OS2\OS2SYS.INI, each name found without regard to case as on OS/2, and
// drive C: is dir unless the drive map (TALVERIN_DRIVES, or drives.map
// beside that system profile) maps C: itself. Sets USER_INI and SYSTEM_INI
// to the profiles' real paths, and TALVERIN_DRIVES to the whole map when C:
// is added, for this process and the programs it starts. False with *error, nothing set,
// when dir is no folder, a profile is not there, is not a regular file, or
// lies outside dir (through a symbolic link), or the map cannot be carried.
// Called at start, before any profile is used.
bool WpsUseRoot(const char* dir, std::string* error);

// Where the drive map comes from: "--root" when the variable maps C: to the
// folder WpsUseRoot took, "TALVERIN_DRIVES" when it is set otherwise, else
// the path of drives.map beside the system profile when that file is
// there, else "" (no drive is mapped).
std::string WpsDriveMapSource();
