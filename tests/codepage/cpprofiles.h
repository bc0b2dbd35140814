// A user and system profile pair whose names are in code page 866 or 932,
// made with the store, with drive C: beside them (its CONFIG.SYS naming
// the code page, or not), and a way to run the programs on them. The names
// are kept in UTF-8 here and written in the code page.
#pragma once

#include <string>
#include <vector>

#include "platform/os2.h"
#include "tests/support/sandbox.h"

// The names of one code page's profiles, in UTF-8. Those of a list sort in
// the order of the fields.
struct CpNames {
  ULONG cp;
  std::string type;          // a type with the editor object
  std::string fsType;        // a type with the file C:\folder\program
  std::string longKey;       // a type whose key is longer than 50 bytes
  std::string longKeyShown;  // the key cut to 50 bytes, no character split
  std::string filter;        // a filter with the editor object
  // Typed as filters: another than filter, though a byte-wise ASCII rule
  // would call it the same; one whose ASCII letters are upper-cased, and
  // how it is stored.
  std::string otherFilter, mixedFilter, mixedFilterStored;
  std::string editor;          // the title of a program object
  std::string longTitle;       // another one's, longer than a display name
  std::string longTitleShown;  // cut to 199 bytes, no character split
  std::string folder, program;
  std::string newType;     // typed into the add type dialog
  std::string tooLong;     // typed there: more than its 49 bytes
  std::string tooLongCut;  // what the field then holds
  std::string missing;     // a character the code page lacks
};

const CpNames& Names866();
const CpNames& Names932();

// Program objects (class 2: the emulated system is later than 2.0) and the
// file C:\folder\program.
const HOBJECT kCpEditor = 0x202A1, kCpLongTitle = 0x202A2, kCpProgram = 0x30003;

// The text in the code page, NUL-free; aborts the test program when the
// code page lacks a character of it (a fault of the fixture).
std::string In(ULONG cp, const std::string& utf8);

// The profiles in the sandbox: OS2.INI, OS2SYS.INI, drives.map mapping C:
// to drive_c, and drive_c/CONFIG.SYS with the line given ("" for none).
struct CpProfiles {
  CpProfiles(const CpNames& names, const std::string& configSysLine);
  tvtest::Sandbox dir;
  const CpNames& names;
  std::string user, system;
  bool written = false;
};

// Runs argv with the environment changed (NAME=value sets, NAME alone
// unsets), standard input from /dev/null, standard output and error into
// the files; returns the exit status (-1 when it cannot start).
int RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               const std::string& out, const std::string& err);

std::string ReadWhole(const std::string& path);

class WinDriver;

// The window system opened on the driver, with the program's resources,
// for the scope; the code page 932 for it too (CP_DEFAULT after it).
struct WinSession932 {
  explicit WinSession932(WinDriver* driver);
  ~WinSession932();
  HAB hab = 0;
  HMQ hmq = 0;
};
