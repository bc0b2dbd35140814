// talverin-assoc: the Workplace Shell's file associations from the command
// line, through the routines the dialogs use: the association table, the
// display names, the object records, the Workplace Shell services and the
// profile store. What the files of this folder share.
//
//   talverin-assoc.cpp  the options, the command table and --help
//   text.cpp            profile texts for the terminal and JSON, arguments into
//                       the code page
//   messages.cpp        the tool's words on standard error, and the reports of
//                       the data routines
//   profiles.cpp        the two profiles and the two tables
//   programs.cpp        what a handle names, and how it reads (Hex)
//   lookup.cpp          finding the entry and the program the user names
//   reading.cpp         types, filters, show, uses, for, objects
//   checking.cpp        check, and what prune finds, worded
//   editing.cpp         the edits, each one save through RunEdit
//   words.cpp           files of commands: read, split into words, quoted
//   batch.cpp           batch: several edits as one
//   exchange.cpp        export and apply: associations from one system to another
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "editor/assoccheck.h"
#include "editor/assoctable.h"
#include "platform/os2.h"
#include "tools/talverin-assoc/text.h"
#include "wpdata/names.h"

namespace assoc {

enum Exit { kDone = 0, kRefused = 1, kFailed = 2 };

extern const char kProgram[];

// The dialog's buffer for a display name, and room for any OS/2 path.
const USHORT kNameBuffer = CCH_OBJECTNAME;
const USHORT kPathBuffer = 4096;
// What the add dialogs let a user type.
const size_t kMaxTypedName = ASSOC_NAME_MAX - 1;
const size_t kMaxPath = 255;

// ---- the command line

struct Options {
  std::string user, system, root;
  bool json = false, handles = false, dryRun = false, missingFiles = false, title = false;
  bool strict = false, replace = false, partial = false;
  int which = 0;  // 0 both tables, 1 types, 2 filters
  // Room in the tables of an edit for entries added and handles appended:
  // a batch may need more than the dialogs' one run offers.
  ULONG spareEntries = ASSOC_SPARE, spareHandles = ASSOC_SPARE;
  std::vector<std::string> args;
};

// How a command runs: a reading command on the tables loaded before it; an
// edit as the step of RunEdit, which loads the tables within its save; an
// edit that reads its input (a FILE) first and then calls RunEdit itself.
enum CommandKind { kReads, kEdits, kEditsFromInput };

// Each command, the number of its arguments (args to maxArgs), the options
// it takes (an edit takes --dry-run), how it runs and what runs it. The
// table is in talverin-assoc.cpp.
struct Command {
  const char* name;
  size_t args, maxArgs;
  bool json, handles, which, title;
  CommandKind kind;
  int (*run)(const Options& opt);
};

// Reads the options of a command line (the words after the program's
// name) into *opt; the words that are no option are its args. kDone to go
// on (*helped set for --help), or the exit status of bad usage, said.
int ParseWords(const std::vector<std::string>& words, Options* opt, bool* helped);

// The command opt's args name, its arguments and options checked; the exit
// status of bad usage, said, otherwise.
int FindCommand(const Options& opt, const Command** found);

// ---- words (messages.cpp)

void Say(const std::string& text);

// Puts a prefix before everything said, for a scope: the line of a batch
// that a refusal or a report is about.
class SayPrefix {
 public:
  explicit SayPrefix(const std::string& prefix);
  ~SayPrefix();

 private:
  std::string saved_;
};

// The tool has no windows: every message of the data routines
// (DisplayMessage, ShowErrorBox) comes to Report (msg's sink), which puts
// it on standard error at once, line by line. Without it DisplayMessage
// would take the terminal for its text-mode pop-up and wait for a key.
struct Reports {
  ULONG reports = 0;
  std::string context;  // what the tool is doing, said before a report
};
void Report(PCSZ pszCaption, PCSZ pszText);

extern Reports g_driver;

// Sets what the reports of the data routines are about, for a scope.
class Context {
 public:
  explicit Context(const std::string& what) : saved_(g_driver.context) { g_driver.context = what; }
  ~Context() { g_driver.context = saved_; }

 private:
  std::string saved_;
};

// The store's words for its last failure.
std::string StoreDetail();

int Usage(const std::string& why);
int Refuse(const std::string& why);

bool WriteOut(const std::string& text);
int Output(const std::string& text);

// ---- the profiles and the two tables (profiles.cpp)

struct Table {
  Table(const char* a, const char* w) : app(a), word(w) {}
  const char* app;
  const char* word;  // "type" / "filter"
  AssocTable* t = nullptr;
  ULONG loaded = 0;  // entries read from the profile
  // Each loaded entry's handles as read, for showing what an edit changes.
  std::vector<std::vector<HOBJECT>> before;
};

extern Table g_types;
extern Table g_filters;

// The Table of a loaded AssocTable.
const Table& TableOf(const AssocTable* t);
bool IsLive(const AssocEntry& e);
std::string EntryKey(const AssocEntry& e);

// Both profiles there and readable, and two files. Exit status 2 with the
// reason said otherwise.
int OpenProfiles();
// Loads both tables with the room opt asks for.
int LoadTables(const Options& opt);
// Releases both tables; a LoadTables may follow.
void ForgetTables();

// A profile that is a symbolic link is written where the link leads. An
// edit goes there only when the link and the file both belong to the user
// who runs the tool: a link another user placed, or one to another user's
// file, could make an edit land in a file the user never named.
int CheckLinkedProfile(HINI hini, const char* which, const char* option);

// ---- objects: what a handle names, as the dialogs resolve it (programs.cpp)

// How a handle reads everywhere: 0x and hexadecimal digits.
std::string Hex(HOBJECT h);

const AssocObject& Resolve(HOBJECT h);
// The cache Resolve fills, for the routines that take one.
AssocObjectCache* ObjectCache();
// The handles table may have changed: what was resolved may not hold.
void ForgetObjects();
void ForgetObject(HOBJECT h);

// How a program reads in a list: its display name, or what it is not.
std::string ProgramText(HOBJECT h, bool withHandle);
std::string ProgramJson(HOBJECT h, ULONG position);
std::string EntryJson(const Table& table, const AssocEntry& e);
// An entry's programs as a list line shows them, after the colon: " (no
// programs)", or " " and each program, separated by ", ".
std::string ProgramsText(const AssocEntry& e, bool withHandles);
std::string EntryLine(const AssocEntry& e, bool withHandles);
std::string Quoted(const Table& table, const AssocEntry& e);
std::vector<AssocEntry*> SortedEntries(const Table& table);

// ---- finding what the user names (lookup.cpp)

char Upper(char c);
bool SameIgnoringCase(std::string_view a, std::string_view b);

struct Found {
  Table* table = nullptr;
  AssocEntry* entry = nullptr;
};

int FindEntry(const Options& opt, const std::string& name, Found* found);
// FindEntry for a NAME argument, which is UTF-8.
int EntryArgument(const Options& opt, const std::string& arg, Found* f);

// What a PROGRAM argument names.
struct Target {
  enum Kind { kHandle, kPath, kTitle } kind = kTitle;
  HOBJECT handle = 0;
  std::string text;              // path or title, in the code page
  std::vector<HOBJECT> objects;  // the program objects of a title
};

int ParseTarget(const Options& opt, const std::string& arg, Target* t);
// The names of an OS/2 path, the drive first, as the drive map reads them:
// split at \ and / of their own (never a trail byte), no empty names and
// no ".", each ".." taking the name before it away.
std::vector<std::string> PathNames(const std::string& path);
// An OS/2 path as the handles table spells it, for comparing: its names
// joined by backslashes, no trailing backslash but after the drive.
std::string NormalPath(const std::string& path);
// Abstract handles name the same record whatever their class.
bool SameObject(HOBJECT a, HOBJECT b);
bool Names(const Target& t, HOBJECT h);
std::string TargetText(const Target& t);
// An EnumProgramObjects callback that collects (handle, title) pairs into
// a std::vector<std::pair<HOBJECT, std::string>>.
void CollectProgram(HOBJECT hobj, PCSZ pszTitle, PVOID pUser);

// ---- files of commands and of associations (words.cpp)

struct WordLine {
  int line = 0;  // where the command starts, from 1
  std::vector<std::string> words;
};

// Splits text into commands, one a line, each into words as a shell splits
// a command line: blanks between words, '...' taken as it is, "..." with
// \ before \, ", $, ` and a line end, $'...' with bash's escapes (\n,
// \xHH, \uHHHH, \cX, ...), \ before any other character outside quotes, #
// to the end of the line before a word, a \ before a line end continuing
// the command. Nothing is expanded: a ;, &, |, <, >, (, ), `, $, { or }
// that a shell would take as more than text, and a ~ that starts a word,
// are refused unless quoted, as is a NUL byte. False with *error ("line N:
// why") on the first fault.
bool SplitCommands(std::string_view text, std::vector<WordLine>* out, std::string* error);

// The commands of a FILE, or of standard input for "-", read whole and split
// so. Exit status 2 with the reason said when it cannot be read or split.
int ReadCommands(const std::string& name, std::vector<WordLine>* lines);

// The text as one word of such a line: as it is when that is plain, else
// within '...', or within $'...' when it holds control characters.
std::string ShellQuote(std::string_view text);

// ---- the commands

int ListTable(const Options& opt, const Table& table);  // reading.cpp
int Show(const Options& opt);
int Uses(const Options& opt);
int For(const Options& opt);
int Objects(const Options& opt);

int Check(const Options& opt);  // checking.cpp

// What check finds, for check and prune: a fresh look (the objects resolved
// before are forgotten), the readers' reports said with the entry they are
// about.
std::vector<AssocFinding> FindAll(bool strict);
// How the words of a finding show texts here (editor/assoccheck.h).
extern const AssocWording kTerminalWording;

// ---- edits (editing.cpp)

// One step of an edit: changes the loaded tables (and may give a new file a
// handle), or refuses with the reason said.
typedef int (*EditStep)(const Options& opt);

// Runs an edit command from nothing: forgets what an earlier run kept,
// begins the save, loads the tables, takes the step and ends the save with
// everything written, or nothing (a refusal, a failure, a dry run).
int RunEdit(const Options& opt, EditStep step);

// A line of an edit's summary, after the changes (what it did beyond the
// tables, a choice it made).
void NoteInSummary(const std::string& text);
// A line the edit says on standard error when it ends, whatever the outcome.
void SayAtEnd(const std::string& text);

// Forgets all the state an edit builds: the tables, the objects resolved,
// the cached handles block, the notes and flags.
void ForgetCommandState();

// A new entry of the table, its name (in the code page) checked as the add
// dialog checks a typed one, with room for room handles: kDone (*added the
// entry, when asked for), kRefused with *why, or kFailed (reported).
int NewEntry(Table& table, const std::string& name, ULONG room, AssocEntry** added,
             std::string* why);

// The handle of a program file as link gets it: the add dialog's checks of
// a path, then the Workplace Shell's handle (a new file is recorded in the
// handles table, and the summary notes it). kDone, or kRefused or kFailed
// with *why, which is not said.
int ProgramFileHandle(const std::string& path, HOBJECT* h, std::string* why);

int AddType(const Options& opt);
int AddFilter(const Options& opt);
int RemoveEntry(const Options& opt);
int Rename(const Options& opt);
int Link(const Options& opt);
int Unlink(const Options& opt);
int MakeDefault(const Options& opt);
int Prune(const Options& opt);

// batch.cpp
int Batch(const Options& opt);

// exchange.cpp
int Export(const Options& opt);
int Apply(const Options& opt);

}  // namespace assoc
