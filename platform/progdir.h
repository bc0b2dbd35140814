// Where the running program is, and what is found from there: an installed
// program finds its data beside its own folder, wherever it was installed.
#pragma once

#include <string>

// The folder of the running program's file, links resolved; empty when it
// cannot be told.
std::string PlatProgramDir();

// The data folder of an installed program: ../share/talverin from its own
// folder (as the install lays it out for the programs in bin); empty when
// the program's folder cannot be told. The folder need not exist (a
// program in the build tree has none).
std::string PlatDataDir();

// For a program installed elsewhere than in bin (the Qt program, in
// libexec/talverin): the data folder from its own folder, relative
// ("../../share/talverin") or absolute. Called before PlatDataDir.
void PlatSetDataDirFromProgram(const char* pszRelative);

// True when the program runs from the build tree it was built in, where
// ./run.sh (which builds and starts it) applies; false once installed.
bool PlatRunsFromBuildTree();
