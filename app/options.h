// The command lines of Talverin's programs: each program has a table of its
// options, and every one of them answers --help and --version.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// One option of a program. A program's table of them ends with a row of
// nulls; a new option is one more row.
struct APPOPTION {
  const char* name;  // "--read-only"
  const char* arg;   // the value's name in the usage ("DIR"), null for a flag
  const char* help;  // what it does, for --help
  // Takes the option (its value, or null for a flag); false with *why set
  // refuses it.
  bool (*take)(const char* value, std::string* why);
};

// What a program is called and takes, for its usage.
struct APPCOMMANDLINE {
  const char* program;   // "talverin"
  const char* operands;  // "SCRIPT", or "" for none
  const char* about;     // one line: what the program does
  const APPOPTION* options;
  size_t cOperands;  // exactly this many operands
};

// Reads argv against the program's table: --help and --version print to
// standard output, and an unknown option, a refused one or a wrong number
// of operands prints one line and the usage to standard error. Returns -1
// when the program is to run, with the operands in *operands; else its exit
// code (0 after --help and --version, 2 after a bad command line).
// "--NAME=VALUE" and "--NAME VALUE" give a value alike; "--" ends the
// options. The options are taken once the whole line passes, each as last
// given.
int AppParseCommandLine(const APPCOMMANDLINE& line, int argc, char** argv,
                        std::vector<std::string>* operands);

// The command line of the program for a person, talverin, and of its Qt
// program, talverin-qt, which takes the same options: talverin hands its
// arguments on when it becomes that program.
extern const APPCOMMANDLINE kTalverinCommandLine;
extern const APPCOMMANDLINE kTalverinQtCommandLine;
